#pragma once

// The GPS tab's port field: a device path (or a name under /dev/), with an
// optional ":BAUD" suffix, read as the command line reads its DEVICE.

#include <optional>
#include <string>
#include <string_view>

namespace orvane::gps {

/// The port name the field holds: its text without surrounding blanks.
std::string PortNameOfField(std::string_view fieldText);

/// What is wrong with a port name before a receiver tries it: a ":BAUD"
/// suffix no serial line offers gives GpsBaudRateUnsupported's text. Any
/// other name is tried, and one that cannot be opened reports
/// ErrorConnectingTo through the receiver.
std::optional<std::string> PortNameProblem(std::string_view portName);

} // namespace orvane::gps
