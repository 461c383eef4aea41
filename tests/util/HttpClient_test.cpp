/*
 * Tests the curl client against HttpTestServer, which records each request it receives and answers
 * with canned responses or handler results. Each test builds requests with GetOf, sends them
 * through a client from MakeCurlHttpClient, then checks both the returned HttpResponse and what
 * the server recorded. Covered are header control, status handling, connection failure, redirects,
 * cookies per client, proxies, time-outs and concurrent clients. The standalone FormatHttpDate and
 * PercentEncode helpers are tested as well.
 */
#include "util/HttpClient.hpp"

#include "support/CaseName.hpp"
#include "support/HttpTestServer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace orvane {
namespace {

using orvane::test::CannedResponse;
using orvane::test::HttpTestServer;
using orvane::test::RecordedRequest;

HttpRequest GetOf(std::string url, std::vector<HttpHeader> headers = {})
{
    HttpRequest request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    return request;
}

TEST(HttpClient, SendsExactlyTheGivenHeaders)
{
    HttpTestServer server;
    server.Set("/t", CannedResponse{200, "body"});
    const auto client = MakeCurlHttpClient();

    const auto withHeaders = client->Get(GetOf(server.BaseUrl() + "/t", {{"User-Agent", "Agent/1.0"},
                                                                         {"Accept-Language", "en-us;q=0.5,en;q=0.3"},
                                                                         {"Accept", "text/html, image/png, */*"}}));
    // A request with no headers shows whatever the client adds on its own.
    const auto bare = client->Get(GetOf(server.BaseUrl() + "/t"));

    EXPECT_TRUE(withHeaders.Succeeded());
    EXPECT_EQ(withHeaders.body, "body");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("User-Agent"), "Agent/1.0");
    EXPECT_EQ(requests[0].Header("Accept-Language"), "en-us;q=0.5,en;q=0.3");
    EXPECT_EQ(requests[0].Header("Accept"), "text/html, image/png, */*");
    // Nothing of curl's own: no default Accept, no User-Agent, no encodings.
    for (const RecordedRequest& r : requests) {
        // Every header on either request must be Host or one the test set, so any header curl adds
        // by default fails here.
        for (const auto& [name, value] : r.headers) {
            const bool expected =
                name == "Host" || name == "User-Agent" || name == "Accept-Language" || name == "Accept";
            EXPECT_TRUE(expected) << name << ": " << value;
        }
    }
    // The first request's headers must not carry over to the second on the same client.
    EXPECT_FALSE(requests[1].HasHeader("Accept"));
    EXPECT_FALSE(requests[1].HasHeader("User-Agent"));
}

struct OutcomeCase {
    const char* name;
    int status;
    bool succeeded;
    std::string_view failureText;
};

// 2xx counts as success. For other statuses FailureText is the raw status line, and errorText
// stays empty because the transfer itself worked.
const OutcomeCase kOutcomeCases[] = {
    {"Ok", 200, true, ""},
    {"NoContentIsSuccess", 204, true, ""},
    {"NotFoundGivesStatusLine", 404, false, "HTTP/1.1 404 Not Found"},
    {"ServerErrorGivesStatusLine", 503, false, "HTTP/1.1 503 Service Unavailable"},
};

class HttpOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(HttpOutcomeTest, SuccessAndFailureText)
{
    const OutcomeCase& c = GetParam();
    HttpTestServer server;
    // The 204 row gets an empty body, since such a response carries none.
    server.Set("/x", CannedResponse{c.status, c.status == 204 ? "" : "page"});
    const auto response = MakeCurlHttpClient()->Get(GetOf(server.BaseUrl() + "/x"));
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.Succeeded(), c.succeeded);
    EXPECT_EQ(response.FailureText(), c.failureText);
    EXPECT_TRUE(response.errorText.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, HttpOutcomeTest, ::testing::ValuesIn(kOutcomeCases), orvane::test::CaseName{});

TEST(HttpClient, RefusedConnectionGivesCurlsText)
{
    const orvane::test::RefusingPort nobody;
    const auto response = MakeCurlHttpClient()->Get(GetOf(nobody.BaseUrl() + "/x"));
    EXPECT_FALSE(response.Succeeded());
    EXPECT_EQ(response.status, 0);
    // No HTTP answer exists, so status stays 0 and FailureText falls back to the transport error,
    // which names the address tried.
    EXPECT_NE(response.errorText.find("127.0.0.1"), std::string::npos) << response.errorText;
    EXPECT_EQ(response.FailureText(), response.errorText);
}

