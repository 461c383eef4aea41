/*
 * Carries out a poll of the position service: the password is hashed into a digest, the request
 * URL and HttpRequest are built, and the HTTP answer is turned into a list of users.
 * FetchVistrelUsers calls VistrelRequest, which calls VistrelRequestUrl and through it
 * VistrelPasswordDigest and InnerDigest. The client's answer then goes to ReadVistrelAnswer, which
 * limits the body with FitToCodePage before ParseVistrelResponse reads it. Login and password go
 * through ToCodePage before any MD5, so digests cover code-page bytes rather than UTF-8. The only
 * state is the constant timeouts.
 */
#include "vistrel/VistrelClient.hpp"

#include "vistrel/CodePage.hpp"
#include "vistrel/md5.hpp"

#include <chrono>
#include <exception>

namespace orvane::vistrel {

namespace {

// A poll must end well before the next one is due (every 40 s).
constexpr std::chrono::milliseconds kConnectTimeout{15000};
// The 30 s total stays below the 40 s poll interval, and the 15 s connect limit fits inside it.
constexpr std::chrono::milliseconds kTotalTimeout{30000};

std::string InnerDigest(std::string_view password)
{
    // A character the code page lacks becomes '?' before hashing, so passwords that differ only in
    // such characters give the same digest.
    return Md5Hex(ToCodePage(password));
}

} // namespace

std::string VistrelBaseAddress(std::string_view site)
{
    while (!site.empty() && site.back() == '/') site.remove_suffix(1);
    return std::string(site) + "/site/";
}

std::string VistrelPasswordDigest(std::string_view login, std::string_view password)
{
    return Md5Hex(ToCodePage(login) + " K7 " + InnerDigest(password) + " QM");
}

bool VistrelSecretMatches(std::string_view login, std::string_view password, std::string_view secret)
{
    const std::string h = Md5Hex(ToCodePage(login) + InnerDigest(password));
    // Only the first four hex characters are compared, so a secret of any other length never
    // matches.
    return std::string_view(h).substr(0, 4) == secret;
}

std::string VistrelRequestUrl(std::string_view baseAddress, std::string_view login, std::string_view password)
{
    // The digest is hex and needs no escaping, while the login's code-page bytes are
    // percent-encoded.
    return std::string(baseAddress) + "vl_qve.php?v=1&lg=" + PercentEncode(ToCodePage(login)) +
           "&ps=" + VistrelPasswordDigest(login, password);
}

HttpRequest VistrelRequest(std::string_view baseAddress, std::string_view login, std::string_view password)
{
    HttpRequest request;
    request.url = VistrelRequestUrl(baseAddress, login, password);
    request.headers = {
        {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"},
        {"Accept", "text/html, */*"},
        {"Content-Type", "text/html"},
    };
    request.connectTimeout = kConnectTimeout;
    request.totalTimeout = kTotalTimeout;
    request.maxBodyBytes = kMaxVistrelAnswerBytes;
    return request;
}

VistrelPollResult ReadVistrelAnswer(const HttpResponse& response)
{
    VistrelPollResult result;
    if (!response.Succeeded()) {
        result.failed = true;
        result.errorText = response.FailureText();
        return result;
    }
    // The body is UTF-8; names keep only what the code page can show.
    result.users = ParseVistrelResponse(FitToCodePage(response.body));
    return result;
}

VistrelPollResult FetchVistrelUsers(HttpClient& client, std::string_view baseAddress, std::string_view login,
                                    std::string_view password, const std::atomic<bool>* cancel)
{
    VistrelPollResult result;
    try {
        HttpRequest request = VistrelRequest(baseAddress, login, password);
        request.cancel = cancel;
        // cancel may be null and is passed through unchanged.
        result = ReadVistrelAnswer(client.Get(request));
    } catch (const std::exception& e) {
        // Discards any partial result so that a thrown exception yields only failed and the
        // exception's text.
        result = VistrelPollResult{};
        result.failed = true;
        result.errorText = e.what();
    }
    return result;
}

} // namespace orvane::vistrel
