/*
 * Reads the proxy variables through a lookup function and decides, for each request address,
 * whether a configured proxy, an environment proxy or a direct connection applies. ChooseProxy
 * splits the URL into scheme and lower-case host, picks the scheme's variable with all_proxy as
 * fallback, and checks the no_proxy list, testing each entry with EntryCovers. Only FromProcess
 * reads the real environment; everything else works on the values passed in.
 */
#include "util/ProxyEnvironment.hpp"

#include "util/TextCodec.hpp"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace orvane {

namespace {

ProxyVariable Variable(const std::function<const char*(const char*)>& lookup, const char* lowerName,
                       const char* upperName)
{
    // An empty lower-case value counts as unset, so the upper-case one is tried next; if neither
    // has a value, the result has an empty name.
    for (const char* name : {lowerName, upperName}) {
        // A null lookup leaves every variable unset.
        const char* value = lookup ? lookup(name) : nullptr;
        if (value != nullptr && *value != '\0') return ProxyVariable{name, value};
    }
    return {};
}

/// The four bytes of a dotted IPv4 address, nullopt for anything else.
std::optional<std::uint32_t> Ipv4(std::string_view text)
{
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
        unsigned value = 256;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc{} || end == text.data() || value > 255) return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        address = (address << 8) | value;
    }
    if (!text.empty()) return std::nullopt;
    return address;
}

/// An entry without a ":port" suffix; IPv6 addresses keep their colons.
std::string_view WithoutPort(std::string_view entry)
{
    // "[::1]:8080" yields "::1"; without a closing bracket, only the '[' is dropped.
    if (entry.starts_with('[')) {
        const auto close = entry.find(']');
        return close == std::string_view::npos ? entry.substr(1) : entry.substr(1, close - 1);
    }
    const auto colon = entry.find(':');
    // A single colon is taken as a port separator; more colons mean an unbracketed IPv6 address,
    // which is kept whole.
    if (colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos)
        return entry.substr(0, colon);
    return entry;
}

bool EntryCovers(std::string_view entry, std::string_view host)
{
    if (entry == "*") return true;
    // A range entry matches only when both its network and the host are IPv4 and the prefix length
    // is 0 to 32, so a host name never matches a range.
    if (const auto slash = entry.find('/'); slash != std::string_view::npos) {
        const auto network = Ipv4(entry.substr(0, slash));
        const auto address = Ipv4(host);
        unsigned bits = 33;
        const std::string_view length = entry.substr(slash + 1);
        const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), bits);
        if (!network || !address || ec != std::errc{} || end != length.data() + length.size() || bits > 32)
            return false;
        // A prefix of 0 gives mask 0 and matches every IPv4 address; it is handled apart because
        // shifting a 32-bit value by 32 is undefined. "/8" gives 0xFF000000.
        const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
        return (*network & mask) == (*address & mask);
    }
    entry = WithoutPort(entry);
    while (entry.starts_with('*')) entry.remove_prefix(1);
    while (entry.starts_with('.')) entry.remove_prefix(1);
    while (entry.ends_with('.')) entry.remove_suffix(1);
    // "*.example.org", ".example.org" and "example.org." all reduce to "example.org"; an entry
    // made only of stars or dots covers nothing.
    if (entry.empty()) return false;
    if (host == entry) return true;
    // Addresses are matched whole (or by range, above), names by domain.
    if (Ipv4(host) || host.find(':') != std::string_view::npos) return false;
    // The match must fall on a label boundary: "example.org" covers "tiles.example.org" but not
    // "myexample.org".
    return host.size() > entry.size() && host.ends_with(entry) && host[host.size() - entry.size() - 1] == '.';
}

} // namespace

ProxyEnvironment ProxyEnvironment::From(const std::function<const char*(const char*)>& lookup)
{
    ProxyEnvironment environment;
    environment.http = Variable(lookup, "http_proxy", "HTTP_PROXY");
    environment.https = Variable(lookup, "https_proxy", "HTTPS_PROXY");
    environment.all = Variable(lookup, "all_proxy", "ALL_PROXY");
    environment.noProxy = Variable(lookup, "no_proxy", "NO_PROXY");
    return environment;
}

ProxyEnvironment ProxyEnvironment::FromProcess()
{
    return From([](const char* name) { return std::getenv(name); });
}

UrlParts SplitUrl(std::string_view url)
{
    UrlParts parts;
    parts.scheme = "http";
    if (const auto sep = url.find("://"); sep != std::string_view::npos && url.substr(0, sep).find('/') == url.npos) {
        parts.scheme = AsciiLowerCase(url.substr(0, sep));
        url.remove_prefix(sep + 3);
    }
    std::string_view authority = url.substr(0, url.find_first_of("/?#"));
    // User information is dropped up to the last '@', since a password may itself contain '@'.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        authority = close == std::string_view::npos ? authority.substr(1) : authority.substr(1, close - 1);
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        authority = authority.substr(0, colon);
    }
    while (authority.ends_with('.')) authority.remove_suffix(1);
    parts.host = AsciiLowerCase(authority);
    return parts;
}

bool NoProxyCovers(std::string_view noProxy, std::string_view host)
{
    // Only the list is lowered here; SplitUrl has already lowered the host that callers pass.
    const std::string lowerList = AsciiLowerCase(noProxy);
    std::string_view list = lowerList;
    while (!list.empty()) {
        // Runs of separators produce empty entries, which the check below skips.
        const auto end = list.find_first_of(", \t");
        const std::string_view entry = list.substr(0, end);
        if (!entry.empty() && EntryCovers(entry, host)) return true;
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return false;
}

ProxyChoice ChooseProxy(const HttpProxy& configured, const ProxyEnvironment& environment, std::string_view url)
{
    // A configured server wins outright, and no_proxy does not apply to it.
    if (!configured.server.empty()) return ProxyChoice{configured, "configured"};
    const UrlParts parts = SplitUrl(url);
    // Any scheme other than https, including a missing one, uses the http variable.
    const ProxyVariable* variable = parts.scheme == "https" ? &environment.https : &environment.http;
    if (!variable->Set()) variable = &environment.all;
    if (!variable->Set()) return {};
    // no_proxy is consulted only when an environment proxy would otherwise be used.
    if (environment.noProxy.Set() && NoProxyCovers(environment.noProxy.value, parts.host)) return {};
    ProxyChoice choice;
    // Only the server is set, so a port or credentials must be part of the variable's value, which
    // HttpProxy accepts as a proxy URL.
    choice.proxy.server = variable->value;
    choice.source = variable->name;
    return choice;
}

} // namespace orvane
