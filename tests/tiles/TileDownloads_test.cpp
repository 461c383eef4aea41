/*
 * Tests TileDownloads, the queue that fetches tiles: its status text, the stir that reorders
 * waiting entries, and the queue run by hand through its three hooks (start a download body, draw
 * a random index, make an HTTP client). RunTileDownload is then run on its own, and the queue
 * against loopback HTTP servers: request headers, proxies from settings or environment, per-host
 * connection limits, tiles dropped mid-download, conditional refresh of old cache files, oversized
 * answers and cancellation. Hand-run tests hold every body and run it on the test thread, so order
 * and counts are exact; loopback tests use real threads and wait with WaitForIdle.
 */
#include "tiles/TileDownloads.hpp"

#include "TileFixtures.hpp"
#include "support/CaseName.hpp"
#include "support/HttpTestServer.hpp"
#include "support/MisbehavingServer.hpp"
#include "support/TempDir.hpp"
#include "tiles/TileCache.hpp"
#include "util/Messages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <numeric>

namespace orvane::tiles {
namespace {

namespace fs = std::filesystem;
using orvane::test::CannedResponse;
using orvane::test::HttpTestServer;
using orvane::test::MisbehavingServer;
using orvane::test::ReadFile;
using orvane::test::RecordedRequest;
using orvane::test::TempDir;
using orvane::test::WriteFile;
using test::Context;
using test::FinishedTransfers;
using test::TileBytes;

/// A client that answers every request through a function.
class FakeClient final : public HttpClient {
public:
    // Routes every Get to the given function, which can record the request and build any response
    // without a network.
    explicit FakeClient(std::function<HttpResponse(const HttpRequest&)> answer) : m_answer(std::move(answer)) {}
    HttpResponse Get(const HttpRequest& request) override { return m_answer(request); }

private:
    std::function<HttpResponse(const HttpRequest&)> m_answer;
};

// The fields are status, status line, body and error text; an empty error text marks a completed
// exchange.
HttpResponse Ok(std::string body)
{
    return HttpResponse{200, "HTTP/1.1 200 OK", std::move(body), ""};
}

// ---- status texts -----------------------------------------------------------------

TEST(DownloadStatusText, DownloadingOrReady)
{
    // While tiles are left only their count is shown; at zero the other two numbers appear as
    // "Ready (a:b)".
    EXPECT_EQ(DownloadStatusText(12, 40, 35), "Downloading...12 left");
    EXPECT_EQ(DownloadStatusText(1, 0, 0), "Downloading...1 left");
    EXPECT_EQ(DownloadStatusText(0, 12, 9), "Ready (12:9)");
}

// ---- the stir ------------------------------------------------------------------------

TEST(StirQueue, OnlyMultiplesOfFourAndNeverTheLastEntry)
{
    // Queues of 0 to 12 entries hold 0 ... n-1, so the final order can be checked as a
    // permutation.
    for (std::size_t n = 0; n <= 12; ++n) {
        SCOPED_TRACE(n);
        std::deque<int> queue(n);
        std::iota(queue.begin(), queue.end(), 0);
        std::vector<std::size_t> maxima;
        // A fixed seed makes the stir repeatable.
        std::mt19937 random(7);
        StirQueue(queue, [&](std::size_t maxIndex) {
            maxima.push_back(maxIndex);
            return std::uniform_int_distribution<std::size_t>(0, maxIndex)(random);
        });
        // Only a non-empty queue whose length is a multiple of four is stirred, with two draws per
        // entry.
        const bool stirred = n > 0 && n % 4 == 0;
        EXPECT_EQ(maxima.size(), stirred ? 2 * n : 0u);
        // Each draw is bounded by n - 2, the last index before the final entry, so that entry
        // never moves.
        for (const std::size_t m : maxima) EXPECT_EQ(m, n - 2);
        if (n > 0) {
            // The final entry stays where it was.
            EXPECT_EQ(queue.back(), static_cast<int>(n - 1));
        }
        std::vector<int> sorted(queue.begin(), queue.end());
        std::sort(sorted.begin(), sorted.end());
        // Sorted, the queue holds every original value once: the stir only swaps.
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(sorted[i], static_cast<int>(i));
    }
}

// ---- the queue, run by hand -----------------------------------------------------------

/// Downloads whose threads are recorded and run by the test, one at a time.
struct HandRun {
    // bodies: started downloads not yet run; randomMaxima: each bound the queue asked a random
    // index for; urls: each request sent.
    std::deque<std::function<void()>> bodies;
    std::vector<std::size_t> randomMaxima;
    std::vector<std::string> urls;
    std::unique_ptr<TileDownloads> downloads;

