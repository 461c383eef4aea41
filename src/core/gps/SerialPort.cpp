/*
 * Opens a serial device or a plain file as the receiver's byte source and explains why an open
 * failed. ResolvePortName splits an optional ":BAUD" suffix off the name and puts "/dev/" before a
 * name without a slash. Open then opens the result read-only; for a terminal it also takes
 * exclusive use, saves the settings and switches to raw mode, and Close undoes these steps in
 * reverse order. A failed Open leaves its errno in m_error, which FailureText turns into the
 * message, adding a cure from the device's group and mode when access was denied.
 */
#include "gps/SerialPort.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "util/FileIo.hpp"
#include "util/Messages.hpp"

#include <cerrno>

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::gps {

namespace {

struct BaudSpeed {
    std::uint32_t baud;
    speed_t speed;
};

// Baud rates the terminal interface offers, each paired with its termios speed constant; a ":BAUD"
// suffix is accepted only when its number is in this table.
constexpr std::array kSpeeds = {
    BaudSpeed{50, B50},           BaudSpeed{75, B75},           BaudSpeed{110, B110},
    BaudSpeed{134, B134},         BaudSpeed{150, B150},         BaudSpeed{200, B200},
    BaudSpeed{300, B300},         BaudSpeed{600, B600},         BaudSpeed{1200, B1200},
    BaudSpeed{1800, B1800},       BaudSpeed{2400, B2400},       BaudSpeed{4800, B4800},
    BaudSpeed{9600, B9600},       BaudSpeed{19200, B19200},     BaudSpeed{38400, B38400},
    BaudSpeed{57600, B57600},     BaudSpeed{115200, B115200},   BaudSpeed{230400, B230400},
    BaudSpeed{460800, B460800},   BaudSpeed{500000, B500000},   BaudSpeed{576000, B576000},
    BaudSpeed{921600, B921600},   BaudSpeed{1000000, B1000000}, BaudSpeed{1152000, B1152000},
    BaudSpeed{1500000, B1500000}, BaudSpeed{2000000, B2000000}, BaudSpeed{2500000, B2500000},
    BaudSpeed{3000000, B3000000}, BaudSpeed{3500000, B3500000}, BaudSpeed{4000000, B4000000},
};

std::optional<speed_t> SpeedOf(std::uint32_t baud)
{
    const auto* it =
        std::find_if(kSpeeds.begin(), kSpeeds.end(), [baud](const BaudSpeed& s) { return s.baud == baud; });
    if (it == kSpeeds.end()) return std::nullopt;
    return it->speed;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// The digits after the last colon, when there are some and nothing else.
std::optional<std::string_view> BaudSuffix(std::string_view portName)
{
    // The last colon counts, so "ttyUSB0:9600" gives "9600"; an empty or non-digit tail means
    // there is no suffix, and the colon stays part of the path.
    const auto colon = portName.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == portName.size()) return std::nullopt;
    const auto digits = portName.substr(colon + 1);
    if (!std::all_of(digits.begin(), digits.end(), IsDigit)) return std::nullopt;
    return digits;
}

/// The baud rate the digits name, when the terminal interface offers it.
std::optional<std::uint32_t> OfferedBaud(std::string_view digits)
{
    std::uint32_t baud = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), baud);
    // Numbers too large for uint32 fail from_chars; any other number missing from kSpeeds is
    // refused too, so "9601" is unsupported.
    if (ec != std::errc{} || end != digits.data() + digits.size() || !SpeedOf(baud)) return std::nullopt;
    return baud;
}

} // namespace

std::string_view UnsupportedBaudRate(std::string_view portName)
{
    const auto digits = BaudSuffix(portName);
    // Only a suffix that exists but is not offered is returned, which PortNameProblem reports.
    return digits && !OfferedBaud(*digits) ? *digits : std::string_view();
}

std::optional<PortAddress> ResolvePortName(std::string_view portName)
{
    PortAddress address;
    if (const auto digits = BaudSuffix(portName)) {
        address.baud = OfferedBaud(*digits);
        // An unsupported suffix makes the whole name unusable; the device is not opened at its
        // current speed.
        if (!address.baud) return std::nullopt;
        portName.remove_suffix(digits->size() + 1);
    }
    if (portName.empty()) return std::nullopt;
    // Example: "ttyUSB0" opens "/dev/ttyUSB0", while "./log.nmea" is used as given.
    if (portName.find('/') == std::string_view::npos) address.devicePath = "/dev/";
    address.devicePath += portName;
    return address;
}

