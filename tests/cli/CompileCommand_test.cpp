/*
 * Runs `orvane compile` as a child process against a loopback tile server and checks what it
 * prints, which tiles it requests, what lands in the cache and what the written package or MBTiles
 * file holds. CompileSetup is the shared fixture: a temporary folder, a server that answers every
 * path with one small PNG unless `answers` overrides that path, a maps.ini naming that server, and
 * an environment with the proxy variables emptied. Each test adds plan regions with AddRegion and
 * then calls Compile, sometimes twice, so that the second run finds the cache the first one left.
 * Parameter tables cover proxy routing and refused options or inputs.
 */
#include "cli/CliRunner.hpp"
#include "conversion/MapPackage.hpp"
#include "geo/TileGrid.hpp"
#include "image/ImageCodecs.hpp"
#include "tiles/TileSourceCatalogue.hpp"
#include "util/Messages.hpp"

#include "support/CaseName.hpp"
#include "support/ConcurrencyCounter.hpp"
#include "support/HttpTestServer.hpp"
#include "support/TempDir.hpp"
#include "tiles/TileCache.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::cli {
namespace {

namespace fs = std::filesystem;

using test::CannedResponse;
using test::HttpTestServer;
using test::ReadFile;
using test::RecordedRequest;
using test::RunOrvane;
using test::RunResult;
using test::WriteFile;

// Builds a 4 x 4 colour image from a byte pattern and returns it encoded as PNG; the fixture
// serves these bytes as every good tile, so tests can compare package data with them byte for
// byte.
std::string SmallPng()
{
    image::RgbImage img(4, 4);
    // x runs over 12 bytes per row, three for each of the four pixels; each byte is x * 20 + y, so
    // byte 5 of row 2 gets 102.
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 12; ++x) img.Row(y)[x] = static_cast<std::uint8_t>(x * 20 + y);
    const auto bytes = image::EncodePng(img);
    return std::string(bytes.begin(), bytes.end());
}

/// A tile server for every OpenStreetMap path (the canned answer for those
/// in `answers`), a maps.ini pointing at it (Mapnik may be compiled, the
/// second layer not) and a plan.
struct CompileSetup {
    test::TempDir dir;
    HttpTestServer server;
    // The body the fallback returns for every path without an entry in `answers`.
    std::string png = SmallPng();
    std::map<std::string, CannedResponse> answers; // set before a compile runs
    // Used only by Compile; direct RunOrvane calls without it inherit the test's own proxy
    // settings.
    std::vector<std::string> env;

    CompileSetup()
    {
        // Looks `answers` up when a request arrives, so a test may fill it after construction; a
        // path without an entry gets a 200 carrying the PNG.
        server.SetFallback([this](const RecordedRequest& r) {
            if (const auto it = answers.find(r.path); it != answers.end()) return it->second;
            return CannedResponse{200, png, {}, "image/png"};
        });
        const std::string host = "127.0.0.1:" + std::to_string(server.Port());
        WriteFile(dir / "maps.ini", "[Local Mapnik]\nMT=21\nCachePath=OS\\SUR\\\nURL=" + host +
                                        "/osm/\n[Local Strict]\nName=Local Strict\nMT=22\nCachePath=OS\\MAP\\\nURL=" +
                                        host + "/tah/\nBulk=0\n");
        // Proxies of the environment the tests run in do not count.
        env = {"ORVANE_MAPS_INI=" + (dir / "maps.ini").string(),
               "http_proxy=",
               "HTTP_PROXY=",
               "https_proxy=",
               "HTTPS_PROXY=",
               "all_proxy=",
               "ALL_PROXY=",
               "no_proxy=",
               "NO_PROXY="};
    }
    // The same host string the constructor writes into maps.ini, for tests that rewrite it or
    // check proxied targets.
    std::string Host() const { return "127.0.0.1:" + std::to_string(server.Port()); }