    HandRun()
    {
        // Hooks in order: keep the body, answer every random draw with 0 while recording its
        // bound, and make a client that records the URL and answers with a PNG.
        downloads = std::make_unique<TileDownloads>(
            TileDownloads::Hooks{[this](std::function<void()> body) { bodies.push_back(std::move(body)); },
                                 [this](std::size_t maxIndex) {
                                     randomMaxima.push_back(maxIndex);
                                     return std::size_t{0}; // swaps of the head with itself: order kept
                                 },
                                 [this] {
                                     return std::make_unique<FakeClient>([this](const HttpRequest& r) {
                                         urls.push_back(r.url);
                                         return Ok(TileBytes(true));
                                     });
                                 }});
    }
    // Runs the oldest held body on the test thread; there must be one.
    void RunNext()
    {
        auto body = std::move(bodies.front());
        bodies.pop_front();
        body();
    }
};

TEST(TileDownloadsByHand, TwelveTilesStartFiveAndDrainInOrder)
{
    TempDir dir;
    HandRun run;
    const auto context = Context(dir.Path(), run.downloads.get());
    std::vector<std::shared_ptr<Tile>> tiles;
    // Twelve tiles on one host at level 5, created with loading on, so each goes to the queue.
    for (std::int32_t i = 0; i < 12; ++i) tiles.push_back(CreateTile(context, i, 0, 5, kGurtamMap, true));

    // Five start at once and seven wait.
    EXPECT_EQ(run.bodies.size(), 5u);
    EXPECT_EQ(run.downloads->RunningDownloads(), 5);
    EXPECT_EQ(run.downloads->QueueLength(), 7u);
    EXPECT_EQ(run.downloads->StatusText(12, 35), "Downloading...7 left");
    for (const auto& tile : tiles) EXPECT_TRUE(tile->DownloadRequested());

    // Each run ends one download, which starts the next waiting one, so five stay running while 6,
    // 5, ... 0 remain; the loop stops when `left` wraps past zero.
    for (std::size_t left = 6; left != std::size_t(-1); --left) {
        run.RunNext();
        EXPECT_EQ(run.downloads->RunningDownloads(), 5);
        EXPECT_EQ(run.downloads->StatusText(12, 35),
                  left > 0 ? "Downloading..." + std::to_string(left) + " left" : std::string("Ready (12:35)"));
    }
    while (!run.bodies.empty()) run.RunNext();
    EXPECT_EQ(run.downloads->RunningDownloads(), 0);

    ASSERT_EQ(run.urls.size(), 12u);
    for (std::int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(run.urls[static_cast<std::size_t>(i)],
                  "http://maps.gurtam.com/map_gmaps?n=404&x=" + std::to_string(i) + "&y=0&zoom=13");
    for (const auto& tile : tiles) {
        EXPECT_FALSE(tile->DownloadRequested());
        EXPECT_NE(tile->Graphic(), nullptr);
        // A finished download leaves its tile with an image and a cache file.
        EXPECT_TRUE(CacheFileExists(*tile));
    }
    EXPECT_TRUE(run.downloads->TileDownloaded());
    // The counter holds the sum of all twelve bodies.
    EXPECT_EQ(run.downloads->DownloadedBytes(), static_cast<std::int64_t>(12 * TileBytes(true).size()));
    // Remaining lengths after a start were 6, 5, 4, 3, 2, 1, 0: one stir of
    // four entries, drawing positions 0 ... 2.
    EXPECT_EQ(run.randomMaxima, std::vector<std::size_t>(8, 2));
}

TEST(TileDownloadsByHand, ClearedQueueStartsNothingMore)
{
    TempDir dir;
    HandRun run;
    const auto context = Context(dir.Path(), run.downloads.get());
    std::vector<std::shared_ptr<Tile>> tiles;
    // Eight tiles: five start at once, three wait until the queue is cleared.
    for (std::int32_t i = 0; i < 8; ++i) tiles.push_back(CreateTile(context, i, 1, 5, kGurtamMap, true));
    run.downloads->ClearDownloadQueue();
    EXPECT_EQ(run.downloads->QueueLength(), 0u);
    while (!run.bodies.empty()) run.RunNext();
    // The five bodies that had started still run to the end and each send their request.
    EXPECT_EQ(run.urls.size(), 5u);
    EXPECT_EQ(run.downloads->RunningDownloads(), 0);
    // The three never started keep waiting as tiles with DownloadRequested set.
    for (std::size_t i = 5; i < 8; ++i) {
        EXPECT_TRUE(tiles[i]->DownloadRequested());
        EXPECT_EQ(tiles[i]->Graphic(), nullptr);
    }
}

TEST(TileDownloadsByHand, EachHostKeepsToItsConnections)
{
    TempDir dir;
    HandRun run;
    const auto context = Context(dir.Path(), run.downloads.get());
    // Alternating: the OpenStreetMap server takes two connections, Gurtam five,
    // and five run in all.
    std::vector<std::shared_ptr<Tile>> tiles;
    // i / 2 gives x 0 ... 4 for each of the two hosts, which alternate.
    for (std::int32_t i = 0; i < 10; ++i)
        tiles.push_back(CreateTile(context, i / 2, 0, 5, i % 2 == 0 ? kOsmMapnik : kGurtamMap, true));
    EXPECT_EQ(run.downloads->RunningDownloads(), 5);
    EXPECT_EQ(run.downloads->QueueLength(), 5u);
    // Started: OSM 0, Gurtam 0, OSM 1, Gurtam 1, Gurtam 2; waiting: OSM 2,
    // OSM 3, Gurtam 3, OSM 4, Gurtam 4. Each end starts the first waiting
    // tile whose host has a free connection: OSM 0's end starts OSM 2,
    // Gurtam 0's Gurtam 3 (OSM has two running), and so on.
    while (!run.bodies.empty()) run.RunNext();
    ASSERT_EQ(run.urls.size(), 10u);
    // The order in which the comment above says the downloads start and end.
    const std::vector<std::string> expected = {
        "https://tile.openstreetmap.org/4/0/0.png",
        "http://maps.gurtam.com/map_gmaps?n=404&x=0&y=0&zoom=13",
        "https://tile.openstreetmap.org/4/1/0.png",
        "http://maps.gurtam.com/map_gmaps?n=404&x=1&y=0&zoom=13",
        "http://maps.gurtam.com/map_gmaps?n=404&x=2&y=0&zoom=13",
        "https://tile.openstreetmap.org/4/2/0.png",
        "http://maps.gurtam.com/map_gmaps?n=404&x=3&y=0&zoom=13",
        "https://tile.openstreetmap.org/4/3/0.png",
        "http://maps.gurtam.com/map_gmaps?n=404&x=4&y=0&zoom=13",
        "https://tile.openstreetmap.org/4/4/0.png",
    };
    EXPECT_EQ(run.urls, expected);
    EXPECT_EQ(run.downloads->RunningDownloads(), 0);
}

// ---- one download, synchronously --------------------------------------------------------

struct RunCase {
    const char* name;
    HttpResponse response;
    // compiling: the context decodes no images, so no image is expected even from good bytes.
    bool compiling; // the tile's context decodes no images
    bool graphic;
    // loading: the tile still has DownloadRequested set after the run.
    bool loading;
    const char* errorText;
    bool fileWritten;
};

// Failures leave the tile asking and show the status line, the transfer error, or "HTTP status N"
// when no line came; any 200 body is written, decoded or not.
const RunCase kRunCases[] = {
    {"Success", Ok("png"), false, true, false, "", true},
    {"NotFound", {404, "HTTP/1.1 404 Not Found", "gone", ""}, false, false, true, "HTTP/1.1 404 Not Found", false},
    {"ConnectionError",
     {0, "", "", "Failed to connect to 127.0.0.1 port 9: Connection refused"},
     false,
     false,
     true,
     "Failed to connect to 127.0.0.1 port 9: Connection refused",
     false},
    {"StatusWithoutLine", {503, "", "", ""}, false, false, true, "HTTP status 503", false},
    {"UndecodableStillWritten", Ok("not an image"), false, false, false, "", true},
    {"NoImageWhileCompiling", Ok("png"), true, false, false, "", true},
};

class RunTileDownloadTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunTileDownloadTest, Steps)
{
    const RunCase& c = GetParam();
    TempDir dir;
    // A queue with default hooks; RunTileDownload runs on this thread with the client given.
    TileDownloads downloads;
    HttpResponse response = c.response;
    // "png" in the table stands for the real PNG bytes.
    if (response.body == "png") response.body = TileBytes(true);
    const auto tile =
        CreateTile(Context(dir / "cache", nullptr, BuiltInCatalogue(), !c.compiling), 5, 9, 5, kGoogleMap, false);
    FakeClient client([&](const HttpRequest& r) {
        // The address for x 5, y 9, level 5 on this map type, and the body limit the client must
        // enforce.
        EXPECT_EQ(r.url, "http://mt.google.com/mt?n=404&v=w2.76&x=5&y=9&zoom=13");
        EXPECT_EQ(r.maxBodyBytes, kMaxTileBodyBytes);
        return response;
    });

