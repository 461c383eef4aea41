// `orvane gps` against devices the test makes: a terminal, a pipe, a
// recorded file, and port names that cannot be opened.

#include "CliRunner.hpp"
#include "support/CaseName.hpp"
#include "support/DeviceClosingCases.hpp"
#include "support/HttpTestServer.hpp"
#include "support/Pty.hpp"
#include "support/TempDir.hpp"
#include "util/Messages.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvane::test {
namespace {

// Bounds every wait, so that a broken command fails the test instead of
// hanging it. Not a timing assertion: passing runs never come near it.
constexpr int kGuardMs = 10'000;

const std::string kGgaMunich = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
const std::string kMunichLine = "48.117300000 11.516666667 0.000000000 0.000000000";

/// `orvane gps DEVICE` running in the background: its standard output is
/// read line by line through a pipe, its standard error goes to a file.
class RunningGps {
public:
    RunningGps(const TempDir& dir, const std::string& device) : m_errPath(dir / "stderr.txt")
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> args = {ORVANE_CLI, "gps", device};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = ::posix_spawn(&m_pid, ORVANE_CLI, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_out = out[0];
        if (spawned != 0) throw std::runtime_error("posix_spawn failed");
    }
    ~RunningGps()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_out);
    }
    RunningGps(const RunningGps&) = delete;
    RunningGps& operator=(const RunningGps&) = delete;

    /// The next line of standard output without its line feed; empty when
    /// the output ends first or the guard runs out.
    std::string ReadLine()
    {
        std::string line;
        for (char c = 0; ReadByte(c) && c != '\n';) line += c;
        return line;
    }

    /// Sends a signal to the command.
    void Signal(int signal) const { ::kill(m_pid, signal); }

    /// Reads the rest of standard output until the command closes it, then
    /// its exit code (-1 when the guard ran out or it did not exit).
    int Finish(std::string& restOfOutput)
    {
        char c = 0;
        while (ReadByte(c)) restOfOutput += c;
        if (!m_outputEnded) return -1;
        int status = 0;
        const pid_t pid = std::exchange(m_pid, -1);
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    std::string Errors() const { return ReadFile(m_errPath); }

private:
    bool ReadByte(char& c)
    {
        pollfd wait{m_out, POLLIN, 0};
        if (::poll(&wait, 1, kGuardMs) <= 0) return false;
        const ssize_t n = ::read(m_out, &c, 1);
        if (n == 0) m_outputEnded = true;
        return n == 1;
    }

    std::filesystem::path m_errPath;
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_outputEnded = false;
};

// ---- the device closing while it is read -------------------------------------

using test::ClosingCase;
using test::DeviceKind;
using test::kClosingCases;

class GpsClosingTest : public ::testing::TestWithParam<ClosingCase> {};

// One fix is printed; then the device goes away, which the command reports
// before it exits with 1.
TEST_P(GpsClosingTest, ReportsTheDeviceClosingAndExits1)
{
    const auto& c = GetParam();
    TempDir dir;
    std::string device;
    std::string rest;
    int exitCode = -1;
    switch (c.kind) {
    case DeviceKind::kTerminal: {
        Pty pty(true);
        device = pty.Name();
        RunningGps gps(dir, device);
        ASSERT_TRUE(pty.Write(kGgaMunich));
        ASSERT_EQ(gps.ReadLine(), kMunichLine);
        pty.CloseMaster();
        exitCode = gps.Finish(rest);
        EXPECT_EQ(gps.Errors(), "The GPS device " + device + " closed: " + c.cause + "\n");
        break;
    }
    case DeviceKind::kPipe: {
        device = (dir / "gps.fifo").string();
        ASSERT_EQ(::mkfifo(device.c_str(), 0600), 0);
        // Read and write: opening does not wait for the command, and the pipe
        // keeps its bytes until the command has opened it too.
        const int writer = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        RunningGps gps(dir, device);
        ASSERT_EQ(::write(writer, kGgaMunich.data(), kGgaMunich.size()), static_cast<ssize_t>(kGgaMunich.size()));
        const std::string line = gps.ReadLine();
        ::close(writer);
        ASSERT_EQ(line, kMunichLine);
        exitCode = gps.Finish(rest);
        EXPECT_EQ(gps.Errors(), "The GPS device " + device + " closed: " + c.cause + "\n");
        break;
    }
    case DeviceKind::kRecordedFile: {
        device = (dir / "gps.log").string();
        WriteFile(device, kGgaMunich);
        RunningGps gps(dir, device);
        ASSERT_EQ(gps.ReadLine(), kMunichLine);
        exitCode = gps.Finish(rest);
        EXPECT_EQ(gps.Errors(), "The GPS device " + device + " closed: " + c.cause + "\n");
        break;
    }
    }
    EXPECT_EQ(rest, "");
    EXPECT_EQ(exitCode, 1);
}

