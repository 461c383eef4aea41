/*
 * Drives a GpsReceiver over a pseudo-terminal, a FIFO or a plain file and checks what it reports
 * through its callbacks. Recorder stores those reports, which come from the receiver's thread,
 * under one mutex and wakes the test thread through a condition variable; every wait is bounded by
 * kGuard. Stream cases write bytes in steps and wait for a fix count between them, while log cases
 * replay captured NMEA against stored fixes. The rest check open failures, terminal settings
 * during and after reading, and ending on request, on destruction or when the device closes.
 */
#include "gps/GpsReceiver.hpp"

#include "support/CaseName.hpp"
#include "support/DeviceClosingCases.hpp"
#include "support/Pty.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <locale>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace orvane::gps {
namespace {

// Bounds every wait, so that a broken receiver fails the test instead of
// hanging it. Not a timing assertion: passing runs never come near it.
constexpr auto kGuard = std::chrono::seconds(10);

// One arc minute in degrees, for NMEA's ddmm.mmm fields: 4807.038 becomes 48 + 7.038 × kMin
// degrees.
constexpr double kMin = 0.01666666666667;

using test::Pty;

/// Collects what a receiver reports, from its thread.
class Recorder {
public:
    // The four handlers are, in order, a fix, an error, the end and the device closing; each
    // changes the records under the lock.
    GpsCallbacks Callbacks()
    {
        return {[this](GpsFix fix) { Record([&] { m_fixes.push_back(fix); }); },
                [this](const std::string& text) { Record([&] { m_events.push_back("error: " + text); }); },
                [this]() {
                    Record([&] {
                        m_events.emplace_back("end");
                        m_ended = true;
                    });
                },
                [this](const std::string& cause) { Record([&] { m_events.push_back("closed: " + cause); }); }};
    }

