/*
 * Tests the update check. RunUpdateCheck fetches qve.txt below a base URL through an HTTP client.
 * It compares the number on the first line with the running build and answers whether to offer a
 * download, passing the bytes received to a callback. UpdateCheckGate decides on which timer tick
 * the check may run, and DownloadPageUrl builds the page offered. The test servers answer with
 * canned, refused, endless or proxied responses.
 */
#include "shell/UpdateCheck.hpp"

#include "support/CaseName.hpp"
#include "support/HttpTestServer.hpp"
#include "support/MisbehavingServer.hpp"
#include "tiles/TileDownloads.hpp"

#include <gtest/gtest.h>

namespace orvane::shell {
namespace {

using orvane::test::CannedResponse;
using orvane::test::HttpTestServer;

struct CheckCase {
    const char* name;
    int status;
    std::string body;
    std::optional<std::int32_t> runningBuild;
    UpdateAnswer answer;
    std::size_t bytes;
};

// bytes is the body size counted: 0 for the HTTP error and the oversized body, and otherwise the
// whole body, even past the first line. Only a number opening the first line, after any blanks or
// control characters, is compared, and only a newer build offers the download.
const CheckCase kCheckCases[] = {
    {"NewerBuildOffered", 200, "134\r\n", 133, UpdateAnswer::OfferDownload, 5},
    {"SameBuildSilent", 200, "133\r\n", 133, UpdateAnswer::Nothing, 5},
    {"OlderBuildSilent", 200, "120", 133, UpdateAnswer::Nothing, 3},
    {"BlanksAroundCount", 200, " 134 \n", 133, UpdateAnswer::OfferDownload, 6},
    {"ControlCharactersAroundCount", 200, "\t134\x01\n", 133, UpdateAnswer::OfferDownload, 6},
    {"OnlyTheFirstLineCounts", 200, "120\n134\n", 133, UpdateAnswer::Nothing, 8},
    {"FirstLineEndsAtCarriageReturn", 200, "134\r999", 133, UpdateAnswer::OfferDownload, 7},
    {"EmptyFileSilent", 200, "", 133, UpdateAnswer::Nothing, 0},
    {"LetterBeforeNumberSilent", 200, "v134", 133, UpdateAnswer::Nothing, 4},
    {"EmptyFirstLineSilent", 200, "\n134", 133, UpdateAnswer::Nothing, 4},
    {"UnreadableRunningBuildSilent", 200, "134", std::nullopt, UpdateAnswer::Nothing, 3},
    {"HttpErrorSilent", 404, "134", 133, UpdateAnswer::Nothing, 0},
    // Far more than a version file: refused unread, whatever its first line.
    {"OversizedFileSilent", 200, "134\n" + std::string(1 << 20, '#'), 133, UpdateAnswer::Nothing, 0},
};

class UpdateCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(UpdateCheckTest, Answer)
{
    const CheckCase& c = GetParam();
    HttpTestServer server;
    server.Set("/qve.txt", CannedResponse{c.status, c.body});
    const auto client = MakeCurlHttpClient();
    // The window counts the check's bytes with those of the tiles.
    tiles::TileDownloads downloads;
    // The counter starts at 1000, so the check must add to it rather than overwrite it: a 5-byte
    // body leaves 1005.
    downloads.AddDownloadedBytes(1000);

    const UpdateCheckResult result =
        RunUpdateCheck(*client, server.BaseUrl(), HttpProxy{}, c.runningBuild,
                       [&downloads](std::int64_t bytes) { downloads.AddDownloadedBytes(bytes); });