    downloads.RunTileDownload(*tile, client);

    EXPECT_EQ(tile->Graphic() != nullptr, c.graphic);
    EXPECT_EQ(tile->DownloadRequested(), c.loading);
    EXPECT_EQ(tile->ErrorText(), c.errorText);
    // The cache name for x 5, y 9, level 5.
    const fs::path file = dir / "cache/GL/MAP/05/ttrqs.png";
    EXPECT_EQ(fs::exists(file), c.fileWritten);
    if (c.fileWritten) {
        EXPECT_EQ(ReadFile(file), response.body);
    }
    // TileDownloaded and the byte counter change only when a file was written.
    EXPECT_EQ(downloads.TileDownloaded(), c.fileWritten);
    EXPECT_EQ(downloads.DownloadedBytes(), c.fileWritten ? static_cast<std::int64_t>(response.body.size()) : 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, RunTileDownloadTest, ::testing::ValuesIn(kRunCases), orvane::test::CaseName{});

TEST(RunTileDownload, FailuresBeforeTheRequestAndAtTheFile)
{
    TempDir dir;
    TileDownloads downloads;
    int calls = 0;
    FakeClient client([&](const HttpRequest&) {
        ++calls;
        return Ok(TileBytes(true));
    });
    const auto custom = CreateTile(Context(dir.Path(), nullptr), 0, 0, 3, kCustomMap1, false);
    // A map type with no download address fails before any request, with a text naming its number.
    downloads.RunTileDownload(*custom, client);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(custom->ErrorText(), "Map type 9 has no download address");

    // The cache root is a file: no folder can be made below it.
    WriteFile(dir / "cache", "x");
    const auto tile = CreateTile(Context(dir / "cache", nullptr), 0, 0, 3, kOsmMapnik, false);
    downloads.RunTileDownload(*tile, client);
    // The write fails because the cache root is a file; the text starts with the path that could
    // not be written.
    EXPECT_TRUE(tile->ErrorText().starts_with("Cannot write file \"" + (dir / "cache/OS/SUR/03/tqq.png").string()))
        << tile->ErrorText();
    // After a failed write the tile still asks, and the queue counts no downloaded tile.
    EXPECT_TRUE(tile->DownloadRequested());
    EXPECT_FALSE(downloads.TileDownloaded());
}

// ---- against a tile server on the loopback -----------------------------------------------

/// A maps.ini whose OpenStreetMap entries point at `host`.
std::string LocalMapsIni(const std::string& host)
{
    // Two CRLF sections with the MT numbers the tests use through kOsmMapnik and kOsmOsmrender,
    // their URLs given without a scheme; only the second names its own user agent.
    return "[Local Mapnik]\r\nMT=21\r\nName=Local\r\nCachePath=OS\\SUR\\\r\nURL=" + host +
           "/osm/\r\n[Local Osmrender]\r\nMT=22\r\nCachePath=OS\\MAP\\\r\nURL=" + host +
           "/tah/\r\nUserAgent=OrvaneTest/2.0 (loopback)\r\n";
}

TileSourceCatalogue LocalCatalogue(const TempDir& dir, const std::string& host)
{
    // Writing the file and reading it back through ReadMapCatalogue tests the file reader too, not
    // only the text parser.
    WriteFile(dir / "maps.ini", LocalMapsIni(host));
    return ReadMapCatalogue(dir / "maps.ini");
}

std::vector<std::string> SortedHeaderNames(const RecordedRequest& r)
{
    // Names only, sorted, so the set of headers is compared regardless of the order they were sent
    // in.
    std::vector<std::string> names;
    for (const auto& h : r.headers) names.push_back(h.first);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TileDownloadsLoopback, HeadersCacheBytesAndA404)
{
    TempDir dir;
    HttpTestServer server;
    const std::string png = TileBytes(true);
    // Level 5 tiles ask for level 4 in the path of these entries.
    server.Set("/osm/4/5/9.png", CannedResponse{200, png, {}, "image/png"});
    server.Set("/tah/4/5/9.png", CannedResponse{200, png, {}, "image/png"});
    TileDownloads downloads;
    const auto context =
        Context(dir / "Cache", &downloads, LocalCatalogue(dir, "127.0.0.1:" + std::to_string(server.Port())));

    const auto good = CreateTile(context, 5, 9, 5, kOsmMapnik, true);
    // x 6 has no answer set, so the server answers 404.
    const auto missing = CreateTile(context, 6, 9, 5, kOsmMapnik, true);
    const auto agent = CreateTile(context, 5, 9, 5, kOsmOsmrender, true);
    // Waits until every queued and running download has ended.
    downloads.WaitForIdle();

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const RecordedRequest& r : requests) {
        SCOPED_TRACE(r.target);
        EXPECT_EQ(r.method, "GET");
        // Exactly five headers go with each request.
        EXPECT_EQ(SortedHeaderNames(r),
                  (std::vector<std::string>{"Accept", "Accept-Charset", "Accept-Language", "Host", "User-Agent"}));
        // An entry without UserAgent sends the default agent string.
        EXPECT_EQ(r.Header("User-Agent"), r.path.starts_with("/tah/")
                                              ? "OrvaneTest/2.0 (loopback)"
                                              : "Mozilla/5.0 (Windows; U; Windows NT 5.1; ru; rv:1.8.1.2) "
                                                "Gecko/20070219 Firefox/2.0.0.2");
        EXPECT_EQ(r.Header("Accept-Language"), "en-us;q=0.5,en;q=0.3");
        EXPECT_EQ(r.Header("Accept-Charset"), "windows-1251,utf-8;q=0.7,*;q=0.7");
        EXPECT_EQ(r.Header("Accept"), "text/html, image/png, */*");
    }

