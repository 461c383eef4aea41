#include "gps/PortField.hpp"

#include "gps/GpsdConnection.hpp"
#include "gps/SerialPort.hpp"
#include "support/CaseName.hpp"

#include <gtest/gtest.h>

namespace orvane::gps {
namespace {

struct PortFieldCase {
    const char* name;
    std::string_view field;
    std::string portName;
    std::optional<std::string> problem;
};

const PortFieldCase kCases[] = {
    {"DevicePath", "/dev/ttyUSB0", "/dev/ttyUSB0", std::nullopt},
    {"NameUnderDev", "ttyACM0", "ttyACM0", std::nullopt},
    {"PathWithBaud", "/dev/ttyUSB0:4800", "/dev/ttyUSB0:4800", std::nullopt},
    {"BlanksAroundAreDropped", "  /dev/ttyS1:9600 \t", "/dev/ttyS1:9600", std::nullopt},
    {"ColonsInsideAByPathName", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0",
     "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", std::nullopt},
    {"BaudNoLineOffers", "/dev/ttyUSB0:1234", "/dev/ttyUSB0:1234",
     "Error connecting to /dev/ttyUSB0:1234: 1234 is not a baud rate a serial line can be set to (for example "
     "4800, 9600, 38400 or 115200)"},
    {"EmptyField", "   ", "", std::nullopt},
    {"Gpsd", " gpsd ", "gpsd", std::nullopt},
    {"GpsdWithHostAndPort", "gpsd://10.0.0.5:2948", "gpsd://10.0.0.5:2948", std::nullopt},
    {"GpsdPortOutOfRange", "gpsd://10.0.0.5:99999", "gpsd://10.0.0.5:99999",
     "Error connecting to gpsd://10.0.0.5:99999: 99999 is not a TCP port (1 to 65535)"},
    {"GpsdPortNotANumber", "gpsd://host:port", "gpsd://host:port",
     "Error connecting to gpsd://host:port: port is not a TCP port (1 to 65535)"},
};

class PortFieldTest : public ::testing::TestWithParam<PortFieldCase> {};

TEST_P(PortFieldTest, ReadsTheFieldAsTheCommandLineReadsItsDevice)
{
    const PortFieldCase& c = GetParam();
    const std::string portName = PortNameOfField(c.field);
    EXPECT_EQ(portName, c.portName);
    EXPECT_EQ(PortNameProblem(portName), c.problem);
    // A name without a problem resolves as the receiver will resolve it
    // (the empty one is left to the receiver's "Error connecting to").
    if (!c.problem && !portName.empty()) {
        EXPECT_TRUE(NamesGpsd(portName) ? ParseGpsdAddress(portName).has_value()
                                        : ResolvePortName(portName).has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PortFieldTest, ::testing::ValuesIn(kCases), orvane::test::CaseName{});

} // namespace
} // namespace orvane::gps