    /// True once `count` fixes have arrived; false when the receiver ended
    /// before, or the guard ran out.
    bool WaitForFixes(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        // The predicate also stops on the end, so a receiver that quits early fails the wait at
        // once instead of after the guard.
        m_changed.wait_for(lock, kGuard, [&] { return m_fixes.size() >= count || m_ended; });
        return m_fixes.size() >= count;
    }
    bool WaitForEnd()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kGuard, [&] { return m_ended; });
    }
    std::vector<GpsFix> Fixes() const
    {
        std::lock_guard lock(m_mutex);
        return m_fixes;
    }
    std::vector<std::string> Events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    // The change happens under the lock and the notification after it is released, so a woken
    // waiter can take the mutex straight away.
    template <class Change>
    void Record(Change change)
    {
        {
            std::lock_guard lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<GpsFix> m_fixes;
    std::vector<std::string> m_events; // errors, the device closing and the end, in order
    // Set only by the end handler; both waits stop on it.
    bool m_ended = false;
};

void ExpectSameFix(const GpsFix& actual, const GpsFix& expected, double tolerance)
{
    EXPECT_NEAR(actual.Latitude, expected.Latitude, tolerance);
    EXPECT_NEAR(actual.Longitude, expected.Longitude, tolerance);
    EXPECT_NEAR(actual.Speed, expected.Speed, tolerance);
    EXPECT_NEAR(actual.Course, expected.Course, tolerance);
    // The whole course is an integer and must match exactly; the other fields only within the
    // tolerance.
    EXPECT_EQ(actual.WholeCourse, expected.WholeCourse);
}

const std::string kGgaMunich = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
const std::string kRmcMunich = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
const std::string kGgaSydney = "$GPGGA,123520,3355.500,S,15112.250,E,1,07,0.9,545.4,M,46.9,M,,*59\r\n";
const std::string kRmcSydneyFast = "$GPRMC,123520,A,3355.500,S,15112.250,E,045.0,200.0,230394,003.1,W*74\r\n";
const std::string kRmcSydneySlow = "$GPRMC,123521,A,3355.500,S,15112.250,E,000.9,010.0,230394,003.1,W*7E\r\n";
// Ends every stream, so that once its fix has arrived all before it has been handled.
const std::string kGgaLast = "$GPGGA,123522,1000.000,N,02000.000,E,1,07,0.9,545.4,M,46.9,M,,*41\r\n";

constexpr double kMunichLat = 48 + 7.038 * kMin;
constexpr double kMunichLon = 11 + 31 * kMin;
constexpr double kSydneyLat = -(33 + 55.5 * kMin);
constexpr double kSydneyLon = 151 + 12.25 * kMin;
// The fix kGgaLast gives: 1000.000,N is 10 degrees and 02000.000,E is 20, with speed and course 0.
constexpr GpsFix kLastFix{10, 20, 0, 0, 0};

// ---- streams written through the terminal --------------------------------

struct Write {
    std::string bytes;
    // WaitForFixes(0) returns true at once, so a write with 0 waits for nothing.
    std::size_t awaitFixes; // fixes to wait for before the next write
};

struct StreamCase {
    const char* name;
    std::vector<Write> writes;
    std::vector<GpsFix> expected;
};
// Lets gtest print a case by its name alone.
void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

// GGA gives position only, so its fixes carry speed and course 0. The RMC speed field, in knots,
// appears multiplied by 1.852, so 22.4 gives 41.4848. At 0.9 knots the slow Sydney sentence keeps
// the fast one's course of 200 rather than its own 10. The rejected sentences differ from valid
// ones by a wrong checksum, no checksum, a field changed under the old checksum or status V, and
// none gives a fix.
const std::vector<StreamCase> kStreamCases = {
    {"two_sentences_in_one_write",
     {{kGgaMunich + kRmcMunich, 2}},
     {{kMunichLat, kMunichLon, 0, 0, 0}, {kMunichLat, kMunichLon, 41.4848, 84.4, 84}}},
    {"sentence_split_across_reads",
     {{kGgaMunich + kRmcMunich.substr(0, 20), 1}, {kRmcMunich.substr(20), 2}},
     {{kMunichLat, kMunichLon, 0, 0, 0}, {kMunichLat, kMunichLon, 41.4848, 84.4, 84}}},
    {"moving_south_then_slowing",
     {{kGgaSydney + kRmcSydneyFast, 2}, {kRmcSydneySlow, 3}},
     {{kSydneyLat, kSydneyLon, 0, 0, 0},
      {kSydneyLat, kSydneyLon, 45 * 1.852, 200, 200},
      {kSydneyLat, kSydneyLon, 0.9 * 1.852, 200, 200}}},
    {"wrong_checksums_dropped",
     {{"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6B\r\n"
       "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,\r\n"
       "$GPGGA,123519,4807.039,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n" +
           kGgaLast,
       1}},
     {kLastFix}},
    {"status_void_dropped",
     {{"$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*7D\r\n" + kGgaLast, 1}},
     {kLastFix}},
    // The overlong line starts with a whole valid sentence: only dropping its
    // oldest bytes keeps it from being read.
    {"line_longer_than_buffer",
     {{kGgaMunich.substr(0, kGgaMunich.size() - 2) + std::string(1000, 'x'), 0},
      {std::string(1000, 'x'), 0},
      {std::string(1000, 'x') + "\r\n" + kGgaLast, 1}},
     {kLastFix}},
};

class ReceiverStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ReceiverStreamTest, HandsOverTheFixesInOrder)
{
    const auto& c = GetParam();
    Pty pty(true);
    Recorder recorder;
    GpsReceiver receiver(pty.Name(), recorder.Callbacks());
    for (const auto& write : c.writes) {
        // Waiting for the fix count before the next write ensures the earlier bytes were read, so
        // a split sentence really arrives across two writes.
        ASSERT_TRUE(pty.Write(write.bytes));
        ASSERT_TRUE(recorder.WaitForFixes(write.awaitFixes));
    }
    receiver.Terminate();
    ASSERT_TRUE(recorder.WaitForEnd());

    const auto fixes = recorder.Fixes();
    ASSERT_EQ(fixes.size(), c.expected.size());
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        SCOPED_TRACE("fix " + std::to_string(i));
        ExpectSameFix(fixes[i], c.expected[i], 1e-12);
    }
    // Besides the fixes, only the end is reported: dropped sentences and overlong lines raise no
    // error.
    EXPECT_EQ(recorder.Events(), std::vector<std::string>{"end"});
}

INSTANTIATE_TEST_SUITE_P(Streams, ReceiverStreamTest, ::testing::ValuesIn(kStreamCases), orvane::test::CaseName{});

// ---- logs of real receivers ------------------------------------------------

struct LogCase {
    const char* name;
    const char* stem; // <stem>.log is the log, <stem>.fixes the fixes it gives
};
void PrintTo(const LogCase& c, std::ostream* os)
{
    *os << c.name;
}

const LogCase kLogCases[] = {
    {"bu353_glonass_gn_and_gp_talkers", "bu353-glonass"},
    {"garmin_25lp_void_and_no_satellites", "garmin25lp"},
    {"mt3339_western_longitudes", "mt3339"},
};

/// One fix per line: latitude, longitude, speed, course (nine decimals) and
/// the whole course.
std::vector<GpsFix> ReadFixes(const std::string& text)
{
    std::istringstream in(text);
    // The classic locale reads decimals with a point whatever the global locale is; reading stops
    // at the first line that does not parse.
    in.imbue(std::locale::classic());
    std::vector<GpsFix> fixes;
    GpsFix fix;
    while (in >> fix.Latitude >> fix.Longitude >> fix.Speed >> fix.Course >> fix.WholeCourse) fixes.push_back(fix);
    return fixes;
}

