#pragma once

// gpsd as a GPS receiver: the port name "gpsd" or "gpsd://HOST[:PORT]" names
// a gpsd, which owns the receiver's device and shares it among programs. The
// receiver connects to it, asks for the device's NMEA sentences with
//   ?WATCH={"enable":true,"nmea":true}
// and reads them as it reads a serial device; gpsd's own answers (JSON
// lines) carry no NMEA checksum and are dropped by the sentence handler.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::gps {

inline constexpr std::string_view kDefaultGpsdHost = "127.0.0.1";
inline constexpr std::uint16_t kDefaultGpsdPort = 2947;

/// The command that makes gpsd send the NMEA sentences of its devices.
inline constexpr std::string_view kGpsdWatchCommand = "?WATCH={\"enable\":true,\"nmea\":true}\n";

struct GpsdAddress {
    std::string host; // a name or an address (IPv6 without brackets)
    std::uint16_t port = kDefaultGpsdPort;
    bool operator==(const GpsdAddress&) const = default;
};

/// Whether a port name names gpsd: "gpsd", or anything starting "gpsd://"
/// (any case).
bool NamesGpsd(std::string_view portName);

/// Where a gpsd port name leads: "gpsd" and "gpsd://" are 127.0.0.1:2947;
/// "gpsd://HOST", "gpsd://HOST:PORT", "gpsd://[IPV6]:PORT" (a path after the
/// host is ignored). Nullopt for a name that does not name gpsd or whose port
/// is not 1 to 65535.
std::optional<GpsdAddress> ParseGpsdAddress(std::string_view portName);

/// The text after the last colon of a gpsd name's host part when it is not
/// a TCP port ("99999" of "gpsd://host:99999"); empty otherwise.
std::string_view InvalidGpsdPort(std::string_view portName);

/// A connection to gpsd that has been asked for NMEA sentences.
class GpsdConnection {
public:
    GpsdConnection() = default;
    ~GpsdConnection() { Close(); }
    GpsdConnection(const GpsdConnection&) = delete;
    GpsdConnection& operator=(const GpsdConnection&) = delete;

    /// Connects (trying each address the host resolves to) and sends the
    /// watch command. Waiting ends early when `wakeFd` becomes readable (a
    /// stop request). False on failure, with Error() telling why (errno;
    /// ECANCELED when woken).
    bool Open(const GpsdAddress& address, int wakeFd);
    void Close() noexcept;

    int Handle() const noexcept { return m_fd; }
    int Error() const noexcept { return m_error; }
    /// Text of a host name that did not resolve (getaddrinfo's), else empty.
    const std::string& ResolveError() const noexcept { return m_resolveError; }

private:
    int m_fd = -1;
    int m_error = 0;
    std::string m_resolveError;
};

} // namespace orvane::gps