TEST(HttpClient, FollowsRedirectsAndKeepsTheLastAnswersHeaders)
{
    HttpTestServer server;
    // The 302 carries its own ETag and a Location, but the response must show only the final
    // answer's headers: ETag "abc" and no Location.
    server.Set("/old", CannedResponse{302, "", {{"Location", "/new"}, {"ETag", "\"old\""}}});
    server.Set(
        "/new",
        CannedResponse{200, "moved here", {{"ETag", "\"abc\""}, {"Last-Modified", "Tue, 03 Mar 2026 10:00:00 GMT"}}});
    const auto response = MakeCurlHttpClient()->Get(GetOf(server.BaseUrl() + "/old"));
    EXPECT_TRUE(response.Succeeded());
    EXPECT_EQ(response.body, "moved here");
    EXPECT_EQ(response.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(server.RequestCount(), 2u);
    // Lowercase "etag" still finds the header, so lookup ignores case.
    EXPECT_EQ(response.Header("etag"), "\"abc\"");
    EXPECT_EQ(response.Header("Last-Modified"), "Tue, 03 Mar 2026 10:00:00 GMT");
    EXPECT_EQ(response.Header("Location"), "");
}

TEST(HttpDate, EnglishNamesInGmtWhateverTheLocale)
{
    using namespace std::chrono;
    // Whole seconds since the epoch go in, and a fixed-width English date comes out, always in
    // GMT; seconds(0) gives the epoch itself.
    EXPECT_EQ(FormatHttpDate(system_clock::time_point(seconds(784111777))), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(FormatHttpDate(system_clock::time_point(seconds(0))), "Thu, 01 Jan 1970 00:00:00 GMT");
}

TEST(HttpClient, KeepsCookiesAcrossRequestsOfOneClient)
{
    HttpTestServer server;
    server.Set("/login", CannedResponse{200, "", {{"Set-Cookie", "session=42; Path=/"}}});
    server.Set("/poll", CannedResponse{200, ""});
    const auto client = MakeCurlHttpClient();
    client->Get(GetOf(server.BaseUrl() + "/login"));
    client->Get(GetOf(server.BaseUrl() + "/poll"));
    // A fresh client shares no cookie store with the first client, so only requests[1] carries the
    // cookie.
    MakeCurlHttpClient()->Get(GetOf(server.BaseUrl() + "/poll"));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // Only name=value is sent back; the Path attribute is not.
    EXPECT_EQ(requests[1].Header("Cookie"), "session=42");
    EXPECT_FALSE(requests[2].HasHeader("Cookie")) << "a new client starts without cookies";
}

struct ProxyCase {
    const char* name;
    std::string user;
    std::string password;
    std::string_view authorization;
};

// With an empty user and password, no Proxy-Authorization header may be sent at all.
const ProxyCase kProxyCases[] = {
    {"WithUser", "u", "p", "Basic dTpw"},
    {"WithoutUser", "", "", ""},
};

class HttpProxyTest : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(HttpProxyTest, RequestGoesToTheProxy)
{
    const ProxyCase& c = GetParam();
    // The test server plays the proxy: it receives the absolute URL.
    HttpTestServer proxy;
    // A proxy receives the absolute URL as its target, so the canned answer is keyed on the full
    // address. The host is under .invalid, which never resolves, so success can only come through
    // the proxy.
    proxy.Set("http://tiles.invalid/1/2.png", CannedResponse{200, "tile"});
    HttpRequest request = GetOf("http://tiles.invalid/1/2.png", {{"Accept", "*/*"}});
    request.proxy = HttpProxy{"127.0.0.1", proxy.Port(), c.user, c.password};

    const auto response = MakeCurlHttpClient()->Get(request);

    EXPECT_TRUE(response.Succeeded()) << response.FailureText();
    EXPECT_EQ(response.body, "tile");
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "http://tiles.invalid/1/2.png");
    EXPECT_EQ(requests[0].Header("Proxy-Authorization"), c.authorization);
}

INSTANTIATE_TEST_SUITE_P(Rows, HttpProxyTest, ::testing::ValuesIn(kProxyCases), orvane::test::CaseName{});

TEST(HttpClient, ProxyGivenAsAUrlWithItsCredentials)
{
    // The form http_proxy takes: scheme, user and password inside the address.
    HttpTestServer proxy;
    proxy.Set("http://tiles.invalid/1/2.png", CannedResponse{200, "tile"});
    HttpRequest request = GetOf("http://tiles.invalid/1/2.png");
    // Credentials inside the URL must give the same Proxy-Authorization as the WithUser row, which
    // passes u and p as separate fields.
    request.proxy.server = "http://u:p@127.0.0.1:" + std::to_string(proxy.Port());

    const auto response = MakeCurlHttpClient()->Get(request);

    EXPECT_TRUE(response.Succeeded()) << response.FailureText();
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Proxy-Authorization"), "Basic dTpw");
}

TEST(HttpClient, ProxyOfOneRequestDoesNotStickToTheNext)
{
    HttpTestServer proxy;
    proxy.Set("http://tiles.invalid/a.png", CannedResponse{200, "via proxy"});
    HttpTestServer direct;
    direct.Set("/b.png", CannedResponse{200, "direct"});
    const auto client = MakeCurlHttpClient();
    HttpRequest viaProxy = GetOf("http://tiles.invalid/a.png");
    // Both requests go through one client, so the proxy and credentials of the first must be
    // cleared before the second runs.
    viaProxy.proxy = HttpProxy{"127.0.0.1", proxy.Port(), "u", "p"};

    EXPECT_EQ(client->Get(viaProxy).body, "via proxy");
    EXPECT_EQ(client->Get(GetOf(direct.BaseUrl() + "/b.png")).body, "direct");

    EXPECT_EQ(proxy.RequestCount(), 1u);
    const auto requests = direct.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].HasHeader("Proxy-Authorization"));
}