class ReceiverLogTest : public ::testing::TestWithParam<LogCase> {};

TEST_P(ReceiverLogTest, GivesTheFixesOfTheLog)
{
    const std::string base = std::string(ORVANE_TEST_DATA) + "/nmea/" + GetParam().stem;
    const std::string log = orvane::test::ReadFile(base + ".log");
    const auto expected = ReadFixes(orvane::test::ReadFile(base + ".fixes"));
    ASSERT_FALSE(expected.empty());

    Pty pty(true);
    Recorder recorder;
    GpsReceiver receiver(pty.Name(), recorder.Callbacks());
    ASSERT_TRUE(pty.Write(log + kGgaLast));
    // One fix more than the file lists; the last is kGgaLast's, checked apart below.
    ASSERT_TRUE(recorder.WaitForFixes(expected.size() + 1));
    receiver.Terminate();
    ASSERT_TRUE(recorder.WaitForEnd());

    const auto fixes = recorder.Fixes();
    ASSERT_EQ(fixes.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("fix " + std::to_string(i));
        ExpectSameFix(fixes[i], expected[i], 1e-9); // the file keeps nine decimals
    }
    EXPECT_EQ(fixes.back().Latitude, kLastFix.Latitude);
    EXPECT_EQ(recorder.Events(), std::vector<std::string>{"end"});
}

INSTANTIATE_TEST_SUITE_P(Logs, ReceiverLogTest, ::testing::ValuesIn(kLogCases), orvane::test::CaseName{});

// ---- opening the port ------------------------------------------------------

struct OpenFailureCase {
    const char* name;
    const char* portName;
    bool afterTerminalPath; // portName is appended to the path of a live terminal
    const char* reason;     // the system's text after the name; "" none
};
void PrintTo(const OpenFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

// The terminal row appends ":1234" to a live terminal's name, a speed that fails with no system
// text. "/dev/null:4800" shows a speed suffix on something that is not a terminal failing with the
// terminal ioctl's error.
const OpenFailureCase kOpenFailureCases[] = {
    {"missing_device", "ttyOrvaneMissing0", false, "No such file or directory"},
    {"directory", "/dev/", false, "Is a directory"},
    {"speed_the_terminal_does_not_offer", ":1234", true, ""},
    {"speed_for_a_file_that_is_no_terminal", "/dev/null:4800", false, "Inappropriate ioctl for device"},
};

class ReceiverOpenFailureTest : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(ReceiverOpenFailureTest, ReportsTheNameAsTypedAndEnds)
{
    const auto& c = GetParam();
    Pty pty(true);
    const std::string portName = (c.afterTerminalPath ? pty.Name() : std::string()) + c.portName;
    Recorder recorder;
    GpsReceiver receiver(portName, recorder.Callbacks());
    ASSERT_TRUE(recorder.WaitForEnd());
    // An empty reason adds nothing after the name; any other is joined with ": ".
    const std::string reason = *c.reason != '\0' ? std::string(": ") + c.reason : std::string();
    EXPECT_EQ(recorder.Events(), (std::vector<std::string>{"error: Error connecting to " + portName + reason, "end"}));
    EXPECT_TRUE(recorder.Fixes().empty());
}

INSTANTIATE_TEST_SUITE_P(Ports, ReceiverOpenFailureTest, ::testing::ValuesIn(kOpenFailureCases),
                         orvane::test::CaseName{});

struct SettingsCase {
    const char* name;
    const char* suffix;
    speed_t speedWhileOpen; // 0: the speed the terminal had
};
void PrintTo(const SettingsCase& c, std::ostream* os)
{
    *os << c.name;
}

const SettingsCase kSettingsCases[] = {
    {"speed_kept", "", 0},
    {"speed_from_name", ":4800", B4800},
};

class ReceiverDeviceTest : public ::testing::TestWithParam<SettingsCase> {};

int Exclusive(int fd)
{
    // Stays -1 if the ioctl fails, which matches neither expectation below.
    int exclusive = -1;
    ::ioctl(fd, TIOCGEXCL, &exclusive);
    return exclusive;
}

// A terminal starts cooked, with echo; while the receiver reads it is raw and
// taken exclusively, and afterwards it is as it was.
TEST_P(ReceiverDeviceTest, SetsTheTerminalUpAndGivesItBack)
{
    const auto& c = GetParam();
    Pty pty(false);
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &before), 0);
    // Guards the premise: the terminal begins canonical, so finding ICANON cleared later shows the
    // receiver changed it.
    ASSERT_NE(before.c_lflag & ICANON, 0u);

    Recorder recorder;
    GpsReceiver receiver(pty.Name() + c.suffix, recorder.Callbacks());
    ASSERT_TRUE(pty.Write(kGgaMunich));
    ASSERT_TRUE(recorder.WaitForFixes(1));

    termios during{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &during), 0);
    // Raw input: no line editing, echo, signal keys or extended processing, no CR-to-NL mapping,
    // no flow control or stripping of the eighth bit, and eight data bits.
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
    EXPECT_EQ(during.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // With a ":4800" suffix the input speed must be B4800; without one it must stay what the
    // terminal had.
    EXPECT_EQ(::cfgetispeed(&during), c.speedWhileOpen != 0 ? c.speedWhileOpen : ::cfgetispeed(&before));
    EXPECT_EQ(Exclusive(pty.Slave()), 1);

    receiver.Terminate();
    ASSERT_TRUE(recorder.WaitForEnd());
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &after), 0);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    // Exclusive use is released on ending, along with every flag restored.
    EXPECT_EQ(Exclusive(pty.Slave()), 0);
    EXPECT_EQ(recorder.Events(), std::vector<std::string>{"end"});
}

