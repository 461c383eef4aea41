// The position service's user list at scale: an answer at the size limit
// read into users, and USERS users folded into the list (all new, then all
// known again in reverse order, as a later poll reports them).
//   vistrel_bench [USERS]   default 200000
// Aim: each fold of 200 000 users under 500 ms on the window's thread (a
// merge that searched the list for every user took 31 s); exits 1 above it.

#include "util/HttpClient.hpp"
#include "vistrel/VistrelClient.hpp"
#include "vistrel/VistrelUsers.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using orvane::vistrel::VistrelUser;
using Clock = std::chrono::steady_clock;

constexpr double kAimMilliseconds = 500;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

/// A line as the service writes it, for user `i`.
std::string Line(std::size_t i)
{
    const std::string id = std::to_string(i);
    return "VL,User " + id + ",55." + id + ",37." + id + ",0,12.6,270,0," + id + ",12.05 10:30," +
           std::to_string(i % 977) + "\n";
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t users = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;

    // An answer filled with users up to the limit.
    orvane::HttpResponse answer;
    answer.status = 200;
    std::size_t lines = 0;
    for (std::string line = Line(0); answer.body.size() + line.size() <= orvane::vistrel::kMaxVistrelAnswerBytes;
         line = Line(++lines))
        answer.body += line;
    auto start = Clock::now();
    const orvane::vistrel::VistrelPollResult read = orvane::vistrel::ReadVistrelAnswer(answer);
    const double readMs = MillisecondsSince(start);
    std::printf("read an answer of %zu bytes: %zu users in %.1f ms (on the poll's worker)\n", answer.body.size(),
                read.users.size(), readMs);

    std::vector<VistrelUser> poll;
    poll.reserve(users);
    for (std::size_t i = 0; i < users; ++i) {
        VistrelUser user;
        user.FirstId = static_cast<std::int32_t>(i);
        user.SecondId = static_cast<std::int32_t>(i % 977);
        user.Name = "User " + std::to_string(i);
        user.TimeText = "12.05 10:30";
        poll.push_back(std::move(user));
    }
    const std::vector<VistrelUser> later(poll.rbegin(), poll.rend());

    orvane::vistrel::VistrelUserList list;
    start = Clock::now();
    list.Merge(poll);
    const double newMs = MillisecondsSince(start);
    start = Clock::now();
    list.Merge(later);
    const double knownMs = MillisecondsSince(start);

    std::printf("fold %zu new users: %.1f ms\n", users, newMs);
    std::printf("fold the same %zu users again: %.1f ms (list of %zu)\n", users, knownMs, list.Size());
    std::printf("peak memory: %.0f MB\n", PeakMegabytes());
    const bool within = newMs <= kAimMilliseconds && knownMs <= kAimMilliseconds && list.Size() == users;
    std::printf("%s the aim of %.0f ms per fold\n", within ? "within" : "OVER", kAimMilliseconds);
    return within ? 0 : 1;
}