std::string OpenFailureText(std::string_view portName, std::string_view devicePath, int error,
                            const std::optional<DeviceAccess>& access)
{
    // Error 0 means Open refused the name before opening anything (an empty name or an unsupported
    // baud), so no system reason is added.
    if (error == 0) return msg::ErrorConnectingTo(portName);
    std::string cure;
    if ((error == EACCES || error == EPERM) && access) {
        // Advises joining the group only when that group may read the device and is not root;
        // otherwise it asks for access in general.
        cure = access->groupMayRead && access->group != "root" ? msg::GpsJoinDeviceGroup(devicePath, access->group)
                                                               : msg::GpsAskForDeviceAccess(devicePath);
    } else if (error == EBUSY) {
        cure = msg::GpsDeviceBusy(devicePath);
    }
    return msg::ErrorConnectingTo(portName, SystemErrorText(error), cure);
}

std::string SerialPort::FailureText(std::string_view portName) const
{
    std::optional<DeviceAccess> access;
    struct stat info {};
    // The group is looked up only for permission errors, and only when the device can still be
    // stat'ed; otherwise no cure is offered.
    if ((m_error == EACCES || m_error == EPERM) && ::stat(m_devicePath.c_str(), &info) == 0) {
        // The numeric gid remains the group name when getgrgid_r finds no entry.
        access = DeviceAccess{std::to_string(info.st_gid), (info.st_mode & S_IRGRP) != 0};
        std::array<char, 4096> buffer{};
        group entry{};
        group* found = nullptr;
        if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
            access->group = found->gr_name;
    }
    return OpenFailureText(portName, m_devicePath, m_error, access);
}

bool SerialPort::Open(std::string_view portName)
{
    // Any earlier device is restored and closed first; m_devicePath stays set after a failure, so
    // FailureText can name it.
    Close();
    m_error = 0;
    m_devicePath.clear();
    const auto address = ResolvePortName(portName);
    if (!address) return false;
    m_devicePath = address->devicePath;
    const auto fail = [this](int error) {
        m_error = error;
        Close();
        return false;
    };
    // O_NONBLOCK makes open and later reads return at once instead of waiting; O_NOCTTY keeps the
    // device from becoming the process's controlling terminal.
    m_fd = ::open(address->devicePath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) return fail(errno);
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) return fail(errno);
    // A directory opens read-only without error, so it is refused here.
    if (S_ISDIR(info.st_mode)) return fail(EISDIR);
    termios found{};
    if (::tcgetattr(m_fd, &found) != 0) {
        // Not a terminal: a recorded log or a pipe is read as it is, unless
        // a speed was asked for.
        if (address->baud) return fail(ENOTTY);
        return true;
    }
    int exclusive = 0;
    // If the exclusive state cannot be queried, it is treated as not set.
    if (::ioctl(m_fd, TIOCGEXCL, &exclusive) != 0) exclusive = 0;
    // While exclusive mode is set, further opens of the terminal by unprivileged processes fail
    // with EBUSY.
    if (exclusive == 0 && ::ioctl(m_fd, TIOCEXCL) != 0) return fail(errno);
    // Close releases exclusive mode only when it was taken here; a mode already set is left as
    // found.
    m_releaseExclusive = exclusive == 0;
    m_saved = found;
    termios raw = found;
    ::cfmakeraw(&raw);
    // CLOCAL ignores the modem control lines and CREAD enables receiving; VMIN 1 with VTIME 0
    // makes a blocking read return as soon as one byte is there.
    raw.c_cflag |= CLOCAL | CREAD;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (address->baud) {
        // The dereference holds because ResolvePortName accepts a baud only when SpeedOf knows it.
        const speed_t speed = *SpeedOf(*address->baud);
        ::cfsetispeed(&raw, speed);
        ::cfsetospeed(&raw, speed);
    }
    if (::tcsetattr(m_fd, TCSANOW, &raw) != 0) return fail(errno); // Close gives back what was found
    return true;
}

void SerialPort::Close() noexcept
{
    if (m_fd < 0) return;
    // The saved settings are restored before exclusive mode is released and the descriptor closed.
    if (m_saved) {
        ::tcsetattr(m_fd, TCSANOW, &*m_saved);
        m_saved.reset();
    }
    if (std::exchange(m_releaseExclusive, false)) ::ioctl(m_fd, TIOCNXCL);
    ::close(std::exchange(m_fd, -1));
}

ssize_t SerialPort::Read(std::span<char> into) noexcept
{
    // Returns read's result unchanged: a byte count, 0 at the end of data, or -1 with errno, which
    // is EAGAIN when nothing is waiting on the non-blocking descriptor.
    return ::read(m_fd, into.data(), into.size());
}

} // namespace orvane::gps
