/*
 * Turns a gpsd port name into a host and TCP port, then opens a socket to that gpsd and sends it
 * the watch command. NamesGpsd decides whether a name is a gpsd name at all. HostAndPort cuts the
 * text after the scheme into host and port text, and both ParseGpsdAddress and InvalidGpsdPort
 * build on it, so they agree on what counts as a bad port. Open resolves the host, tries each
 * resolved address with a non-blocking connect, then sends the command. Each of its waits goes
 * through WaitFor, so a readable wake descriptor ends the wait with ECANCELED, and Error and
 * ResolveError keep the reason of the last failure until the next Open.
 */
#include "gps/GpsdConnection.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <utility>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane::gps {

namespace {

constexpr std::string_view kScheme = "gpsd://";
/// Longest wait for a connection to be accepted.
constexpr int kConnectTimeoutMs = 10000;

// Only the text is folded to lower case, so the prefix must be written in lower case, as both
// callers do.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

/// Host and port text of a gpsd name (port empty when not given).
std::pair<std::string_view, std::string_view> HostAndPort(std::string_view portName)
{
    std::string_view rest = portName.size() > kScheme.size() ? portName.substr(kScheme.size()) : std::string_view{};
    rest = rest.substr(0, rest.find('/'));
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        // With no closing bracket, the text after '[' is the host and no port is read.
        if (close == std::string_view::npos) return {rest.substr(1), {}};
        const std::string_view after = rest.substr(close + 1);
        // Example: "[::1]:2948" gives host "::1" and port "2948"; text after ']' that does not
        // start with ':' is ignored.
        return {rest.substr(1, close - 1), after.starts_with(':') ? after.substr(1) : std::string_view{}};
    }
    const auto colon = rest.find(':');
    // A second colon means a bare IPv6 address: the whole text is the host and the default port
    // applies, so "::1" is not split.
    if (colon == std::string_view::npos || rest.find(':', colon + 1) != std::string_view::npos) return {rest, {}};
    return {rest.substr(0, colon), rest.substr(colon + 1)};
}

std::optional<std::uint16_t> TcpPort(std::string_view text)
{
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars must consume the whole text, so "29x" and "-1" are refused, as are 0, values
    // above 65535 and values too large for unsigned.
    if (ec != std::errc{} || end != text.data() + text.size() || value < 1 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

/// Waits until `fd` has `events` or `wakeFd` is readable: 0 when ready, else
/// the errno to fail with.
int WaitFor(int fd, short events, int wakeFd, int timeoutMs)
{
    // The wake descriptor is checked before the socket's own events, so a stop request wins even
    // when the socket became ready in the same poll.
    std::array<pollfd, 2> waits{pollfd{fd, events, 0}, pollfd{wakeFd, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(waits.data(), waits.size(), timeoutMs);
        // A signal that interrupts poll restarts the wait with the full timeout.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ETIMEDOUT;
        if (waits[1].revents != 0) return ECANCELED;
        return 0;
    }
}

} // namespace

bool NamesGpsd(std::string_view portName)
{
    return (portName.size() == 4 && StartsWithNoCase(portName, "gpsd")) || StartsWithNoCase(portName, kScheme);
}

std::optional<GpsdAddress> ParseGpsdAddress(std::string_view portName)
{
    if (!NamesGpsd(portName)) return std::nullopt;
    const auto [host, port] = HostAndPort(portName);
    GpsdAddress address;
    address.host = host.empty() ? std::string(kDefaultGpsdHost) : std::string(host);
    if (!port.empty()) {
        const auto number = TcpPort(port);
        if (!number) return std::nullopt;
        address.port = *number;
    }
    return address;
}

std::string_view InvalidGpsdPort(std::string_view portName)
{
    if (!NamesGpsd(portName)) return {};
    const std::string_view port = HostAndPort(portName).second;
    // Uses the same split as ParseGpsdAddress, so for a gpsd name an empty result means that name
    // parses.
    return !port.empty() && !TcpPort(port) ? port : std::string_view{};
}

bool GpsdConnection::Open(const GpsdAddress& address, int wakeFd)
{
    // Closes any earlier socket and clears both error fields, so Error and ResolveError describe
    // only this attempt.
    Close();
    m_error = 0;
    m_resolveError.clear();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as its decimal text, so no service-name lookup happens.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address.port);
    if (const int rc = ::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        // A resolver failure other than EAI_SYSTEM sets no errno; it is reported as EHOSTUNREACH,
        // and getaddrinfo's own text is kept in ResolveError.
        m_error = rc == EAI_SYSTEM ? errno : EHOSTUNREACH;
        m_resolveError = ::gai_strerror(rc);
        return false;
    }
    // Stops at the first address that connects; each failed address overwrites m_error, so when
    // all fail, the last one's reason is reported.
    for (const addrinfo* ai = found; ai != nullptr && m_fd < 0; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            m_error = errno;
            continue;
        }
        int error = 0;
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            // EINPROGRESS is the usual answer of a non-blocking connect; once the socket is
            // writable, SO_ERROR tells whether the connect actually succeeded.
            error = errno == EINPROGRESS ? WaitFor(fd, POLLOUT, wakeFd, kConnectTimeoutMs) : errno;
            if (error == 0) {
                socklen_t length = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
            }
        }
        if (error != 0) {
            ::close(fd);
            m_error = error;
            // A stop request ends the search instead of trying the remaining addresses.
            if (error == ECANCELED) break;
            continue;
        }
        m_fd = fd;
    }
    ::freeaddrinfo(found);
    if (m_fd < 0) return false;

    std::string_view command = kGpsdWatchCommand;
    while (!command.empty()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; send may accept only part of the
        // command, so the loop sends the rest.
        const ssize_t sent = ::send(m_fd, command.data(), command.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        // A full send buffer on the non-blocking socket gives EAGAIN; the loop waits until the
        // socket is writable, with the same timeout and wake descriptor as the connect.
        if (sent < 0 && errno == EAGAIN) {
            if (const int error = WaitFor(m_fd, POLLOUT, wakeFd, kConnectTimeoutMs); error != 0) {
                m_error = error;
                Close();
                return false;
            }
            continue;
        }
        if (sent < 0) {
            m_error = errno;
            Close();
            return false;
        }
        command.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void GpsdConnection::Close() noexcept
{
    // m_fd is set to -1 before the close, so a second Close does nothing.
    if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
}

} // namespace orvane::gps
