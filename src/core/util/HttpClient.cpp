/*
 * A blocking HTTP GET client on one libcurl easy handle per CurlHttpClient, plus helpers for HTTP
 * dates and percent-encoding. Get fills a Transfer that the body, header and progress callbacks
 * share through curl's user pointers: OnHeader records the status line and headers of the last
 * response in a redirect chain and refuses an oversized Content-Length, OnBody appends up to
 * maxBodyBytes, and OnProgress watches the cancel flag. After curl_easy_perform, Get turns the
 * Transfer's flags or curl's error into errorText and clears every option that points into its
 * stack frame.
 */
#include "util/HttpClient.hpp"

#include "util/Messages.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <stdexcept>

namespace orvane {

namespace {

void GlobalInitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // When curl_global_init fails the lambda throws, and call_once then leaves the flag unset,
        // so the next client construction tries again.
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("curl_global_init failed");
    });
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // ASCII-only lower-casing, independent of the locale, as header names need.
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void Append(Slist& list, const std::string& line)
{
    // curl_slist_append returns the head of the grown list, or null on failure, in which case the
    // old list stays intact and still owned by `list`.
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) throw std::bad_alloc();
    (void)list.release();
    list.reset(grown);
}

/// The header list for curl: the given headers in order, and removal lines
/// for the defaults curl would add on its own.
Slist BuildHeaderList(const std::vector<HttpHeader>& headers)
{
    Slist list;
    bool hasAccept = false;
    for (const auto& h : headers) {
        // "Name;" is curl's way to send a header with an empty value.
        Append(list, h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
        // The comparison ignores case, so a caller's "accept" also suppresses the removal line
        // below.
        if (EqualsNoCase(h.name, "Accept")) hasAccept = true;
    }
    // A header name with a colon and no value tells curl to drop its own default Accept header.
    if (!hasAccept) Append(list, "Accept:");
    return list;
}

// Lives on Get's stack for one perform; OnBody, OnHeader and OnProgress read and set it through
// the pointers Get registers.
struct Transfer {
    HttpResponse* response = nullptr;
    std::size_t maxBodyBytes = 0; // 0: no limit
    const std::atomic<bool>* cancel = nullptr;
    int currentStatus = 0; // status of the response whose headers arrive
    // Set by OnBody or OnHeader when the limit is hit; Get reports it ahead of curl's own error
    // text.
    bool tooLarge = false;
    bool cancelled = false;
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string_view TrimLine(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // Header lines arrive from curl with their trailing CRLF.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string& body = t->response->body;
    // The right side is the room left under the limit. Example: limit 1000, body 900, chunk 200:
    // room 100, so the chunk is refused and the transfer ends.
    if (t->maxBodyBytes != 0 && n > t->maxBodyBytes - std::min(body.size(), t->maxBodyBytes)) {
        // Any count other than n ends the transfer.
        t->tooLarge = true;
        return 0;
    }
    body.append(data, n);
    return n;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    // Every response of a redirect chain starts with its status line; the
    // last one is the one that counts.
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        // Clearing the headers here keeps only those of the last response, the one whose status
        // Get returns.
        t->response->statusLine.assign(line);
        t->response->headers.clear();
        t->currentStatus = 0;
        if (const auto space = line.find(' '); space != std::string_view::npos) {
            // "HTTP/1.1 301 Moved Permanently" gives 301, "HTTP/2 200" gives 200; a line without a
            // space or without digits there leaves the status 0.
            const std::string_view code = line.substr(space + 1, 3);
            std::from_chars(code.data(), code.data() + code.size(), t->currentStatus);
        }
        return n;
    }
    // A body announced above the limit is refused before it is read; the
    // bodies of redirects are never read, so theirs does not count.
    constexpr std::string_view kContentLength = "Content-Length:";
    const bool redirect = t->currentStatus >= 300 && t->currentStatus < 400;
    if (t->maxBodyBytes != 0 && !redirect && StartsWithNoCase(line, kContentLength)) {
        const std::string_view value = TrimLine(line.substr(kContentLength.size()));
        std::uint64_t announced = 0;
        const auto parsed = std::from_chars(value.data(), value.data() + value.size(), announced);
        // A value too large for 64 bits counts as too large; a value that is not a number is
        // ignored here, and OnBody's limit still applies to the body itself.
        const bool overflow = parsed.ec == std::errc::result_out_of_range;
        if (overflow || (parsed.ec == std::errc() && announced > t->maxBodyBytes)) {
            t->tooLarge = true;
            return 0;
        }
    }
    // The blank line ending each header block and lines without a name have no usable colon and
    // are dropped.
    if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0)
        t->response->headers.push_back(
            HttpHeader{std::string(line.substr(0, colon)), std::string(TrimLine(line.substr(colon + 1)))});
    return n;
}

int OnProgress(void* user, curl_off_t /*downloadTotal*/, curl_off_t /*downloaded*/, curl_off_t /*uploadTotal*/,
               curl_off_t /*uploaded*/)
{
    auto* t = static_cast<Transfer*>(user);
    // Runs only when Get switched progress on, which it does only when a cancel flag is given; 0
    // lets the transfer continue.
    if (t->cancel == nullptr || !t->cancel->load()) return 0;
    t->cancelled = true;
    return 1; // ends the transfer with CURLE_ABORTED_BY_CALLBACK
}