    EXPECT_NE(good->Graphic(), nullptr);
    EXPECT_FALSE(good->DownloadRequested());
    EXPECT_EQ(ReadFile(dir / "Cache/OS/SUR/05/ttrqs.png"), png);
    EXPECT_EQ(ReadFile(dir / "Cache/OS/MAP/05/ttrqs.png"), png);
    EXPECT_NE(agent->Graphic(), nullptr);

    // A failed tile keeps the status line as its text and still asks.
    EXPECT_EQ(missing->ErrorText(), "HTTP/1.1 404 Not Found");
    EXPECT_TRUE(missing->DownloadRequested());
    EXPECT_EQ(missing->Graphic(), nullptr);
    EXPECT_FALSE(CacheFileExists(*missing));
    // Not asked for again while the tile lives.
    missing->LoadFromCacheOrDownload();
    downloads.WaitForIdle();
    // Still three requests: the 404 was not fetched again.
    EXPECT_EQ(server.RequestCount(), 3u);
    EXPECT_EQ(missing->ErrorText(), "HTTP/1.1 404 Not Found");
}

TEST(TileDownloadsLoopback, ProxyWithUserAndPassword)
{
    TempDir dir;
    HttpTestServer proxy;
    // The origin refuses connections, so the tile can only arrive through the proxy.
    orvane::test::RefusingPort origin;
    const std::string host = "127.0.0.1:" + std::to_string(origin.Port());
    const std::string png = TileBytes(true);
    // A proxy is asked with the full URL as the target, so the canned answer is set under that
    // URL.
    proxy.Set("http://" + host + "/osm/4/5/9.png", CannedResponse{200, png, {}, "image/png"});
    TileDownloads downloads;
    downloads.SetProxySettings(HttpProxy{"127.0.0.1", proxy.Port(), "user", "secret"});
    const auto context = Context(dir / "Cache", &downloads, LocalCatalogue(dir, host));

    const auto tile = CreateTile(context, 5, 9, 5, kOsmMapnik, true);
    downloads.WaitForIdle();

    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "http://" + host + "/osm/4/5/9.png");
    // The configured user and password go as a Basic Proxy-Authorization header.
    EXPECT_EQ(requests[0].Header("Proxy-Authorization"), "Basic dXNlcjpzZWNyZXQ=");
    EXPECT_EQ(tile->ErrorText(), "");
    EXPECT_EQ(ReadFile(dir / "Cache/OS/SUR/05/ttrqs.png"), png);
}

/// Holds every request in the server's handler until opened.
struct Gate {
    // inside: requests held now; maxInside: the most held at once; entered: all that ever arrived.
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0;
    int maxInside = 0;
    int entered = 0;
    bool open = false;

