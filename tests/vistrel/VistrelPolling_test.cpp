/*
 * Checks the polling side of the Vistrel client. LookAfterPoll maps a poll result to a colour, a
 * flag for refreshing the last-update time and the label text. SecretColour colours the secret
 * check, and VistrelPollSchedule drives the poll timer. The schedule expects calls in order:
 * ToggleConnection, then TimerFired to start a poll, then PollEnded when it returns. A last test
 * passes a cancel flag to FetchVistrelUsers.
 */
#include "vistrel/VistrelPolling.hpp"

#include "support/CaseName.hpp"
#include "support/HttpTestServer.hpp"
#include "util/Messages.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>

namespace orvane {

// gtest finds this printer by argument-dependent lookup, so it must sit in Rgb's namespace to show
// colours readably in failure messages.
void PrintTo(const Rgb& c, std::ostream* os)
{
    *os << "rgb(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ")";
}

} // namespace orvane

namespace orvane::vistrel {

namespace {

// ---- the "Last update" label ------------------------------------------------

struct LookCase {
    const char* name;
    VistrelPollResult result;
    LastUpdateLook look;
};

// Users differ only by FirstId, since the rows need nothing beyond how many users there are.
VistrelPollResult WithUsers(std::size_t count)
{
    VistrelPollResult result;
    for (std::size_t i = 0; i < count; ++i) {
        VistrelUser user;
        user.FirstId = static_cast<std::int32_t>(i);
        result.users.push_back(user);
    }
    return result;
}

// Builds a result marked as failed that carries the given error text.
VistrelPollResult Failure(std::string text)
{
    VistrelPollResult result;
    result.failed = true;
    result.errorText = std::move(text);
    return result;
}

// Any accepted user gives green and an answer with no users gives yellow; both refresh the time
// and show no text. A failure is red, keeps the old time and shows its error text.
const LookCase kLookCases[] = {
    {"OneLineAcceptedIsGreen", WithUsers(1), {{0, 128, 0}, true, ""}},
    {"SeveralLinesAreGreen", WithUsers(3), {{0, 128, 0}, true, ""}},
    {"AnAnswerWithoutUsersIsYellow", WithUsers(0), {{255, 255, 0}, true, ""}},
    {"AnHttpErrorIsRedAndKeepsTheTime",
     Failure("HTTP/1.1 500 Internal Server Error"),
     {{255, 0, 0}, false, "HTTP/1.1 500 Internal Server Error"}},
    {"AConnectionErrorIsRedWithItsText",
     Failure("Couldn't connect to server"),
     {{255, 0, 0}, false, "Couldn't connect to server"}},
};

class LastUpdateLookTest : public ::testing::TestWithParam<LookCase> {};

TEST_P(LastUpdateLookTest, FollowsThePollsOutcome)
{
    EXPECT_EQ(LookAfterPoll(GetParam().result), GetParam().look);
}

INSTANTIATE_TEST_SUITE_P(Rows, LastUpdateLookTest, ::testing::ValuesIn(kLookCases), orvane::test::CaseName{});

TEST(SecretColourTest, GreenOnlyWhenTheSecretMatches)
{
    EXPECT_EQ(SecretColour(true), (Rgb{0, 128, 0}));
    EXPECT_EQ(SecretColour(false), (Rgb{255, 0, 0}));
}

// ---- the poll timer ------------------------------------------------------------

TEST(VistrelPollScheduleTest, FirstPollOneSecondAfterConnectThenEveryFortySeconds)
{
    VistrelPollSchedule schedule;
    // ToggleConnection returns the new connected state, which is true here and false on a
    // disconnect.
    ASSERT_TRUE(schedule.ToggleConnection());
    // The first interval is 1000 ms, and after the first TimerFired every later one is 40000 ms.
    EXPECT_EQ(schedule.Interval(), std::chrono::milliseconds(1000));
    EXPECT_TRUE(schedule.TimerFired());
    EXPECT_EQ(schedule.Interval(), std::chrono::milliseconds(40000));
    schedule.PollEnded();
    EXPECT_TRUE(schedule.TimerFired());
    EXPECT_EQ(schedule.Interval(), std::chrono::milliseconds(40000));
}

TEST(VistrelPollScheduleTest, NoSecondRequestWhileTheFirstWaits)
{
    VistrelPollSchedule schedule;
    schedule.ToggleConnection();
    ASSERT_TRUE(schedule.TimerFired());
    // While a poll is running, a timer tick starts nothing until PollEnded is called.
    EXPECT_FALSE(schedule.TimerFired());
    EXPECT_TRUE(schedule.PollRunning());
    schedule.PollEnded();
    EXPECT_TRUE(schedule.TimerFired());
}

TEST(VistrelPollScheduleTest, ReconnectStartsAgainAfterOneSecond)
{
    VistrelPollSchedule schedule;
    schedule.ToggleConnection();
    schedule.TimerFired();
    schedule.PollEnded();
    EXPECT_FALSE(schedule.ToggleConnection());
    EXPECT_FALSE(schedule.TimerFired()) << "a disconnected client never polls";
    EXPECT_TRUE(schedule.ToggleConnection());
    // Reconnecting resets the interval to 1000 ms rather than resuming at 40000 ms.
    EXPECT_EQ(schedule.Interval(), std::chrono::milliseconds(1000));
    EXPECT_TRUE(schedule.TimerFired());
}

// ---- cancelling a poll -----------------------------------------------------------

TEST(FetchVistrelUsersTest, ASetCancelFlagEndsThePollWithoutUsers)
{
    orvane::test::HttpTestServer server;
    server.Set("/site/vl_qve.php", orvane::test::CannedResponse{200, "VL,Ann,55.7,37.6,0,10,90,0,1,12:00,2\n"});
    const auto client = MakeCurlHttpClient();
    const std::string base = VistrelBaseAddress(server.BaseUrl());

    // The flag is set before the call, so the poll fails with the cancelled message and no users
    // even though the server holds a valid line.
    const std::atomic<bool> cancel{true};
    const VistrelPollResult cancelled = FetchVistrelUsers(*client, base, "ann", "pw", &cancel);
    EXPECT_EQ(cancelled.State(), VistrelPollState::Failed);
    EXPECT_EQ(cancelled.errorText, msg::kTransferCancelled);
    EXPECT_TRUE(cancelled.users.empty());

    const std::atomic<bool> goOn{false};
    // A clear flag changes nothing, and the single line is accepted.
    EXPECT_EQ(FetchVistrelUsers(*client, base, "ann", "pw", &goOn).Accepted(), 1u);
}

} // namespace
} // namespace orvane::vistrel