TEST(HttpClient, TransferTimeOutEndsTheRequest)
{
    HttpTestServer server;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The handler blocks until the promise is set, which happens only after Get returns, so only
    // the 200 ms totalTimeout can end the request.
    server.Set("/slow", test::RequestHandler([released](const RecordedRequest&) {
                   // Bounded only as a guard against a hung test.
                   released.wait_for(std::chrono::seconds(30));
                   return CannedResponse{200, "late"};
               }));
    HttpRequest request = GetOf(server.BaseUrl() + "/slow");
    request.totalTimeout = std::chrono::milliseconds(200);

    const auto response = MakeCurlHttpClient()->Get(request);
    // Unblocks the handler so the server can shut down.
    release.set_value();

    EXPECT_FALSE(response.Succeeded());
    EXPECT_FALSE(response.errorText.empty());
    EXPECT_TRUE(response.body.empty());
}

TEST(HttpClient, ClientsOnSeveralThreadsAtOnce)
{
    HttpTestServer server;
    for (int i = 0; i < 4; ++i) server.Set("/t" + std::to_string(i), CannedResponse{200, "body " + std::to_string(i)});
    std::vector<std::string> bodies(4);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&, i] {
                // Each thread makes its own client and appends only to its own slot in bodies, so
                // the threads never write the same string.
                const auto client = MakeCurlHttpClient();
                for (int k = 0; k < 5; ++k)
                    bodies[static_cast<std::size_t>(i)] +=
                        client->Get(GetOf(server.BaseUrl() + "/t" + std::to_string(i))).body;
            });
    }
    for (int i = 0; i < 4; ++i) {
        std::string expected;
        // The expected text is five copies of one body, for example "body 2" repeated five times
        // for thread 2.
        for (int k = 0; k < 5; ++k) expected += "body " + std::to_string(i);
        EXPECT_EQ(bodies[static_cast<std::size_t>(i)], expected);
    }
}

struct EncodeCase {
    const char* name;
    std::string_view text;
    std::string_view encoded;
};

// Only letters, digits and -._~ pass through unchanged. Every other byte becomes % followed by two
// uppercase hex digits, so a space becomes %20 and % itself becomes %25.
const EncodeCase kEncodeCases[] = {
    {"UnreservedKept", "Az09-._~", "Az09-._~"},
    {"ReservedEncoded", "a b&c=d?e/f+g%", "a%20b%26c%3Dd%3Fe%2Ff%2Bg%25"},
    {"HighBytesUpperCaseHex", "\xC8\xE2", "%C8%E2"},
};

class PercentEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(PercentEncodeTest, Encoded)
{
    EXPECT_EQ(PercentEncode(GetParam().text), GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(Rows, PercentEncodeTest, ::testing::ValuesIn(kEncodeCases), orvane::test::CaseName{});

} // namespace
} // namespace orvane