INSTANTIATE_TEST_SUITE_P(Devices, GpsClosingTest, ::testing::ValuesIn(kClosingCases), CaseName{});

TEST(GpsCommand, CtrlCEndsWithExit130)
{
    TempDir dir;
    Pty pty(true);
    RunningGps gps(dir, pty.Name());
    ASSERT_TRUE(pty.Write(kGgaMunich));
    ASSERT_EQ(gps.ReadLine(), kMunichLine);
    gps.Signal(SIGINT);
    std::string rest;
    EXPECT_EQ(gps.Finish(rest), 130);
    EXPECT_EQ(rest, "");
    EXPECT_EQ(gps.Errors(), "");
}

// ---- port names that cannot be opened ------------------------------------------

struct PortCase {
    const char* name;
    const char* portName;
    const char* error;
};
void PrintTo(const PortCase& c, std::ostream* os)
{
    *os << c.name;
}

const PortCase kPortCases[] = {
    {"baud_rate_not_offered", "ttyUSB0:1234",
     "Error connecting to ttyUSB0:1234: 1234 is not a baud rate a serial line can be set to (for example 4800, "
     "9600, 38400 or 115200)"},
    {"baud_rate_too_large", "/dev/ttyS0:99999999999",
     "Error connecting to /dev/ttyS0:99999999999: 99999999999 is not a baud rate a serial line can be set to (for "
     "example 4800, 9600, 38400 or 115200)"},
    {"missing_device", "ttyOrvaneMissing0", "Error connecting to ttyOrvaneMissing0: No such file or directory"},
    {"missing_device_with_a_good_baud_rate", "ttyOrvaneMissing0:4800",
     "Error connecting to ttyOrvaneMissing0:4800: No such file or directory"},
    {"gpsd_port_out_of_range", "gpsd://127.0.0.1:70000",
     "Error connecting to gpsd://127.0.0.1:70000: 70000 is not a TCP port (1 to 65535)"},
};

class GpsPortTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(GpsPortTest, NamesWhatIsWrong)
{
    const auto& c = GetParam();
    TempDir dir;
    const RunResult r = RunOrvane(dir, {"gps", c.portName});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(c.error) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Ports, GpsPortTest, ::testing::ValuesIn(kPortCases), CaseName{});

// ---- gpsd ----------------------------------------------------------------------------

/// gpsfake (Debian's gpsd-clients) running a gpsd of its own on a
/// pseudo-terminal fed with a receiver log. It single-steps (-i): each line
/// goes to the terminal only when the test sends a line feed, so nothing is
/// fed before the command under test watches. gpsd's log (-D 2) tells when
/// it listens and when a client's watch has opened the device. Its control
/// socket goes to the test's folder (TMPDIR).
class GpsFake {
public:
    static constexpr const char* kProgram = "/usr/bin/gpsfake";

    GpsFake(const TempDir& dir, const std::string& log, int port) : m_port(port)
    {
        int in[2];
        int err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // A process group of its own: gpsfake and its gpsd end together.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        std::vector<std::string> args = {kProgram, "-i", "-D", "2",     "-P", std::to_string(port),
                                         "-1",     "-q", "-c", "0.005", log};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {"TMPDIR=" + dir.Path().string()};
        for (char** e = environ; *e != nullptr; ++e)
            if (!std::string_view(*e).starts_with("TMPDIR=")) env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int spawned = ::posix_spawn(&m_pid, kProgram, &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(err[1]);
        m_in = in[1];
        m_err = err[0];
        if (spawned != 0) throw std::runtime_error("cannot start gpsfake");
        m_reader = std::thread([this] {
            char buffer[4096];
            for (ssize_t n; (n = ::read(m_err, buffer, sizeof buffer)) > 0;) {
                const std::lock_guard lock(m_mutex);
                m_log.append(buffer, static_cast<std::size_t>(n));
                m_changed.notify_all();
            }
            const std::lock_guard lock(m_mutex);
            m_ended = true;
            m_changed.notify_all();
        });
    }
    ~GpsFake()
    {
        // gpsd is stopped first: gpsfake then ends by itself. (A signal to
        // gpsfake instead can leave it waiting for ever for a gpsd it has
        // already reaped.) Should both not have gone within the guard, the
        // whole group is killed.
        if (m_in >= 0) ::close(m_in);
        for (const pid_t child : Children()) ::kill(child, SIGTERM);
        bool ended = false;
        {
            std::unique_lock lock(m_mutex);
            ended = m_changed.wait_for(lock, std::chrono::milliseconds(kGuardMs), [this] { return m_ended; });
        }
        if (!ended) ::kill(-m_pid, SIGKILL);
        m_reader.join();
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_err);
        // gpsd leaves the shared memory it exports its fixes through, keyed
        // by gpsfake from the port ("Gp" and the port).
        if (const int segment = ::shmget(static_cast<key_t>(0x47700000 + m_port), 0, 0); segment >= 0)
            ::shmctl(segment, IPC_RMID, nullptr);
    }
    GpsFake(const GpsFake&) = delete;
    GpsFake& operator=(const GpsFake&) = delete;

    /// Waits (within the guard) until gpsd's log holds `text` after `after`.
    bool WaitForLog(const std::string& after, const std::string& text)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] {
            const auto start = m_log.find(after);
            return start != std::string::npos && m_log.find(text, start) != std::string::npos;
        });
    }
    /// Lets gpsfake feed every line of its log.
    void FeedAll()
    {
        const std::string steps(1000, '\n');
        [[maybe_unused]] const auto written = ::write(m_in, steps.data(), steps.size());
    }

