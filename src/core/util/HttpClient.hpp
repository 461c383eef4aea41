#pragma once

// A small HTTP GET client behind an interface of our own, so that callers
// (tile downloads, the update check, the position service) can be tested
// with a fake and run with libcurl in production.
//
// Life of one request: the caller fills an HttpRequest (URL, the exact
// headers, a proxy snapshot, time-outs, a body limit and a cancel flag) and
// calls Get, which blocks until the whole body has arrived or the transfer
// failed: a network failure, a time-out, a body above the limit, or the
// cancel flag set by another thread. Get never throws for these: they come
// back as values in HttpResponse.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

/// The browser User-Agent the tile downloads and the update check send (the
/// one the maker's servers have always seen).
inline constexpr std::string_view kBrowserUserAgent =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; ru; rv:1.8.1.2) Gecko/20070219 Firefox/2.0.0.2";

/// One request header, sent as "name: value".
struct HttpHeader {
    std::string name;
    std::string value;
};

/// Proxy values as one snapshot; an empty server means a direct connection
/// (proxy variables of the environment are not consulted either: callers
/// that honour them resolve them first, see util/ProxyEnvironment.hpp).
/// The server may be a host name or a proxy URL ("http://user:pw@host:3128");
/// a port or user named in it is used unless the fields below set others.
struct HttpProxy {
    std::string server;
    std::int32_t port = 0; // 0 or less: the client's default proxy port
    std::string user;      // empty: no proxy authentication
    std::string password;
};

struct HttpRequest {
    std::string url;
    /// Sent exactly as given and in this order. Apart from Host (and the
    /// Cookie and Proxy-Authorization headers the client manages) nothing
    /// else goes out: no default Accept, User-Agent or Accept-Encoding.
    std::vector<HttpHeader> headers;
    HttpProxy proxy;
    std::chrono::milliseconds connectTimeout{15000};
    /// Limit for the whole transfer, connection included.
    std::chrono::milliseconds totalTimeout{60000};
    /// Largest body accepted; 0: no limit. A Content-Length above it is
    /// refused before the body is read, and a body that grows past it stops
    /// the transfer; the response then fails with msg::ResponseTooLarge and
    /// its body holds at most this many bytes.
    std::size_t maxBodyBytes = 0;
    /// When not null, checked before the transfer and while it runs (about
    /// once a second while the server is silent, more often while data
    /// flows): once it reads true the transfer ends, failed with
    /// msg::kTransferCancelled. It must outlive the call.
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpResponse {
    /// Status of the final response (after redirects); 0 when none came.
    int status = 0;
    /// Its status line without the line end, e.g. "HTTP/1.1 404 Not Found".
    std::string statusLine;
    std::string body;
    /// The client's text for a failure below HTTP (no connection, time-out,
    /// broken transfer, a body above the limit, a cancelled transfer); empty
    /// when the transfer completed.
    std::string errorText;
    /// Its header lines in the order received (those of redirects and of
    /// interim 1xx answers are not kept).
    std::vector<HttpHeader> headers = {};

    /// The transfer completed with a 2xx status.
    bool Succeeded() const { return errorText.empty() && status >= 200 && status < 300; }
    /// Why it did not succeed: the transport failure text, else the status
    /// line. Empty for a success.
    std::string FailureText() const;
    /// Value of the first header of that name (any case); empty when absent.
    std::string Header(std::string_view name) const;
};

/// Blocking HTTP GET. One object serves one thread at a time; objects are
/// independent, so each thread may own its own. Redirects are followed.
/// The cookies a server sets are kept by the object and sent back with its
/// later requests.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual HttpResponse Get(const HttpRequest& request) = 0;
};

using HttpClientFactory = std::function<std::unique_ptr<HttpClient>()>;

/// The libcurl implementation. Safe to call from any thread.
std::unique_ptr<HttpClient> MakeCurlHttpClient();

/// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"), whatever the locale.
std::string FormatHttpDate(std::chrono::system_clock::time_point time);

/// `text` with every byte except A-Z a-z 0-9 - . _ ~ written as %XX
/// (upper-case hex), for a query value.
std::string PercentEncode(std::string_view text);

} // namespace orvane