    CannedResponse Pass(const std::string& body)
    {
        // Runs on the server's handler threads, so every count changes under the mutex.
        std::unique_lock lock(mutex);
        ++inside;
        ++entered;
        maxInside = std::max(maxInside, inside);
        // Wakes WaitInside, which watches the count of held requests.
        changed.notify_all();
        // Blocks, with the lock released, until Open; from then on every request passes straight
        // through.
        changed.wait(lock, [this] { return open; });
        --inside;
        return CannedResponse{200, body, {}, "image/png"};
    }
    void WaitInside(int n)
    {
        std::unique_lock lock(mutex);
        // Waits for exactly n held requests; with a download limit of n this shows n run at once.
        changed.wait(lock, [&] { return inside == n; });
    }
    void Open()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

struct GatedServer {
    HttpTestServer server;
    Gate gate;
    std::string png = TileBytes(true);

    GatedServer()
    {
        // Twelve x positions, row 3, each answered through the gate.
        for (int x = 0; x < 12; ++x)
            server.Set("/osm/4/" + std::to_string(x) + "/3.png",
                       orvane::test::RequestHandler([this](const RecordedRequest&) { return gate.Pass(png); }));
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(server.Port()); }
};

TEST(TileDownloadsLoopback, TwelveTilesFiveAtATime)
{
    TempDir dir;
    GatedServer tiles;
    TileDownloads downloads;
    const auto context = Context(dir / "Cache", &downloads, LocalCatalogue(dir, tiles.Host()));
    std::vector<std::shared_ptr<Tile>> list;
    for (std::int32_t x = 0; x < 12; ++x) list.push_back(CreateTile(context, x, 3, 5, kOsmMapnik, true));

    // Five requests held at the server prove five transfers run at the same time.
    tiles.gate.WaitInside(5);
    EXPECT_EQ(downloads.RunningDownloads(), 5);
    EXPECT_EQ(downloads.QueueLength(), 7u);
    EXPECT_EQ(downloads.StatusText(list.size(), 9), "Downloading...7 left");
    // Opening lets the held five finish and the seven waiting pass as they start.
    tiles.gate.Open();
    downloads.WaitForIdle();

    EXPECT_EQ(downloads.StatusText(list.size(), 9), "Ready (12:9)");
    EXPECT_EQ(tiles.gate.entered, 12);
    // At no time were more than five requests inside the server.
    EXPECT_LE(tiles.gate.maxInside, 5);
    for (const auto& tile : list) {
        EXPECT_FALSE(tile->DownloadRequested());
        EXPECT_NE(tile->Graphic(), nullptr);
        EXPECT_EQ(ReadFile(TileCachePath(*tile)), tiles.png);
    }
}

TEST(TileDownloadsLoopback, ClearingTheTileListDuringDownloadsIsSafe)
{
    TempDir dir;
    GatedServer tiles;
    std::vector<std::weak_ptr<Tile>> watch;
    {
        TileDownloads downloads;
        const auto context = Context(dir / "Cache", &downloads, LocalCatalogue(dir, tiles.Host()));
        std::vector<std::shared_ptr<Tile>> list;
        for (std::int32_t x = 0; x < 12; ++x) list.push_back(CreateTile(context, x, 3, 5, kOsmMapnik, true));
        // Weak pointers watch the tiles without keeping them alive.
        for (const auto& tile : list) watch.emplace_back(tile);

        tiles.gate.WaitInside(5);
        list.clear(); // the view drops its tiles while five downloads run and seven wait
        // Every tile, running or waiting, is still kept alive by the queue after the list dropped
        // it.
        for (const auto& w : watch) EXPECT_FALSE(w.expired());
        tiles.gate.Open();
        downloads.WaitForIdle();
        // All twelve were still fetched, the seven waiting ones included.
        EXPECT_EQ(tiles.gate.entered, 12);
    }
    // Every download wrote its file, and no tile outlived the last download.
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(ReadFile(TileCachePath(BuiltInCatalogue(), dir / "Cache", kOsmMapnik, x, 3, 5)), tiles.png);
    // Once the queue is destroyed, no tile is kept alive any longer.
    for (const auto& w : watch) EXPECT_TRUE(w.expired());
}

TEST(TileDownloadsLoopback, AHostGetsNoMoreThanItsMaxConnections)
{
    TempDir dir;
    GatedServer tiles;
    TileDownloads downloads;
    // A single entry whose MaxConnections of 2 is below the five allowed in all.
    WriteFile(dir / "maps.ini",
              "[Local]\nMT=21\nCachePath=OS\\SUR\\\nURL=" + tiles.Host() + "/osm/\nMaxConnections=2\n");
    const auto context = Context(dir / "Cache", &downloads, ReadMapCatalogue(dir / "maps.ini"));
    std::vector<std::shared_ptr<Tile>> list;
    for (std::int32_t x = 0; x < 12; ++x) list.push_back(CreateTile(context, x, 3, 5, kOsmMapnik, true));

    tiles.gate.WaitInside(2);
    EXPECT_EQ(downloads.RunningDownloads(), 2);
    // Two run and the other ten wait, though free slots remain overall.
    EXPECT_EQ(downloads.QueueLength(), 10u);
    tiles.gate.Open();
    downloads.WaitForIdle();
    EXPECT_EQ(tiles.gate.entered, 12);
    // Exactly two were inside at once: the limit was reached and never passed.
    EXPECT_EQ(tiles.gate.maxInside, 2);
    for (const auto& tile : list) EXPECT_NE(tile->Graphic(), nullptr);
}

// ---- proxies ----------------------------------------------------------------------------

struct ProxyCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> environment; // "PROXY" and "DEAD" stand for loopback ones
    bool configured;                                              // the settings name the good proxy
    bool throughProxy;                                            // else straight to the tile server
};

// Rows show: http_proxy, HTTP_PROXY and all_proxy are used for http addresses, https_proxy is not;
// no_proxy exempts a listed host but not others; configured settings beat both the environment and
// a no_proxy of "*".
const ProxyCase kProxyCases[] = {
    {"Direct", {}, false, false},
    {"HttpProxy", {{"http_proxy", "PROXY"}}, false, true},
    {"UpperCaseHttpProxy", {{"HTTP_PROXY", "PROXY"}}, false, true},
    {"AllProxy", {{"all_proxy", "PROXY"}}, false, true},
    {"HttpsProxyIsNotForHttp", {{"https_proxy", "PROXY"}}, false, false},
    {"NoProxyCoversTheHost", {{"http_proxy", "PROXY"}, {"no_proxy", "localhost,127.0.0.1"}}, false, false},
    {"NoProxyForOtherHosts", {{"http_proxy", "PROXY"}, {"NO_PROXY", "example.org,10.0.0.0/8"}}, false, true},
    {"SettingsWinOverTheEnvironment", {{"http_proxy", "DEAD"}}, true, true},
    {"SettingsWinOverNoProxy", {{"no_proxy", "*"}}, true, true},
};

class ProxyTest : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyTest, EveryRequestTakesTheChosenWay)
{
    const ProxyCase& c = GetParam();
    TempDir dir;
    HttpTestServer origin;
    HttpTestServer proxy;
    orvane::test::RefusingPort dead;
    const std::string png = TileBytes(true);
    // Both servers answer any path with the PNG, so only the request counts show which way was
    // taken.
    const auto answer = [&png](const RecordedRequest&) { return CannedResponse{200, png, {}, "image/png"}; };
    origin.SetFallback(answer);
    proxy.SetFallback(answer);
    std::map<std::string, std::string> variables;
    for (const auto& [name, value] : c.environment)
        variables[name] = std::string(value) == "PROXY"  ? proxy.BaseUrl()
                          : std::string(value) == "DEAD" ? dead.BaseUrl()
                                                         : value;
    TileDownloads downloads;
    // The queue reads its variables through this lookup, not the process environment; an unset
    // name gives null. The returned pointers stay valid because `variables` outlives the
    // downloads.
    downloads.SetProxyEnvironment(ProxyEnvironment::From([&variables](const char* name) -> const char* {
        const auto it = variables.find(name);
        return it != variables.end() ? it->second.c_str() : nullptr;
    }));
    // A configured proxy without user or password.
    if (c.configured) downloads.SetProxySettings(HttpProxy{"127.0.0.1", proxy.Port(), "", ""});
    const std::string host = "127.0.0.1:" + std::to_string(origin.Port());
    const auto context = Context(dir / "Cache", &downloads, LocalCatalogue(dir, host));

