#include "TerminalProgress.hpp"

#include "util/Messages.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace orvane::cli {

namespace {

std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_secondInterruptEnds{true};
// Ctrl-C also writes a byte here, to wake a wait on the terminal that began
// just before it arrived.
int g_wakeUp[2] = {-1, -1};

// The first Ctrl-C asks for Cancel (honoured before the next tile); a
// second one, for a user who will not wait, ends the program at once, but
// only while the job writes nothing that it would leave half-done.
extern "C" void OnInterrupt(int)
{
    if (g_interrupted.exchange(true) && g_secondInterruptEnds.load()) _exit(130);
    if (g_wakeUp[1] >= 0) {
        const int savedErrno = errno;
        [[maybe_unused]] const ssize_t n = ::write(g_wakeUp[1], "!", 1);
        errno = savedErrno;
    }
}

/// Waits for a line on standard input (or its end), or for Ctrl-C.
void WaitForEnterOrInterrupt()
{
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wakeUp[0], POLLIN, 0}};
        if (::poll(fds, g_wakeUp[0] >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) return;
        if (g_interrupted.load()) return;
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || std::string_view(buf, static_cast<std::size_t>(n)).find('\n') != std::string_view::npos) return;
    }
}

/// Set in the environment of a test that interrupts a job while it writes.
constexpr const char* kStopForTestVariable = "ORVANE_TEST_STOP_IN_BUILD";

std::string Clock(double seconds)
{
    const auto s = static_cast<long>(seconds + 0.5);
    char buf[32];
    if (s >= 3600) std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
    else std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

} // namespace

InterruptWatch::InterruptWatch()
{
    g_interrupted.store(false);
    g_secondInterruptEnds.store(true);
    if (g_wakeUp[0] < 0 && ::pipe2(g_wakeUp, O_CLOEXEC | O_NONBLOCK) != 0) g_wakeUp[0] = g_wakeUp[1] = -1;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &m_oldAction);
}

InterruptWatch::~InterruptWatch()
{
    sigaction(SIGINT, &m_oldAction, nullptr);
}

bool InterruptWatch::Interrupted() const
{
    return g_interrupted.load();
}

void InterruptWatch::KeepRunningUntilChecked()
{
    g_secondInterruptEnds.store(false);
}

void StopHereForTest()
{
    static long calls = 0;
    const char* at = std::getenv(kStopForTestVariable);
    if (at == nullptr || ++calls != std::max(1L, std::atol(at))) return;
    // Twice: a test sends its first Ctrl-C at the first stop and its second
    // at the second, both while the job is under way.
    raise(SIGSTOP);
    raise(SIGSTOP);
}

TerminalProgress::TerminalProgress(bool quiet)
    : m_show(!quiet && isatty(STDERR_FILENO) == 1), m_start(std::chrono::steady_clock::now())
{}

TerminalProgress::~TerminalProgress()
{
    Finish();
}

void TerminalProgress::Status(std::string_view text)
{
    if (m_show) std::cerr << "Converting " << text << "\n";
}

void TerminalProgress::Datum(std::string_view caption)
{
    if (m_show) std::cerr << msg::kUsedDatum << " " << caption << "\n";
}

void TerminalProgress::Label(std::string_view text)
{
    if (m_show && text == msg::kFinalBuild) {
        Finish();
        std::cerr << text << "\n";
    }
}

void TerminalProgress::TileCut(std::int64_t doneAtLevel, std::int64_t totalAtLevel, std::int32_t level,
                               std::int64_t doneOverall, std::int64_t totalOverall)
{
    if (!m_show) return;
    const auto now = std::chrono::steady_clock::now();
    if (doneOverall < totalOverall && now - m_lastDraw < std::chrono::milliseconds(100)) return;
    m_lastDraw = now;
    const double elapsed = std::chrono::duration<double>(now - m_start).count();
    const double fraction = totalOverall > 0 ? static_cast<double>(doneOverall) / static_cast<double>(totalOverall) : 1;
    const double remaining = fraction > 0 ? elapsed / fraction - elapsed : 0;
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(fraction * kWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(kWidth, '-');
    m_line.Draw("[" + bar + "] " + std::to_string(doneOverall) + "/" + std::to_string(totalOverall) + " tiles  level " +
                std::to_string(level) + ": " + std::to_string(doneAtLevel) + "/" + std::to_string(totalAtLevel) + "  " +
                Clock(elapsed) + " elapsed, " + Clock(remaining) + " left");
}

void TerminalProgress::WritingStarts(const std::filesystem::path& temporaryFolder)
{
    m_temporaryFolder = temporaryFolder;
    m_interrupt.KeepRunningUntilChecked();
}

bool TerminalProgress::CancelRequested()
{
    return m_interrupt.Interrupted();
}

void TerminalProgress::PauseBeforeBuild()
{
    Finish();
    std::cerr << msg::kPauseText << "\n";
    if (!m_temporaryFolder.empty()) std::cerr << msg::TemporaryTilesIn(m_temporaryFolder.string()) << "\n";
    std::cerr << msg::kPressEnterToContinue << std::flush;
    // Ctrl-C ends the wait; the caller then asks CancelRequested.
    WaitForEnterOrInterrupt();
    if (m_interrupt.Interrupted()) std::cerr << "\n";
}

void TerminalProgress::TileBuilt(std::int64_t done, std::int64_t total)
{
    StopHereForTest();
    if (!m_show) return;
    const auto now = std::chrono::steady_clock::now();
    if (done < total && now - m_lastDraw < std::chrono::milliseconds(100)) return;
    m_lastDraw = now;
    m_line.Draw(std::string(msg::kFinalBuild) + " " + std::to_string(done) + "/" + std::to_string(total) + " tiles");
}

void TerminalProgress::Finish()
{
    m_line.End();
}

void StatusLine::Draw(std::string_view text)
{
    std::string line = "\r" + std::string(text);
    if (text.size() < m_width) line.append(m_width - text.size(), ' ');
    m_width = text.size();
    std::fwrite(line.data(), 1, line.size(), m_out);
    std::fflush(m_out);
    m_open = true;
}

void StatusLine::End()
{
    if (!m_open) return;
    std::fputc('\n', m_out);
    std::fflush(m_out);
    m_open = false;
    m_width = 0;
}

} // namespace orvane::cli
