#pragma once

// The GPS tab's port field: a device path (or a name under /dev/), with an
// optional ":BAUD" suffix, or gpsd ("gpsd", "gpsd://HOST[:PORT]"), read as
// the command line reads its DEVICE.

#include <optional>
#include <string>
#include <string_view>

namespace orvane::gps {

/// The port name the field holds: its text without surrounding blanks.
std::string PortNameOfField(std::string_view fieldText);

/// What is wrong with a port name before a receiver tries it: a ":BAUD"
/// suffix no serial line offers gives GpsBaudRateUnsupported's text, a gpsd
/// name with a port that is not a TCP port GpsdPortInvalid's. Any other
/// name is tried, and one that cannot be opened reports ErrorConnectingTo
/// (with the system's reason) through the receiver.
std::optional<std::string> PortNameProblem(std::string_view portName);

} // namespace orvane::gps