    std::vector<std::shared_ptr<Tile>> list;
    for (std::int32_t x = 0; x < 3; ++x) list.push_back(CreateTile(context, x, 3, 5, kOsmMapnik, true));
    downloads.WaitForIdle();

    // Every tile succeeds either way; the dead proxy from the environment never gets asked when
    // settings are present.
    for (const auto& tile : list) EXPECT_EQ(tile->ErrorText(), "") << tile->X;
    EXPECT_EQ(proxy.RequestCount(), c.throughProxy ? 3u : 0u);
    EXPECT_EQ(origin.RequestCount(), c.throughProxy ? 0u : 3u);
    // Requests through the proxy carry the origin's full URL.
    for (const RecordedRequest& r : proxy.Requests()) EXPECT_TRUE(r.target.starts_with("http://" + host + "/osm/"));
}

INSTANTIATE_TEST_SUITE_P(Rows, ProxyTest, ::testing::ValuesIn(kProxyCases), orvane::test::CaseName{});

// ---- refreshing cached tiles -------------------------------------------------------------

struct RefreshCase {
    const char* name;
    int ageDays;         // of the cache file
    int refreshDays;     // the context's refresh age; 0: no refreshing
    bool keptValidators; // an ETag and Last-Modified from the last answer beside the file
    int status;          // 304, or 200 with a new body and an ETag
    bool asked;
};

const RefreshCase kRefreshCases[] = {
    {"OlderAskedNotModifiedKeepsTheBytes", 10, 7, false, 304, true},
    {"OlderWithValidatorsAskedWithThem", 10, 7, true, 304, true},
    {"OlderReplacedByANewBody", 10, 7, true, 200, true},
    {"YoungerNotAsked", 3, 7, true, 200, false},
    {"NoRefreshingNeverAsked", 400, 0, false, 200, false},
};

class RefreshTest : public ::testing::TestWithParam<RefreshCase> {};

