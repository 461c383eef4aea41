/*
 * Turns the GPS tab's field text into a port name and checks that name before a receiver starts.
 * gpsd names go to the gpsd port check; all other names go to the serial baud check.
 */
#include "gps/PortField.hpp"

#include "gps/GpsdConnection.hpp"
#include "gps/SerialPort.hpp"
#include "util/Messages.hpp"

namespace orvane::gps {

std::string PortNameOfField(std::string_view fieldText)
{
    constexpr std::string_view kBlanks = " \t\r\n";
    const auto first = fieldText.find_first_not_of(kBlanks);
    // A field of blanks only gives an empty name.
    if (first == std::string_view::npos) return {};
    const auto last = fieldText.find_last_not_of(kBlanks);
    return std::string(fieldText.substr(first, last - first + 1));
}

std::optional<std::string> PortNameProblem(std::string_view portName)
{
    if (NamesGpsd(portName)) {
        if (const auto port = InvalidGpsdPort(portName); !port.empty()) return msg::GpsdPortInvalid(portName, port);
        return std::nullopt;
    }
    if (const auto baud = UnsupportedBaudRate(portName); !baud.empty())
        return msg::GpsBaudRateUnsupported(portName, baud);
    return std::nullopt;
}

} // namespace orvane::gps
