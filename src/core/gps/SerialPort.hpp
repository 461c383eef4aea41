#pragma once

// The serial device a GPS receiver is read from, on Linux: the port name
// typed by the user names the device, which is opened read-only, taken
// exclusively and put in raw mode, and given back as it was found.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>
#include <termios.h>

namespace orvane::gps {

/// Where a port name leads.
struct PortAddress {
    std::string devicePath;
    std::optional<std::uint32_t> baud; // line speed to set; none keeps the device's
    bool operator==(const PortAddress&) const = default;
};

/// A name without '/' names a device under /dev/ ("ttyUSB0" is
/// /dev/ttyUSB0); any other name is a path. A suffix ":BAUD" of digits sets
/// the line speed; other colons belong to the name (as in the
/// /dev/serial/by-path/ names). Nullopt for an empty name or a speed the
/// terminal interface does not offer.
std::optional<PortAddress> ResolvePortName(std::string_view portName);

/// The digits of a ":BAUD" suffix that names no speed the terminal
/// interface offers ("1234" of "ttyUSB0:1234"), so that a message can say
/// what is wrong with the name; empty when the name has no such suffix.
std::string_view UnsupportedBaudRate(std::string_view portName);

/// Who may read a device, for the cure of a permission error.
struct DeviceAccess {
    std::string group;         // the group that owns the device (its number when it has no name)
    bool groupMayRead = false; // the device's mode lets that group read it
    bool operator==(const DeviceAccess&) const = default;
};

/// The text of a port that cannot be opened: ErrorConnectingTo with the
/// system's text for `error` and what usually cures it: for a permission
/// error, membership of the group that owns the device when that group may
/// read it (none is named for the group root), else access from the
/// administrator; for a busy device, gpsd. No reason for `error` 0.
std::string OpenFailureText(std::string_view portName, std::string_view devicePath, int error,
                            const std::optional<DeviceAccess>& access);

/// An open device. A terminal device is set to raw 8-bit input (one byte
/// suffices for a read, modem lines ignored) and taken exclusively (no
/// further opens) while open; its speed stays as found unless the name asks
/// for one. Closing restores the settings and the exclusivity as found.
/// Other files (a recorded log, a pipe) are read as they are.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort() { Close(); }
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    /// Opens the device a port name leads to, non-blocking; false when the
    /// name does not resolve, the device cannot be opened or set up.
    bool Open(std::string_view portName);
    /// After a failed Open: the message for the user (OpenFailureText, with
    /// the owning group read from the device for a permission error).
    std::string FailureText(std::string_view portName) const;
    void Close() noexcept;

    /// The file descriptor to wait on, -1 when closed.
    int Handle() const noexcept { return m_fd; }
    /// read(2) on the device.
    ssize_t Read(std::span<char> into) noexcept;

private:
    int m_fd = -1;
    int m_error = 0;                 // errno of the last failed Open; 0 when the name did not resolve
    std::string m_devicePath;        // of the last Open
    std::optional<termios> m_saved;  // the settings found, for a terminal
    bool m_releaseExclusive = false; // we took the device exclusively
};

} // namespace orvane::gps