TEST_P(RefreshTest, ConditionalRequests)
{
    const RefreshCase& c = GetParam();
    TempDir dir;
    std::deque<std::function<void()>> bodies;
    std::vector<HttpRequest> requests;
    const std::string oldBytes = TileBytes(false);
    const std::string newBytes = TileBytes(true);
    auto client = [&](const HttpRequest& r) {
        requests.push_back(r);
        // A 304 comes with an empty body; a 200 brings the new bytes and, below, a new ETag.
        HttpResponse response = c.status == 304 ? HttpResponse{304, "HTTP/1.1 304 Not Modified", "", ""} : Ok(newBytes);
        if (c.status == 200) response.headers = {{"ETag", "\"v2\""}};
        return response;
    };
    // Bodies are held and run by the test; the null hook leaves random draws as they are by
    // default.
    TileDownloads downloads(
        TileDownloads::Hooks{[&bodies](std::function<void()> body) { bodies.push_back(std::move(body)); }, nullptr,
                             [&client] { return std::make_unique<FakeClient>(client); }});
    // Built directly, not through Context, so that refreshOlderThan can be set; left unset, no
    // refresh happens.
    TileContext context{std::make_shared<const TileSourceCatalogue>(BuiltInCatalogue()), dir / "Cache", &downloads};
    if (c.refreshDays > 0) context.refreshOlderThan = std::chrono::hours(24 * c.refreshDays);
    const auto shared = std::make_shared<const TileContext>(context);

    const fs::path file = TileCachePath(BuiltInCatalogue(), dir / "Cache", kGoogleMap, 5, 9, 5);
    WriteFile(file, oldBytes);
    // Backdates the file by the row's age in days.
    const auto written = fs::file_time_type::clock::now() - std::chrono::hours(24 * c.ageDays);
    fs::last_write_time(file, written);
    // The validators file beside the cache file keeps the last answer's ETag and Last-Modified as
    // header lines.
    if (c.keptValidators)
        WriteFile(ValidatorsPath(file), "ETag: \"v1\"\nLast-Modified: Tue, 03 Mar 2026 10:00:00 GMT\n");

    const auto tile = CreateTile(shared, 5, 9, 5, kGoogleMap, true);
    // Runs any download the tile started, on the test thread.
    while (!bodies.empty()) {
        auto body = std::move(bodies.front());
        bodies.pop_front();
        body();
    }
    // A refreshed tile also reads its file on the cache readers, so those reads must end before
    // the checks.
    downloads.WaitForCacheReads();

    // Only a file older than the refresh age is asked for again.
    ASSERT_EQ(requests.size(), c.asked ? 1u : 0u);
    // Every row ends with an image and no error, whether or not a request went out.
    EXPECT_NE(tile->Graphic(), nullptr);
    EXPECT_FALSE(tile->DownloadRequested());
    EXPECT_FALSE(tile->ReadingCache());
    EXPECT_EQ(tile->ErrorText(), "");
    if (!c.asked) {
        EXPECT_EQ(ReadFile(file), oldBytes);
        EXPECT_EQ(fs::last_write_time(file), written);
        return;
    }
    // Gives a request header's value, or "(none)" when it was not sent.
    auto header = [&](const char* name) {
        for (const HttpHeader& h : requests[0].headers)
            if (h.name == name) return h.value;
        return std::string("(none)");
    };
    EXPECT_EQ(header("If-None-Match"), c.keptValidators ? "\"v1\"" : "(none)");
    // Without kept validators there is no If-None-Match, and If-Modified-Since comes from the
    // file's own time, as an HTTP date.
    EXPECT_EQ(header("If-Modified-Since"), c.keptValidators ? "Tue, 03 Mar 2026 10:00:00 GMT"
                                                            : FormatHttpDate(std::chrono::file_clock::to_sys(written)));
    // Either way the file's time now says it was just confirmed or fetched.
    EXPECT_GT(fs::last_write_time(file), fs::file_time_type::clock::now() - std::chrono::hours(1));
    // A 304 keeps the old bytes, which still decode into the tile.
    if (c.status == 304) {
        EXPECT_EQ(ReadFile(file), oldBytes);
        EXPECT_EQ(tile->Graphic()->Width(), 8);
    } else {
        EXPECT_EQ(ReadFile(file), newBytes);
        // The validators file is rewritten with what the new answer carried: only its ETag.
        EXPECT_EQ(ReadFile(ValidatorsPath(file)), "ETag: \"v2\"\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RefreshTest, ::testing::ValuesIn(kRefreshCases), orvane::test::CaseName{});

TEST(TileDownloads, BytesOfOtherDownloadsAreCounted)
{
    TileDownloads downloads;
    // Bytes fetched outside tile downloads are added to the same counter.
    downloads.AddDownloadedBytes(1234);
    downloads.AddDownloadedBytes(66);
    EXPECT_EQ(downloads.DownloadedBytes(), 1300);
}

// ---- servers that misbehave --------------------------------------------------------------

struct OversizeCase {
    const char* name;
    MisbehavingServer::Part part;
};

// One server sends a body that never ends, the other announces a length above the limit.
const OversizeCase kOversizeCases[] = {
    {"EndlessBody", MisbehavingServer::Part::EndlessBody},
    {"HugeLengthAnnounced", MisbehavingServer::Part::HugeAnnounced},
};

class OversizeAnswerTest : public ::testing::TestWithParam<OversizeCase> {};

TEST_P(OversizeAnswerTest, FailsTheTileWithinTheLimit)
{
    TempDir dir;
    MisbehavingServer server(GetParam().part);
    TileDownloads downloads;
    const auto context = Context(dir / "Cache", &downloads, LocalCatalogue(dir, server.Host()));
    const auto tile = CreateTile(context, 5, 9, 5, kOsmMapnik, true);
    downloads.WaitForIdle();

    // Either way the tile fails with the limit in its text, nothing is written, and no bytes are
    // counted.
    EXPECT_EQ(tile->ErrorText(), msg::ResponseTooLarge(kMaxTileBodyBytes));
    EXPECT_TRUE(tile->DownloadRequested());
    EXPECT_EQ(tile->Graphic(), nullptr);
    EXPECT_FALSE(fs::exists(TileCachePath(*tile)));
    EXPECT_EQ(downloads.DownloadedBytes(), 0);
    EXPECT_FALSE(downloads.TileDownloaded());
}

INSTANTIATE_TEST_SUITE_P(Rows, OversizeAnswerTest, ::testing::ValuesIn(kOversizeCases), orvane::test::CaseName{});

TEST(TileDownloadsCancel, DestroyingTheQueueEndsTransfersToASilentServer)
{
    // The server accepts and never answers; it is released only when the
    // test ends, after the queue's destructor has returned.
    TempDir dir;
    MisbehavingServer server(MisbehavingServer::Part::Silent);
    auto downloads = std::make_unique<TileDownloads>();
    const auto context = Context(dir / "Cache", downloads.get(), LocalCatalogue(dir, server.Host()));
    std::vector<std::shared_ptr<Tile>> list;
    // Seven tiles: five transfers start and hang at the silent server, two wait.
    for (std::int32_t x = 0; x < 7; ++x) list.push_back(CreateTile(context, x, 3, 5, kOsmMapnik, true));
    server.WaitForRequests(5);
    EXPECT_EQ(downloads->QueueLength(), 2u);

    // Destroying the queue ends the running transfers and returns only after that.
    downloads.reset();

    EXPECT_EQ(server.Requests(), 5); // the two waiting were never started
    // The running five end with the cancelled text; the two waiting ones never got a text.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(list[i]->ErrorText(), msg::kTransferCancelled) << i;
    for (std::size_t i = 5; i < 7; ++i) EXPECT_EQ(list[i]->ErrorText(), "") << i;
    // No transfer left a file behind.
    for (const auto& tile : list) EXPECT_FALSE(fs::exists(TileCachePath(*tile)));
}

TEST(TileDownloadsCancel, CancelDownloadsStopsOnlyThoseOfOneContext)
{
    TempDir dir;
    MisbehavingServer server(MisbehavingServer::Part::Silent);
    FinishedTransfers finished;
    // The download threads are the test's, so that it knows when a download
    // has ended as a whole (its tile's text set, its slot given back).
    std::mutex mutex;
    std::condition_variable changed;
    int bodiesEnded = 0;
    std::list<std::jthread> threads;
    // Each body runs on its own thread, kept in the list, and counts itself once it has fully
    // ended.
    TileDownloads downloads(TileDownloads::Hooks{[&](std::function<void()> body) {
                                                     threads.emplace_back([&, body = std::move(body)] {
                                                         body();
                                                         const std::lock_guard lock(mutex);
                                                         ++bodiesEnded;
                                                         changed.notify_all();
                                                     });
                                                 },
                                                 nullptr, finished.Factory()});
    const TileSourceCatalogue catalogue = LocalCatalogue(dir, server.Host());
    // Two contexts over one cache and queue; the compile's decodes no images.
    const auto compile = Context(dir / "Cache", &downloads, catalogue, false);
    const auto view = Context(dir / "Cache", &downloads, catalogue);
    const auto compiled = CreateTile(compile, 1, 3, 5, kOsmMapnik, true);
    const auto shown = CreateTile(view, 2, 3, 5, kOsmMapnik, true);
    std::vector<std::shared_ptr<Tile>> waiting;
    // Odd x (3, 5) go to the compile and even x (4, 6) to the view; with x 1 and 2 that makes six,
    // of which five start.
    for (std::int32_t x = 3; x < 7; ++x)
        waiting.push_back(CreateTile(x % 2 ? compile : view, x, 3, 5, kOsmMapnik, true));
    server.WaitForRequests(5);
    ASSERT_EQ(downloads.QueueLength(), 1u); // x = 6, the view's

    // Only tiles of the compile's context are cancelled: x 1, 3 and 5.
    downloads.CancelDownloads(*compile);

    // The compile's three running transfers end; the view's go on.
    const auto ended = finished.WaitFor(3);
    ASSERT_EQ(ended.size(), 3u);
    for (const auto& [url, text] : ended) {
        EXPECT_EQ(text, msg::kTransferCancelled) << url;
        EXPECT_TRUE(url.ends_with("/1/3.png") || url.ends_with("/3/3.png") || url.ends_with("/5/3.png")) << url;
    }
    {
        std::unique_lock lock(mutex);
        // The transfers' end is not the bodies' end; waiting here makes sure every tile text is
        // set and slot returned.
        changed.wait(lock, [&] { return bodiesEnded == 3; });
    }
    EXPECT_EQ(compiled->ErrorText(), msg::kTransferCancelled);
    EXPECT_EQ(shown->ErrorText(), "");
    EXPECT_TRUE(shown->DownloadRequested());
    // A freed slot started the view's waiting tile.
    server.WaitForRequests(6);
    EXPECT_EQ(downloads.QueueLength(), 0u);
    // The view's tiles at x 2, 4 and 6 are running.
    EXPECT_EQ(downloads.RunningDownloads(), 3);
    // The view's transfers end too, before the threads are joined.
    downloads.CancelDownloads(*view);
    // Joined here because `downloads` is declared after `threads` and so would be destroyed first;
    // this way every body ends while the queue still exists.
    for (auto& thread : threads) thread.join();
}

} // namespace
} // namespace orvane::tiles
