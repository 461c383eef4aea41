#pragma once

// The proxy a request goes through, as Unix programs choose it: a proxy the
// user configured (the window's settings, the command line's --proxy) wins;
// otherwise the environment's http_proxy / https_proxy (or their upper-case
// forms, or all_proxy) for the address's scheme, unless no_proxy covers the
// address's host; otherwise a direct connection.
//
// Everything here except ProxyEnvironment::FromProcess is a function over
// values; the caller takes one snapshot of the environment and resolves
// each request's address against it.

#include "util/HttpClient.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace orvane {

/// One proxy variable as found: its name ("https_proxy", "HTTPS_PROXY") and
/// value. An unset or empty variable has an empty name.
struct ProxyVariable {
    std::string name;
    std::string value;
    bool Set() const { return !name.empty(); }
};

/// The proxy variables of an environment. The lower-case form of a variable
/// is read before the upper-case one.
struct ProxyEnvironment {
    ProxyVariable http;    // http_proxy, HTTP_PROXY: for http:// addresses
    ProxyVariable https;   // https_proxy, HTTPS_PROXY: for https:// addresses
    ProxyVariable all;     // all_proxy, ALL_PROXY: for either, when the above is unset
    ProxyVariable noProxy; // no_proxy, NO_PROXY: hosts reached directly

    /// Reads the variables through `lookup` (nullptr or "" for an unset one).
    static ProxyEnvironment From(const std::function<const char*(const char* name)>& lookup);
    /// The running process's variables.
    static ProxyEnvironment FromProcess();
};

/// The parts of an address that the proxy rules look at.
struct UrlParts {
    std::string scheme; // lower case, without "://"; "http" when the address has none
    std::string host;   // lower case, without brackets, user or port
};
UrlParts SplitUrl(std::string_view url);

/// Whether a no_proxy list covers `host`: entries are separated by commas or
/// blanks; "*" covers every host; a name covers itself and every name below
/// it ("example.org" and ".example.org" both cover "tiles.example.org"); an
/// address covers itself, and "10.0.0.0/8" every IPv4 address in that range.
/// A ":port" after an entry is ignored. Case does not matter.
bool NoProxyCovers(std::string_view noProxy, std::string_view host);

/// The chosen proxy and where it came from.
struct ProxyChoice {
    HttpProxy proxy;    // empty server: a direct connection
    std::string source; // "configured", the environment variable's name, or empty for a direct one
};

/// The proxy a request to `url` goes through (see the top of this file).
ProxyChoice ChooseProxy(const HttpProxy& configured, const ProxyEnvironment& environment, std::string_view url);

} // namespace orvane
