#pragma once

// Texts of the GPS receiver.

#include <string>
#include <string_view>

namespace orvane::msg {

/// Caption of the message box that shows ErrorConnectingTo.
inline constexpr std::string_view kGpsErrorCaption = "Error";

/// The port could not be opened; `portName` as the user typed it.
inline std::string ErrorConnectingTo(std::string_view portName)
{
    return "Error connecting to " + std::string(portName);
}

/// The same with the system's reason ("Permission denied") and, on lines of
/// its own, what usually cures it (may be empty).
inline std::string ErrorConnectingTo(std::string_view portName, std::string_view reason, std::string_view cure)
{
    std::string text = ErrorConnectingTo(portName);
    if (!reason.empty()) text += ": " + std::string(reason);
    if (!cure.empty()) text += "\n" + std::string(cure);
    return text;
}

/// The cure of a device the user may not read whose group may: membership.
inline std::string GpsJoinDeviceGroup(std::string_view device, std::string_view group)
{
    return "Members of the group \"" + std::string(group) + "\" may read " + std::string(device) +
           ": add yourself with \"sudo usermod -aG " + std::string(group) + " $USER\", then log out and in again.";
}

/// The cure of a device no group of users may read.
inline std::string GpsAskForDeviceAccess(std::string_view device)
{
    return "Only its owner may read " + std::string(device) + ": ask your administrator for access to it.";
}

/// The cure of a device another program holds (often gpsd).
inline std::string GpsDeviceBusy(std::string_view device)
{
    return "Another program holds " + std::string(device) +
           "; if that is gpsd, enter \"gpsd\" as the port to read the receiver through it.";
}

/// The cure of a gpsd that does not answer.
inline constexpr std::string_view kGpsdNotListening =
    "Is gpsd running and listening there? (\"systemctl status gpsd\"; a gpsd on another host needs its -G option)";

/// A gpsd:// port name whose port is not a TCP port.
inline std::string GpsdPortInvalid(std::string_view portName, std::string_view port)
{
    return "Error connecting to " + std::string(portName) + ": " + std::string(port) +
           " is not a TCP port (1 to 65535)";
}

// ---- command line -----------------------------------------------------------
/// Why a device ended when it read nothing more (a terminal hung up, a
/// pipe's writer gone, the end of a recorded file); read errors give the
/// system's text instead.
inline constexpr std::string_view kGpsEndOfData = "end of data";

inline constexpr std::string_view kGpsCannotCreatePipe = "orvane gps: cannot create a pipe";

/// A ":BAUD" suffix that names no speed a serial line can be set to.
inline std::string GpsBaudRateUnsupported(std::string_view portName, std::string_view baud)
{
    return "Error connecting to " + std::string(portName) + ": " + std::string(baud) +
           " is not a baud rate a serial line can be set to (for example 4800, 9600, 38400 or 115200)";
}

/// The device closed while `orvane gps` was reading it; `cause` may be empty.
inline std::string GpsDeviceClosed(std::string_view portName, std::string_view cause)
{
    std::string text = "The GPS device " + std::string(portName) + " closed";
    if (!cause.empty()) text += ": " + std::string(cause);
    return text;
}

} // namespace orvane::msg