    EXPECT_EQ(result.answer, c.answer);
    EXPECT_EQ(result.bytesReceived, c.bytes);
    EXPECT_EQ(downloads.DownloadedBytes(), 1000 + static_cast<std::int64_t>(c.bytes));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/qve.txt");
    // Each request carries these fixed header values, the same for every row.
    EXPECT_EQ(requests[0].Header("User-Agent"),
              "Mozilla/5.0 (Windows; U; Windows NT 5.1; ru; rv:1.8.1.2) Gecko/20070219 Firefox/2.0.0.2");
    EXPECT_EQ(requests[0].Header("Accept-Charset"), "windows-1251,utf-8;q=0.7,*;q=0.7");
    EXPECT_EQ(requests[0].Header("Accept"), "text/html, image/png, */*");
}

INSTANTIATE_TEST_SUITE_P(Rows, UpdateCheckTest, ::testing::ValuesIn(kCheckCases), orvane::test::CaseName{});

TEST(UpdateCheck, NoConnectionIsSilent)
{
    // Nothing listens on this port, so the connection fails. The check still returns normally with
    // Nothing and zero bytes, and an empty callback is accepted.
    const orvane::test::RefusingPort nobody;
    const auto client = MakeCurlHttpClient();
    const UpdateCheckResult result = RunUpdateCheck(*client, nobody.BaseUrl(), HttpProxy{}, 133, {});
    EXPECT_EQ(result.answer, UpdateAnswer::Nothing);
    EXPECT_EQ(result.bytesReceived, 0u);
}

TEST(UpdateCheck, AnEndlessVersionFileIsCutOffEarly)
{
    orvane::test::MisbehavingServer endless(orvane::test::MisbehavingServer::Part::EndlessBody);
    const auto client = MakeCurlHttpClient();
    const UpdateCheckResult result =
        RunUpdateCheck(*client, "http://" + endless.Host(), HttpProxy{}, 133, {});
    EXPECT_EQ(result.answer, UpdateAnswer::Nothing);
    // What the server got out before the client hung up: a few socket
    // buffers, not the stream of the whole time-out.
    EXPECT_LT(endless.BodyBytesSent(), 64u << 20);
}

TEST(UpdateCheck, GoesThroughTheProxy)
{
    HttpTestServer proxy;
    // The proxy is keyed by the full URL because a request sent through a proxy names the whole
    // URL as its target. maker.invalid never resolves, so an answer shows the proxy was used.
    proxy.Set("http://maker.invalid/qve.txt", CannedResponse{200, "134"});
    const auto client = MakeCurlHttpClient();

    const UpdateCheckResult result =
        RunUpdateCheck(*client, "http://maker.invalid/", HttpProxy{"127.0.0.1", proxy.Port(), "u", "p"}, 133, {});

    EXPECT_EQ(result.answer, UpdateAnswer::OfferDownload);
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "http://maker.invalid/qve.txt");
    EXPECT_EQ(requests[0].Header("Proxy-Authorization"), "Basic dTpw");
}

TEST(UpdateCheck, RequestedOnlyOnceAndOnlyAfterATileWasDownloaded)
{
    HttpTestServer server;
    server.Set("/qve.txt", CannedResponse{200, "134"});
    const auto client = MakeCurlHttpClient();
    // Tick returns true once, on the first tick that reports a downloaded tile. Later ticks return
    // false whatever they report, and Started stays true.
    UpdateCheckGate gate;
    // The GUI's timer: each tick runs the check when the gate opens.
    auto tick = [&](bool tileDownloaded) {
        if (gate.Tick(tileDownloaded)) RunUpdateCheck(*client, server.BaseUrl(), HttpProxy{}, 133, {});
    };

    tick(false);
    tick(false);
    EXPECT_EQ(server.RequestCount(), 0u) << "offline: the version file is never requested";
    EXPECT_FALSE(gate.Started());

    tick(true);
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_TRUE(gate.Started());

    tick(true);
    tick(false);
    tick(true);
    EXPECT_EQ(server.RequestCount(), 1u) << "at most once per run";
}

TEST(UpdateCheck, DownloadPageIsBelowTheSite)
{
    // With or without a trailing slash on the site, the page path is joined with exactly one
    // slash.
    EXPECT_EQ(DownloadPageUrl("http://maker.invalid"), "http://maker.invalid/site/download.php?list.4");
    EXPECT_EQ(DownloadPageUrl("http://maker.invalid/"), "http://maker.invalid/site/download.php?list.4");
}

} // namespace
} // namespace orvane::shell
