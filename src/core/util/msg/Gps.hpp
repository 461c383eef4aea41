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