    /// Adds the region from the centre of tile (c0, r0) to that of (c1, r1).
    void AddRegion(const std::string& plan, std::int32_t c0, std::int32_t r0, std::int32_t c1, std::int32_t r1,
                   std::int32_t level, tiles::MapType mapType)
    {
        // Uses tile centres in pixels: column 2474 at level 13 is pixel x 2474 * 256 + 128 =
        // 633472. The corners therefore lie inside the end tiles, and the region covers columns c0
        // to c1 and rows r0 to r1, so 2474 to 2505 gives 32 columns.
        auto lat = [&](std::int32_t row) { return std::to_string(geo::PixelYToLat(row * 256 + 128, level)); };
        auto lon = [&](std::int32_t col) { return std::to_string(geo::PixelXToLon(col * 256 + 128, level)); };
        const RunResult r =
            RunOrvane(dir, {"plan", "add", plan, "--top", lat(r0), "--left", lon(c0), "--bottom", lat(r1), "--right",
                            lon(c1), "--level", std::to_string(level), "--map-type", std::to_string(mapType)});
        // An ASSERT inside a void helper returns only from AddRegion, so the calling test keeps
        // running after a failed `plan add`.
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    // The cache folder comes first, then the test's options, then the plan and the output; the run
    // gets the proxy-free environment.
    RunResult Compile(std::vector<std::string> options, const std::string& plan, const std::string& output)
    {
        std::vector<std::string> args{"compile", "--cache", (dir / "Cache").string()};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(plan);
        args.push_back(output);
        return RunOrvane(dir, args, env);
    }
};

// Counts regular files at any depth; folders made for cache levels do not count, and each bool
// adds 0 or 1.
std::size_t FilesBelow(const fs::path& folder)
{
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder)) n += e.is_regular_file();
    return n;
}

