// gpsd as a receiver: port names, what is sent to gpsd and what comes back,
// against a stand-in gpsd on the loopback; and the texts of ports that
// cannot be opened.

#include "gps/GpsdConnection.hpp"
#include "gps/GpsReceiver.hpp"
#include "gps/SerialPort.hpp"

#include "support/CaseName.hpp"
#include "support/HttpTestServer.hpp"
#include "support/TempDir.hpp"
#include "util/Messages.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::gps {
namespace {

// Bounds every wait, so that a broken receiver fails the test instead of
// hanging it. Not a timing assertion: passing runs never come near it.
constexpr int kGuardMs = 10'000;

// ---- port names ---------------------------------------------------------------------

struct AddressCase {
    const char* name;
    const char* portName;
    std::optional<GpsdAddress> address;
};

const AddressCase kAddressCases[] = {
    {"Bare", "gpsd", GpsdAddress{"127.0.0.1", 2947}},
    {"AnyCase", "GPSD", GpsdAddress{"127.0.0.1", 2947}},
    {"SchemeOnly", "gpsd://", GpsdAddress{"127.0.0.1", 2947}},
    {"Host", "gpsd://pi.local", GpsdAddress{"pi.local", 2947}},
    {"HostAndPort", "gpsd://10.0.0.5:2948", GpsdAddress{"10.0.0.5", 2948}},
    {"PortOnly", "gpsd://:3000", GpsdAddress{"127.0.0.1", 3000}},
    {"Ipv6", "gpsd://[::1]:2950", GpsdAddress{"::1", 2950}},
    {"PathIgnored", "Gpsd://host:2949/", GpsdAddress{"host", 2949}},
    {"PortTooLarge", "gpsd://host:65536", std::nullopt},
    {"PortZero", "gpsd://host:0", std::nullopt},
    {"ADeviceNamedLikeIt", "gpsd0", std::nullopt},
    {"ADevicePath", "/dev/gpsd", std::nullopt},
};

class GpsdAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(GpsdAddressTest, Parses)
{
    EXPECT_EQ(ParseGpsdAddress(GetParam().portName), GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(Names, GpsdAddressTest, ::testing::ValuesIn(kAddressCases), orvane::test::CaseName{});

// ---- texts of ports that cannot be opened ----------------------------------------------

struct FailureCase {
    const char* name;
    int error;
    std::optional<DeviceAccess> access;
    std::string text;
};

const FailureCase kFailureCases[] = {
    {"Missing", ENOENT, std::nullopt, "Error connecting to ttyUSB0: No such file or directory"},
    {"PermissionGroupMayRead", EACCES, DeviceAccess{"dialout", true},
     "Error connecting to ttyUSB0: Permission denied\nMembers of the group \"dialout\" may read /dev/ttyUSB0: add "
     "yourself with \"sudo usermod -aG dialout $USER\", then log out and in again."},
    {"PermissionGroupMayNotRead", EACCES, DeviceAccess{"dialout", false},
     "Error connecting to ttyUSB0: Permission denied\nOnly its owner may read /dev/ttyUSB0: ask your administrator "
     "for access to it."},
    {"PermissionGroupRoot", EACCES, DeviceAccess{"root", true},
     "Error connecting to ttyUSB0: Permission denied\nOnly its owner may read /dev/ttyUSB0: ask your administrator "
     "for access to it."},
    {"Busy", EBUSY, std::nullopt,
     "Error connecting to ttyUSB0: Device or resource busy\nAnother program holds /dev/ttyUSB0; if that is gpsd, "
     "enter \"gpsd\" as the port to read the receiver through it."},
    {"NoReason", 0, std::nullopt, "Error connecting to ttyUSB0"},
};

class OpenFailureTextTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(OpenFailureTextTest, ReasonAndCure)
{
    const FailureCase& c = GetParam();
    EXPECT_EQ(OpenFailureText("ttyUSB0", "/dev/ttyUSB0", c.error, c.access), c.text);
}

INSTANTIATE_TEST_SUITE_P(Rows, OpenFailureTextTest, ::testing::ValuesIn(kFailureCases), orvane::test::CaseName{});

TEST(SerialPortFailure, APermissionErrorNamesTheGroupThatOwnsTheDevice)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a device another user may not read";
    test::TempDir dir;
    // A stand-in device of group 1 ("daemon" on Debian), readable by that group.
    const std::string device = (dir / "ttyGroupOnly").string();
    test::WriteFile(device, "");
    ASSERT_EQ(::chown(device.c_str(), 0, 1), 0);
    ASSERT_EQ(::chmod(device.c_str(), 0640), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As nobody, who is not in that group.
        ::close(result[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        SerialPort port;
        const std::string text = port.Open(device) ? std::string("opened") : port.FailureText(device);
        [[maybe_unused]] const auto written = ::write(result[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(result[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(result[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(result[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat info {};
    ASSERT_EQ(::stat(device.c_str(), &info), 0);
    const group* owner = ::getgrgid(info.st_gid);
    const std::string groupName = owner != nullptr ? owner->gr_name : "1";
    EXPECT_EQ(text, msg::ErrorConnectingTo(device, "Permission denied", msg::GpsJoinDeviceGroup(device, groupName)));
}

// ---- a stand-in gpsd ----------------------------------------------------------------------

/// Listens on 127.0.0.1; the first client gets gpsd's greeting, and once it
/// has sent its command line, the lines the test gives.
class FakeGpsd {
public:
    FakeGpsd()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 4) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("fake gpsd: cannot listen");
        m_port = ntohs(address.sin_port);
    }
    ~FakeGpsd()
    {
        if (m_client >= 0) ::close(m_client);
        ::close(m_listen);
    }
    FakeGpsd(const FakeGpsd&) = delete;
    FakeGpsd& operator=(const FakeGpsd&) = delete;

    int Port() const { return m_port; }

    /// Accepts the client, greets it and returns the first line it sends
    /// (empty when none came within the guard).
    std::string AcceptAndReadCommand()
    {
        pollfd wait{m_listen, POLLIN, 0};
        if (::poll(&wait, 1, kGuardMs) != 1) return {};
        m_client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        Send("{\"class\":\"VERSION\",\"release\":\"3.22\",\"proto_major\":3,\"proto_minor\":14}\r\n");
        std::string line;
        for (char c = 0; line.find('\n') == std::string::npos;) {
            pollfd in{m_client, POLLIN, 0};
            if (::poll(&in, 1, kGuardMs) != 1 || ::read(m_client, &c, 1) != 1) return {};
            line += c;
        }
        return line;
    }
    void Send(const std::string& text)
    {
        [[maybe_unused]] const auto n = ::send(m_client, text.data(), text.size(), MSG_NOSIGNAL);
    }
    void CloseClient()
    {
        ::close(m_client);
        m_client = -1;
    }

private:
    int m_listen = -1;
    int m_client = -1;
    int m_port = 0;
};

/// Collects what a receiver reports, from its thread.
struct Reports {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<GpsFix> fixes;
    std::vector<std::string> events;
    bool ended = false;

    GpsCallbacks Callbacks()
    {
        auto record = [this](auto change) {
            const std::lock_guard lock(mutex);
            change();
            changed.notify_all();
        };
        return {[record, this](GpsFix fix) { record([&] { fixes.push_back(fix); }); },
                [record, this](const std::string& text) { record([&] { events.push_back("error: " + text); }); },
                [record, this] {
                    record([&] {
                        events.emplace_back("end");
                        ended = true;
                    });
                },
                [record, this](const std::string& cause) { record([&] { events.push_back("closed: " + cause); }); }};
    }
    bool WaitForEnd()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(kGuardMs), [this] { return ended; });
    }
};

TEST(GpsdReceiver, AsksForNmeaAndReadsItsSentencesAsFromADevice)
{
    FakeGpsd gpsd;
    Reports reports;
    const std::string portName = "gpsd://127.0.0.1:" + std::to_string(gpsd.Port());
    GpsReceiver receiver(portName, reports.Callbacks());
    EXPECT_EQ(gpsd.AcceptAndReadCommand(), "?WATCH={\"enable\":true,\"nmea\":true}\n");
    // gpsd's answers are JSON and are dropped; the NMEA sentences it relays,
    // one split across two sends, give the fixes.
    gpsd.Send("{\"class\":\"DEVICES\",\"devices\":[{\"class\":\"DEVICE\",\"path\":\"/dev/ttyUSB0\"}]}\r\n"
              "{\"class\":\"WATCH\",\"enable\":true,\"json\":false,\"nmea\":true}\r\n"
              "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n$GPRMC,123519,A,4807.038,N,");
    gpsd.Send("01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n");
    gpsd.CloseClient();
    ASSERT_TRUE(reports.WaitForEnd());

    ASSERT_EQ(reports.fixes.size(), 2u);
    EXPECT_NEAR(reports.fixes[0].Latitude, 48 + 7.038 * 0.01666666666667, 1e-12);
    EXPECT_NEAR(reports.fixes[1].Speed, 41.4848, 1e-9);
    EXPECT_EQ(reports.fixes[1].WholeCourse, 84);
    EXPECT_EQ(reports.events, (std::vector<std::string>{"closed: " + std::string(msg::kGpsEndOfData), "end"}));
}

TEST(GpsdReceiver, AGpsdThatDoesNotListenIsReportedWithTheReasonAndTheCure)
{
    const test::RefusingPort nobody;
    const std::string portName = "gpsd://127.0.0.1:" + std::to_string(nobody.Port());

    Reports reports;
    {
        GpsReceiver receiver(portName, reports.Callbacks());
        ASSERT_TRUE(reports.WaitForEnd());
    }
    EXPECT_EQ(reports.events,
              (std::vector<std::string>{
                  "error: " + msg::ErrorConnectingTo(portName, "Connection refused", msg::kGpsdNotListening), "end"}));
}

TEST(GpsdReceiver, StoppedWhileConnectingEndsWithoutAnError)
{
    // Asked to stop at once: connecting or already reading, it just ends.
    FakeGpsd gpsd;
    Reports reports;
    {
        GpsReceiver receiver("gpsd://127.0.0.1:" + std::to_string(gpsd.Port()), reports.Callbacks());
        receiver.Terminate();
    }
    ASSERT_TRUE(reports.WaitForEnd());
    for (const std::string& event : reports.events) EXPECT_FALSE(event.starts_with("error: ")) << event;
}

} // namespace
} // namespace orvane::gps