INSTANTIATE_TEST_SUITE_P(Terminals, ReceiverDeviceTest, ::testing::ValuesIn(kSettingsCases), orvane::test::CaseName{});

// ---- ending ----------------------------------------------------------------

TEST(ReceiverEndTest, StopsOnRequestWhileNoDataArrives)
{
    Pty pty(true);
    Recorder recorder;
    GpsReceiver receiver(pty.Name(), recorder.Callbacks());
    ASSERT_TRUE(pty.Write(kGgaMunich));
    ASSERT_TRUE(recorder.WaitForFixes(1)); // now waiting for more data
    receiver.Terminate();
    ASSERT_TRUE(recorder.WaitForEnd());
    EXPECT_EQ(recorder.Events(), std::vector<std::string>{"end"});
}

TEST(ReceiverEndTest, DestroyingTheReceiverStopsAndJoinsIt)
{
    Pty pty(true);
    Recorder recorder;
    auto receiver = std::make_unique<GpsReceiver>(pty.Name(), recorder.Callbacks());
    ASSERT_TRUE(pty.Write(kGgaMunich));
    ASSERT_TRUE(recorder.WaitForFixes(1));
    receiver.reset();
    EXPECT_EQ(recorder.Events(), std::vector<std::string>{"end"}); // no wait: the thread has been joined
}

// ---- the device closing ------------------------------------------------------

using test::ClosingCase;
using test::DeviceKind;
using test::kClosingCases;

class ReceiverClosingTest : public ::testing::TestWithParam<ClosingCase> {};

// One sentence arrives, then the device goes away: the receiver ends, says
// why, and reports no error (the window shows nothing).
TEST_P(ReceiverClosingTest, EndsAndSaysWhyWithoutAnError)
{
    const auto& c = GetParam();
    Recorder recorder;
    switch (c.kind) {
    case DeviceKind::kTerminal: {
        Pty pty(true);
        GpsReceiver receiver(pty.Name(), recorder.Callbacks());
        ASSERT_TRUE(pty.Write(kGgaMunich));
        ASSERT_TRUE(recorder.WaitForFixes(1));
        // Closing the master side is this terminal going away.
        pty.CloseMaster();
        ASSERT_TRUE(recorder.WaitForEnd());
        break;
    }
    case DeviceKind::kPipe: {
        const orvane::test::TempDir dir;
        const auto fifo = dir / "gps.fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Read and write: opening does not wait for the receiver, and the
        // pipe keeps its bytes until the receiver has opened it too.
        const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        GpsReceiver receiver(fifo.string(), recorder.Callbacks());
        ASSERT_EQ(::write(writer, kGgaMunich.data(), kGgaMunich.size()), static_cast<ssize_t>(kGgaMunich.size()));
        // The result is kept and the writer closed before asserting, since a failed ASSERT returns
        // at once and would leave the descriptor open. Closing the writer is the device going away
        // in this case.
        const bool fixed = recorder.WaitForFixes(1);
        ::close(writer);
        ASSERT_TRUE(fixed);
        ASSERT_TRUE(recorder.WaitForEnd());
        break;
    }
    case DeviceKind::kRecordedFile: {
        const orvane::test::TempDir dir;
        orvane::test::WriteFile(dir / "gps.log", kGgaMunich);
        // A recorded file ends on its own once read, so no write or close is needed here.
        GpsReceiver receiver((dir / "gps.log").string(), recorder.Callbacks());
        ASSERT_TRUE(recorder.WaitForEnd());
        break;
    }
    }
    // Every kind reports its cause and then the end, with no error, and its one sentence gives
    // exactly one fix.
    EXPECT_EQ(recorder.Events(), (std::vector<std::string>{std::string("closed: ") + c.cause, "end"}));
    EXPECT_EQ(recorder.Fixes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Devices, ReceiverClosingTest, ::testing::ValuesIn(kClosingCases), orvane::test::CaseName{});

} // namespace
} // namespace orvane::gps