class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient()
    {
        // Global initialisation must precede the first easy handle.
        GlobalInitOnce();
        m_curl = curl_easy_init();
        if (m_curl == nullptr) throw std::runtime_error("curl_easy_init failed");
        // Cookies the servers set are kept in memory for the handle's life.
        curl_easy_setopt(m_curl, CURLOPT_COOKIEFILE, "");
    }
    ~CurlHttpClient() override { curl_easy_cleanup(m_curl); }
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    HttpResponse Get(const HttpRequest& request) override
    {
        HttpResponse response;
        // A cancel already set skips the network entirely; the status stays 0.
        if (request.cancel != nullptr && request.cancel->load()) {
            response.errorText = std::string(msg::kTransferCancelled);
            return response;
        }
        Transfer transfer;
        transfer.response = &response;
        transfer.maxBodyBytes = request.maxBodyBytes;
        transfer.cancel = request.cancel;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        const Slist headers = BuildHeaderList(request.headers);

        // Every option is set on every request, so nothing of the previous
        // request's carries over; the connection cache and the cookies
        // received so far do. (No curl_easy_reset: libcurl 7.88 loses the
        // cookie engine's file list on a reset without freeing it.)
        CURL* c = m_curl;
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
        // Keeps curl from using signals for its timeouts, which matters in programs with several
        // threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        // Only http and https, both for the request and for any redirect target.
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        // At most ten redirects are followed; one more ends the transfer with a curl error.
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout.count()));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
        // The progress callback is only wanted when there is a flag to watch.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, request.cancel != nullptr ? 0L : 1L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);

        // An empty proxy string switches proxies off, also those named by
        // the environment.
        const HttpProxy& proxy = request.proxy;
        const bool proxyAuth = !proxy.server.empty() && !proxy.user.empty();
        curl_easy_setopt(c, CURLOPT_PROXY, proxy.server.c_str());
        // A port of 0 leaves the choice to curl: the one in the server string, else its default.
        curl_easy_setopt(c, CURLOPT_PROXYPORT, static_cast<long>(proxy.port > 0 ? proxy.port : 0));
        // Credentials are set only with both a server and a user; otherwise null clears any left
        // from an earlier request.
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxyAuth ? proxy.user.c_str() : nullptr);
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxyAuth ? proxy.password.c_str() : nullptr);
        curl_easy_setopt(c, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));

        const CURLcode rc = curl_easy_perform(c);
        long status = 0;
        // Stays 0 when no response arrived at all.
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        response.status = static_cast<int>(status);
        // Flags are checked before rc because refusing a body or cancelling makes curl report a
        // generic write or abort error, which would hide the real cause.
        if (transfer.tooLarge) {
            response.errorText = msg::ResponseTooLarge(request.maxBodyBytes);
        } else if (transfer.cancelled) {
            response.errorText = std::string(msg::kTransferCancelled);
        } else if (rc != CURLE_OK) {
            // curl's error buffer usually carries more detail than curl_easy_strerror; trailing
            // newlines are trimmed for display.
            response.errorText = errorBuffer[0] != '\0' ? std::string(errorBuffer) : curl_easy_strerror(rc);
            while (!response.errorText.empty() && response.errorText.back() == '\n') response.errorText.pop_back();
        }
        // Leave no pointers into this frame behind in the handle.
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
        // The header list, error buffer and Transfer die with this frame, so the handle must not
        // keep pointers to them.
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, nullptr);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, nullptr);
        return response;
    }

private:
    CURL* m_curl = nullptr;
};

} // namespace

std::string HttpResponse::FailureText() const
{
    // errorText comes first; otherwise success gives empty text and a failed status gives its
    // status line, e.g. "HTTP/1.1 404 Not Found".
    if (!errorText.empty()) return errorText;
    if (Succeeded()) return {};
    return statusLine;
}

std::string HttpResponse::Header(std::string_view name) const
{
    // The first header matching without regard to case; an absent header and an empty value both
    // give an empty string.
    for (const HttpHeader& header : headers)
        if (EqualsNoCase(header.name, name)) return header.value;
    return {};
}

std::unique_ptr<HttpClient> MakeCurlHttpClient()
{
    return std::make_unique<CurlHttpClient>();
}

std::string FormatHttpDate(std::chrono::system_clock::time_point time)
{
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    // Example: the epoch gives "Thu, 01 Jan 1970 00:00:00 GMT"; a time gmtime_r cannot convert
    // gives an empty string.
    if (gmtime_r(&seconds, &utc) == nullptr) return {};
    char text[40];
    // The modulo keeps the table indices in range whatever the struct holds.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday % 7], utc.tm_mday,
                  kMonths[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string PercentEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        // Letters, digits and "-._~" pass through; every other byte, each byte of a multi-byte
        // UTF-8 character included, becomes %XX. Example: "a b/" gives "a%20b%2F".
        const bool unreserved = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                                u == '-' || u == '.' || u == '_' || u == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            // High nibble first, then low, in upper-case hex.
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
        }
    }
    return out;
}

} // namespace orvane
