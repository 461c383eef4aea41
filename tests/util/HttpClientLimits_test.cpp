/*
 * Tests the curl client's response-size limit and its cancellation flag against local servers.
 * HttpTestServer serves canned answers, while MisbehavingServer plays an endless body, an
 * oversized announced length or a silent peer. GetOf builds a GET request with an optional byte
 * limit, where 0 means no limit as the NoLimit row shows. It also takes an optional pointer to a
 * cancel flag that Get consults while the transfer runs.
 */
#include "util/HttpClient.hpp"

#include "support/CaseName.hpp"
#include "support/HttpTestServer.hpp"
#include "support/MisbehavingServer.hpp"
#include "util/Messages.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvane {
namespace {

using orvane::test::CannedResponse;
using orvane::test::HttpTestServer;
using orvane::test::MisbehavingServer;

HttpRequest GetOf(const std::string& url, std::size_t maxBodyBytes = 0, const std::atomic<bool>* cancel = nullptr)
{
    HttpRequest request;
    request.url = url;
    request.maxBodyBytes = maxBodyBytes;
    request.cancel = cancel;
    return request;
}

// ---- the body limit ---------------------------------------------------------------

constexpr std::size_t kLimit = 64 * 1024;

struct LimitCase {
    const char* name;
    std::size_t bodySize;
    std::size_t limit;
    bool accepted;
};

// The rows straddle the limit by one byte: a 65536-byte body passes, 65537 fails, and a limit of 0
// accepts four times kLimit.
const LimitCase kLimitCases[] = {
    {"ExactlyTheLimit", kLimit, kLimit, true},
    {"OneByteMore", kLimit + 1, kLimit, false},
    {"NoLimit", 4 * kLimit, 0, true},
};

class HttpBodyLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(HttpBodyLimitTest, AnnouncedLengthDecides)
{
    const LimitCase& c = GetParam();
    HttpTestServer server;
    server.Set("/tile", CannedResponse{200, std::string(c.bodySize, 'b'), {}, "image/png"});
    const HttpResponse r = MakeCurlHttpClient()->Get(GetOf(server.BaseUrl() + "/tile", c.limit));
    EXPECT_EQ(r.Succeeded(), c.accepted) << r.FailureText();
    if (c.accepted) {
        EXPECT_EQ(r.body.size(), c.bodySize);
    } else {
        EXPECT_EQ(r.errorText, msg::ResponseTooLarge(c.limit));
        EXPECT_TRUE(r.body.empty()); // refused on the header, before the body
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, HttpBodyLimitTest, ::testing::ValuesIn(kLimitCases), orvane::test::CaseName{});

TEST(HttpBodyLimit, EndlessBodyStopsAtTheLimit)
{
    MisbehavingServer server(MisbehavingServer::Part::EndlessBody);
    // An endless body announces no length, so only counting the received bytes can stop it. The
    // status is still the server's 200 because the headers arrived first.
    const HttpResponse r = MakeCurlHttpClient()->Get(GetOf("http://" + server.Host() + "/tile", kLimit));
    EXPECT_EQ(r.errorText, msg::ResponseTooLarge(kLimit));
    EXPECT_FALSE(r.Succeeded());
    // The kept body may be partial but never exceeds the limit.
    EXPECT_LE(r.body.size(), kLimit);
    EXPECT_EQ(r.status, 200);
}

TEST(HttpBodyLimit, HugeAnnouncedBodyIsRefusedWithoutWaitingForIt)
{
    // The server announces 1 GiB, sends four bytes and then holds the
    // connection until it is destroyed, after Get has returned.
    MisbehavingServer server(MisbehavingServer::Part::HugeAnnounced);
    // 8u << 20 is 8 MiB, far below the announced size, so the header alone decides.
    const HttpResponse r = MakeCurlHttpClient()->Get(GetOf("http://" + server.Host() + "/tile", 8u << 20));
    EXPECT_EQ(r.errorText, msg::ResponseTooLarge(8u << 20));
    EXPECT_TRUE(r.body.empty());
}

// ---- cancelling -------------------------------------------------------------------

TEST(HttpCancel, SilentServerTransferEndsWhenTheFlagIsSet)
{
    // The server never answers and is released only after Get returned: the
    // flag alone ends the transfer, long before any time-out.
    MisbehavingServer server(MisbehavingServer::Part::Silent);
    std::atomic<bool> cancel{false};
    // The flag is set only once the server has seen the request, so cancelling happens
    // mid-transfer rather than before it starts.
    std::jthread canceller([&] {
        server.WaitForRequests(1);
        cancel.store(true);
    });
    const HttpResponse r = MakeCurlHttpClient()->Get(GetOf("http://" + server.Host() + "/tile", 0, &cancel));
    EXPECT_EQ(r.errorText, msg::kTransferCancelled);
    EXPECT_FALSE(r.Succeeded());
    server.Release();
}

TEST(HttpCancel, FlagSetBeforehandSendsNothing)
{
    MisbehavingServer server(MisbehavingServer::Part::Silent);
    const std::atomic<bool> cancel{true};
    const HttpResponse r = MakeCurlHttpClient()->Get(GetOf("http://" + server.Host() + "/tile", 0, &cancel));
    EXPECT_EQ(r.errorText, msg::kTransferCancelled);
    // A request count of zero shows that the flag is checked before any connection is made.
    EXPECT_EQ(server.Requests(), 0);
}

} // namespace
} // namespace orvane