TEST(CompileCommand, DownloadsCachesAndPacksARegionOfOver1000Tiles)
{
    CompileSetup s;
    const std::string plan = (s.dir / "city.mapp").string();
    s.AddRegion(plan, 2474, 1279, 2505, 1310, 13, tiles::kOsmMapnik); // 32 x 32 tiles

    // The output name has no extension and its folder out/ does not exist yet; the expected text
    // names both the .qvm and the .qvo written there.
    RunResult r = s.Compile({}, plan, (s.dir / "out/city").string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Map of 1024 tiles ready.\nWrote " + (s.dir / "out/city.qvm").string() + " and " +
                         (s.dir / "out/city.qvo").string() + "\n");
    EXPECT_EQ(r.err, ""); // no terminal: no progress line
    // One request and one cache file per tile: no tile is asked for twice, and nothing besides the
    // tiles is stored for these replies.
    EXPECT_EQ(s.server.RequestCount(), 1024u);
    EXPECT_EQ(FilesBelow(s.dir / "Cache"), 1024u);

    const conversion::MapPackageReader package(s.dir / "out/city.qvm", conversion::PackageLayout::Internal);
    ASSERT_EQ(package.Tiles().size(), 1024u);
    EXPECT_EQ(package.Header().startLevel, 13);
    // Tiles start at the region's left column and end at its bottom row.
    EXPECT_EQ(package.Tiles().front().x, 2474);
    EXPECT_EQ(package.Tiles().back().y, 1310);
    // Every served tile has the same bytes, so tile 517, or any other, must equal s.png.
    const auto data = package.ReadTileData(517);
    EXPECT_EQ(std::string(data.begin(), data.end()), s.png);

    // Offline, the same package comes from the cache alone.
    r = s.Compile({"--offline", "--quiet"}, plan, (s.dir / "again.qvm").string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The count is still 1024 from the first run, so the offline compile made no request.
    EXPECT_EQ(s.server.RequestCount(), 1024u);
    // The outputs are byte-identical, so the package depends only on the tiles and not on whether
    // they were downloaded in this run.
    EXPECT_EQ(ReadFile(s.dir / "again.qvm"), ReadFile(s.dir / "out/city.qvm"));
    EXPECT_EQ(ReadFile(s.dir / "again.qvo"), ReadFile(s.dir / "out/city.qvo"));
}

TEST(CompileCommand, CompilesIntoAnMBTilesFileWithTheSourcesCredit)
{
    CompileSetup s;
    const std::string plan = (s.dir / "city.mapp").string();
    s.AddRegion(plan, 2474, 1279, 2476, 1281, 13, tiles::kOsmMapnik); // 3 x 3 tiles
    // The first run only fills the cache; the second compiles offline from that cache into MBTiles
    // and adds ".mbtiles" to the bare name.
    RunResult r = s.Compile({"--quiet"}, plan, (s.dir / "city.qvm").string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = s.Compile({"--offline", "--format", "mbtiles"}, plan, (s.dir / "city").string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Map of 9 tiles ready.\nWrote " + (s.dir / "city.mbtiles").string() + "\n");

    // The same tiles as the package's, in the order both files are read.
    const auto tileLines = [&](const fs::path& file) {
        const RunResult info = RunOrvane(s.dir, {"info", file.string()});
        std::vector<std::string> lines;
        std::istringstream in(info.out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("tile ", 0) == 0 && line.find(": x=") != std::string::npos) {
                // x, y and level (the first three fields), and the format (the last).
                const std::size_t x = line.find("x=");
                // Starting at "x=", each find moves `end` to the next space, so after three passes
                // the substring spans the three fields x, y and level. The text from the last
                // space onward, space included, then supplies the format.
                std::size_t end = x;
                for (int field = 0; field < 3; ++field) end = line.find(' ', end + 1);
                lines.push_back(line.substr(x, end - x) + line.substr(line.rfind(' ')));
            }
        // Sorting makes the comparison ignore the order in which each info output lists its tiles.
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    EXPECT_EQ(tileLines(s.dir / "city.mbtiles"), tileLines(s.dir / "city.qvm"));
    EXPECT_EQ(tileLines(s.dir / "city.mbtiles").size(), 9u);
    const RunResult info = RunOrvane(s.dir, {"info", (s.dir / "city.mbtiles").string()});
    // The attribution comes from the tile source's credit rather than from anything in the plan.
    EXPECT_NE(info.out.find("metadata attribution: \u00A9 OpenStreetMap contributors\n"), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("metadata description: Compiled by Orvane Studio from 1 region of online tiles\n"),
              std::string::npos);
}

TEST(CompileCommand, NothingToPackFailsAndWritesNothing)
{
    CompileSetup s;
    const std::string plan = (s.dir / "small.mapp").string();
    // Level 6, columns 10 to 11 and rows 20 to 21 give 4 tiles, none of them cached yet.
    s.AddRegion(plan, 10, 20, 11, 21, 6, tiles::kOsmMapnik);
    RunResult r = s.Compile({"--offline"}, plan, (s.dir / "small.qvm").string());
    // Exit code 1 and no files: a package with no tiles is not written, and neither is its .qvo.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "4 tiles are not in the cache " + (s.dir / "Cache").string() +
                         " (compiled offline) and were left out\n" + std::string(msg::kNoTileCompiled) + "\n");
    EXPECT_EQ(s.server.RequestCount(), 0u);
    EXPECT_FALSE(fs::exists(s.dir / "small.qvm"));
    EXPECT_FALSE(fs::exists(s.dir / "small.qvo"));

    // Online, with every download failing, the same.
    for (int x = 10; x <= 11; ++x)
        for (int y = 20; y <= 21; ++y)
            s.answers["/osm/5/" + std::to_string(x) + "/" + std::to_string(y) + ".png"] = CannedResponse{404, "gone"};
    // The server path uses one level less than the plan, so tile (10, 20) at level 6 is asked for
    // as /osm/5/10/20.png, the path that now answers 404.
    r = s.Compile({}, plan, (s.dir / "small.qvm").string());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "4 tiles are not in the cache " + (s.dir / "Cache").string() +
                         " and were left out; first download failure: HTTP/1.1 404 Not Found\n" +
                         std::string(msg::kNoTileCompiled) + "\n");
    // Each of the 4 tiles is asked for exactly once, even though every request fails.
    EXPECT_EQ(s.server.RequestCount(), 4u);
    EXPECT_FALSE(fs::exists(s.dir / "small.qvm"));
}

TEST(CompileCommand, SomeTilesLeftOutStillSucceedsAndSaysHowMany)
{
    CompileSetup s;
    const std::string plan = (s.dir / "small.mapp").string();
    s.AddRegion(plan, 10, 20, 12, 21, 6, tiles::kOsmMapnik); // 6 tiles
    s.answers["/osm/5/10/20.png"] = CannedResponse{404, "gone"};
    s.answers["/osm/5/11/20.png"] = CannedResponse{200, "<html>quota exceeded</html>", {}, "text/html"};
    // A 200 whose PNG body is empty.
    s.answers["/osm/5/12/21.png"] = CannedResponse{200, "", {}, "image/png"};

    const RunResult r = s.Compile({}, plan, (s.dir / "small.qvm").string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Only the first line is checked; the second names the written files.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Map of 3 tiles ready.");
    // The HTML reply was stored in the cache unchanged, under the source's CachePath and a
    // two-digit level folder. Packing rejects it together with the empty file, which gives 2
    // non-image files and 1 missing tile, so 6 - 3 = 3 tiles are packed.
    const fs::path html = s.dir / "Cache/OS/SUR/06" / (geo::TileKey(11, 20, 6) + ".png");
    EXPECT_EQ(r.err, "1 tiles are not in the cache " + (s.dir / "Cache").string() +
                         " and were left out; first download failure: HTTP/1.1 404 Not Found\n"
                         "2 cache files are not JPEG or PNG images and were left out; the first is \"" +
                         html.string() + "\"\n");
    EXPECT_EQ(ReadFile(html), "<html>quota exceeded</html>");
    const conversion::MapPackageReader package(s.dir / "small.qvm", conversion::PackageLayout::Internal);
    EXPECT_EQ(package.Tiles().size(), 3u);
}

// ---- proxies, politeness and fresh tiles ------------------------------------------------

struct ProxyCase {
    const char* name;
    std::vector<std::string> environment; // "PROXY" and "DEAD" stand for loopback proxies
    bool proxyOption;                     // --proxy names the good one
    // Whether all 4 requests must reach the proxy server instead of the tile server.
    bool throughProxy;
};

const ProxyCase kProxyCases[] = {
    {"Direct", {}, false, false},
    {"HttpProxy", {"http_proxy=PROXY"}, false, true},
    {"UpperCaseHttpProxy", {"HTTP_PROXY=PROXY"}, false, true},
    {"NoProxyCoversTheHost", {"http_proxy=PROXY", "no_proxy=localhost,127.0.0.1"}, false, false},
    {"ProxyOptionWins", {"http_proxy=DEAD"}, true, true},
};

class CompileProxyTest : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(CompileProxyTest, EveryRequestTakesTheChosenWay)
{
    const ProxyCase& c = GetParam();
    CompileSetup s;
    HttpTestServer proxy;
    test::RefusingPort dead;
    // The proxy answers every request with the PNG, so a compile routed through it still gets its
    // tiles.
    proxy.SetFallback([&s](const RecordedRequest&) { return CannedResponse{200, s.png, {}, "image/png"}; });
    const std::string plan = (s.dir / "small.mapp").string();
    s.AddRegion(plan, 10, 20, 11, 21, 6, tiles::kOsmMapnik); // 4 tiles
    // Each variable is a copy; a PROXY or DEAD value becomes that server's base URL, and the
    // result is appended after the proxy variables CompileSetup emptied.
    for (std::string variable : c.environment) {
        const auto eq = variable.find('=');
        const std::string value = variable.substr(eq + 1);
        if (value == "PROXY") variable = variable.substr(0, eq + 1) + proxy.BaseUrl();
        if (value == "DEAD") variable = variable.substr(0, eq + 1) + dead.BaseUrl();
        s.env.push_back(variable);
    }
    std::vector<std::string> options;
    // --proxy is given as host:port with no scheme.
    if (c.proxyOption) options = {"--proxy", "127.0.0.1:" + std::to_string(proxy.Port())};

    const RunResult r = s.Compile(options, plan, (s.dir / "small.qvm").string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // 4 on one server and 0 on the other: every request went the same way and none were split.
    EXPECT_EQ(proxy.RequestCount(), c.throughProxy ? 4u : 0u);
    EXPECT_EQ(s.server.RequestCount(), c.throughProxy ? 0u : 4u);
    // A request sent through a proxy carries the tile server's absolute URL as its target, the
    // usual form for HTTP proxying.
    for (const RecordedRequest& q : proxy.Requests()) EXPECT_TRUE(q.target.starts_with("http://" + s.Host() + "/osm/"));
}

INSTANTIATE_TEST_SUITE_P(Rows, CompileProxyTest, ::testing::ValuesIn(kProxyCases), orvane::test::CaseName{});

TEST(CompileCommand, NoMoreRequestsAtOnceThanTheSourcesMaxConnections)
{
    CompileSetup s;
    test::ConcurrencyCounter counter(2);
    s.server.SetFallback([&](const RecordedRequest&) {
        counter.Enter();
        return CannedResponse{200, s.png, {}, "image/png"};
    });
    // Replaces maps.ini with one MT=21 source limited to 2 connections, so the kOsmMapnik plan
    // below draws on that limit.
    WriteFile(s.dir / "maps.ini",
              "[Polite]\nMT=21\nCachePath=OS\\SUR\\\nURL=" + s.Host() + "/osm/\nMaxConnections=2\n");
    const std::string plan = (s.dir / "polite.mapp").string();
    // Columns 10 to 13 and rows 20 to 23.
    s.AddRegion(plan, 10, 20, 13, 23, 6, tiles::kOsmMapnik); // 16 tiles

    const RunResult r = s.Compile({}, plan, (s.dir / "polite.qvm").string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(s.server.RequestCount(), 16u);
    // Expecting exactly 2, not merely at most 2, also requires that two requests were handled at
    // the same time.
    EXPECT_EQ(counter.Most(), 2);
}

TEST(CompileCommand, RefreshOlderThanAsksAgainOnlyForOlderTiles)
{
    CompileSetup s;
    const std::string plan = (s.dir / "block.mapp").string();
    s.AddRegion(plan, 10, 20, 12, 21, 6, tiles::kOsmMapnik); // 3 x 2 tiles, all cached
    const tiles::TileSourceCatalogue catalogue = tiles::ReadMapCatalogue(s.dir / "maps.ini");
    auto file = [&](std::int32_t x, std::int32_t y) {
        // The cache file path of a level-6 tile of the Mapnik source.
        return tiles::TileCachePath(catalogue, s.dir / "Cache", tiles::kOsmMapnik, x, y, 6);
    };
    // Starts with the 8-byte PNG signature, enough for packing to accept it: the package below
    // holds all 6 tiles.
    const std::string cachedBytes = "\x89PNG\r\n\x1a\n cached";
    const auto now = fs::file_time_type::clock::now();
    const auto tenDaysAgo = now - std::chrono::hours(240);
    const auto twoDaysAgo = now - std::chrono::hours(48);
    for (std::int32_t x = 10; x <= 12; ++x)
        for (std::int32_t y = 20; y <= 21; ++y) {
            WriteFile(file(x, y), cachedBytes);
            // Only (10, 20) and (11, 20) get the ten-day time; the other four are two days old,
            // under the 7-day limit.
            fs::last_write_time(file(x, y), y == 20 && x < 12 ? tenDaysAgo : twoDaysAgo);
        }
    // The validators file beside (11, 20) holds an ETag, which must come back as If-None-Match.
    WriteFile(tiles::ValidatorsPath(file(11, 20)), "ETag: \"e11\"\n");
    // Of the two older than a week, tile 10 has not changed and tile 11 has.
    s.answers["/osm/5/10/20.png"] = CannedResponse{304, ""};
    s.answers["/osm/5/11/20.png"] = CannedResponse{200, s.png, {{"ETag", "\"e11-new\""}}, "image/png"};

    RunResult r = s.Compile({"--refresh-older-than", "7"}, plan, (s.dir / "block.qvm").string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto requests = s.server.Requests();
    // Only the two tiles older than 7 days are asked for again.
    ASSERT_EQ(requests.size(), 2u);
    for (const RecordedRequest& q : requests) {
        SCOPED_TRACE(q.path);
        EXPECT_TRUE(q.path == "/osm/5/10/20.png" || q.path == "/osm/5/11/20.png");
        // If-Modified-Since must equal the cache file's time, converted from the file clock to
        // system time before formatting.
        EXPECT_EQ(q.Header("If-Modified-Since"), FormatHttpDate(std::chrono::file_clock::to_sys(tenDaysAgo)));
        // Tile (10, 20) has no validators file, so it sends no ETag.
        EXPECT_EQ(q.Header("If-None-Match"), q.path == "/osm/5/11/20.png" ? "\"e11\"" : "");
    }
    // 304: the bytes stay and their time is renewed; 200: new bytes and validators.
    EXPECT_EQ(ReadFile(file(10, 20)), cachedBytes);
    // A 304 keeps the bytes but renews the file time to within the last hour, so the tile counts
    // as fresh on later runs.
    EXPECT_GT(fs::last_write_time(file(10, 20)), now - std::chrono::hours(1));
    EXPECT_EQ(ReadFile(file(11, 20)), s.png);
    EXPECT_EQ(ReadFile(tiles::ValidatorsPath(file(11, 20))), "ETag: \"e11-new\"\n");
    EXPECT_EQ(ReadFile(file(12, 20)), cachedBytes);
    // A tile that was not asked for keeps its exact time.
    EXPECT_EQ(fs::last_write_time(file(12, 20)), twoDaysAgo);
    const conversion::MapPackageReader package(s.dir / "block.qvm", conversion::PackageLayout::Internal);
    ASSERT_EQ(package.Tiles().size(), 6u);
    const auto third = package.ReadTileData(2); // column by column: (11, 20)
    EXPECT_EQ(std::string(third.begin(), third.end()), s.png);

    // Without the option a cached tile is never asked for again.
    r = s.Compile({}, plan, (s.dir / "again.qvm").string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The count stays at the 2 from the first run.
    EXPECT_EQ(s.server.RequestCount(), 2u);
}

struct FailCase {
    const char* name;
    std::vector<std::string> args; // after "compile"; PLAN is the test's plan
    // 2 for rejected arguments, 1 for a refusal or unreadable input, as the table rows show.
    int exitCode;
    // Standard error must begin with this text; what follows is not checked.
    std::string errStart;
    bool mapsIniMissing = false; // ORVANE_MAPS_INI names no file
};

class CompileCommandFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(CompileCommandFailure, RefusesWithAClearMessage)
{
    const FailCase& c = GetParam();
    CompileSetup s;
    const std::string plan = (s.dir / "strict.mapp").string();
    // The plan uses kOsmOsmrender, served by Local Strict with Bulk=0, so even a well-formed
    // command fails, as the SourceForbidsBulk row shows.
    s.AddRegion(plan, 10, 20, 11, 21, 6, tiles::kOsmOsmrender);
    std::vector<std::string> args{"compile", "--cache", (s.dir / "Cache").string()};
    // The placeholders PLAN, OUT and MISSING become paths in the test folder; any other argument
    // passes through unchanged.
    for (const auto& a : c.args) {
        if (a == "PLAN") args.push_back(plan);
        else if (a == "OUT") args.push_back((s.dir / "out.qvm").string());
        else if (a == "MISSING") args.push_back((s.dir / "none.mapp").string());
        else args.push_back(a);
    }
    // With a missing maps.ini, only that variable is set.
    const std::vector<std::string> env =
        c.mapsIniMissing ? std::vector<std::string>{"ORVANE_MAPS_INI=" + (s.dir / "gone.ini").string()} : s.env;
    const RunResult r = RunOrvane(s.dir, args, env);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // Compares only the first errStart.size() characters.
    EXPECT_EQ(r.err.substr(0, std::string(c.errStart).size()), c.errStart) << r.err;
    EXPECT_FALSE(fs::exists(s.dir / "out.qvm"));
    // Every case must fail before any download.
    EXPECT_EQ(s.server.RequestCount(), 0u);
}

// RateNotANumber shows that options also accept the name=value form; the range messages give each
// option's bounds, such as 0.01 to 1000 for --rate.
const FailCase kFailCases[] = {
    {"SourceForbidsBulk", {"PLAN", "OUT"}, 1, msg::BulkDownloadRefused("Local Strict") + "\n"},
    {"MissingPlan", {"MISSING", "OUT"}, 1, "Cannot open file "},
    {"NoOutput", {"PLAN"}, 2, "orvane compile: expected PLAN and OUTPUT"},
    {"UnknownOption", {"--fast", "PLAN", "OUT"}, 2, "orvane compile: unknown option --fast"},
    {"RateZero",
     {"--rate", "0", "PLAN", "OUT"},
     2,
     "orvane compile: option --rate takes a number from 0.01 to 1000, not \"0\""},
    {"RateNotANumber",
     {"--rate=fast", "PLAN", "OUT"},
     2,
     "orvane compile: option --rate takes a decimal number, not \"fast\""},
    {"RefreshNegative",
     {"--refresh-older-than", "-1", "PLAN", "OUT"},
     2,
     "orvane compile: option --refresh-older-than takes a number from 0 to 36500, not \"-1\""},
    {"ProxyEmpty", {"--proxy", "", "PLAN", "OUT"}, 2, "orvane compile: option --proxy needs a proxy address"},
    {"MapsIniNamedButMissing", {"PLAN", "OUT"}, 1, msg::MapsIniUnreadable("Cannot open file "), true},
};

INSTANTIATE_TEST_SUITE_P(Cases, CompileCommandFailure, ::testing::ValuesIn(kFailCases), orvane::test::CaseName{});

} // namespace
} // namespace orvane::cli