private:
    /// gpsfake's children (its gpsd).
    std::vector<pid_t> Children() const
    {
        std::vector<pid_t> children;
        std::string list;
        try {
            list = ReadFile("/proc/" + std::to_string(m_pid) + "/task/" + std::to_string(m_pid) + "/children");
        } catch (const std::exception&) {
            return children; // gpsfake has ended
        }
        std::size_t pos = 0;
        while (pos < list.size()) {
            const std::size_t end = list.find(' ', pos);
            const std::string item = list.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            if (!item.empty()) children.push_back(static_cast<pid_t>(std::stol(item)));
            if (end == std::string::npos) break;
            pos = end + 1;
        }
        return children;
    }

    const int m_port;
    pid_t m_pid = -1;
    int m_in = -1;
    int m_err = -1;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_log;
    bool m_ended = false;
    std::thread m_reader;
};

/// The first `count` lines `orvane gps DEVICE` prints, then Ctrl-C.
std::vector<std::string> FixLines(RunningGps& gps, std::size_t count)
{
    std::vector<std::string> lines;
    while (lines.size() < count) {
        std::string line = gps.ReadLine();
        if (line.empty()) break;
        lines.push_back(std::move(line));
    }
    gps.Signal(SIGINT);
    std::string rest;
    EXPECT_EQ(gps.Finish(rest), 130);
    EXPECT_EQ(rest, "");
    return lines;
}

struct LogCase {
    const char* name;
    const char* stem; // tests/data/nmea/<stem>.log and .fixes
};
void PrintTo(const LogCase& c, std::ostream* os)
{
    *os << c.name;
}

const LogCase kLogCases[] = {{"mt3339", "mt3339"}, {"garmin25lp", "garmin25lp"}, {"bu353_glonass", "bu353-glonass"}};

class GpsdLogTest : public ::testing::TestWithParam<LogCase> {};

TEST_P(GpsdLogTest, SameFixesThroughGpsdAsThroughAPseudoTerminal)
{
    if (::access(GpsFake::kProgram, X_OK) != 0) GTEST_SKIP() << "gpsfake (Debian: gpsd-clients, gpsd) not installed";
    TempDir dir;
    const std::string base = std::string(ORVANE_TEST_DATA) + "/nmea/" + GetParam().stem;
    const std::string log = base + ".log";
    std::size_t count = 0;
    for (const char c : ReadFile(base + ".fixes")) count += c == '\n';

    std::vector<std::string> throughTerminal;
    {
        Pty pty(true);
        RunningGps gps(dir, pty.Name());
        ASSERT_TRUE(pty.Write(ReadFile(log)));
        throughTerminal = FixLines(gps, count);
    }
    ASSERT_EQ(throughTerminal.size(), count);

    const int port = RefusingPort().Port(); // free once the object is gone
    GpsFake fake(dir, log, port);
    // gpsfake hands gpsd its terminal once gpsd listens.
    ASSERT_TRUE(fake.WaitForLog("", "<= control("));
    RunningGps gps(dir, "gpsd://127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(fake.WaitForLog("?WATCH={\"enable\":true,\"nmea\":true}", "\"activated\":\""));
    fake.FeedAll();
    const std::vector<std::string> throughGpsd = FixLines(gps, count);
    EXPECT_EQ(throughGpsd, throughTerminal);
    EXPECT_EQ(gps.Errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Logs, GpsdLogTest, ::testing::ValuesIn(kLogCases), CaseName{});

TEST(GpsCommand, AGpsdThatIsNotThereIsReportedWithItsCure)
{
    TempDir dir;
    RefusingPort nobody;
    const std::string portName = "gpsd://127.0.0.1:" + std::to_string(nobody.Port());
    const RunResult r = RunOrvane(dir, {"gps", portName});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, msg::ErrorConnectingTo(portName, "Connection refused", msg::kGpsdNotListening) + "\n");
}

} // namespace
} // namespace orvane::test
