/*
 * Tests CompileRegions, which turns a list of regions into a tile package: each region's tiles
 * come from the cache or from a loopback HTTP server through the download queue a map view also
 * uses, and are then packed into a .qvm file with a .qvo beside it. A Compiler bundles a temporary
 * directory, a TileServer that can hold answers, recorded transfers, the queue, a tile context and
 * a view; RecordingProgress keeps the counts it is given and can ask to cancel. Tests cover
 * packing order, overlapping regions, cache-only and offline cases, failed and unusable answers,
 * cancelling, lists refused before anything is created, and how TilesOfRegion clamps to the world.
 */
#include "mapview/CompileRegions.hpp"

#include "conversion/MapPackage.hpp"
#include "geo/TileGrid.hpp"
#include "image/ImageCodecs.hpp"
#include "mapview/MapViewModel.hpp"
#include "mapview/RegionSize.hpp"
#include "support/CaseName.hpp"
#include "support/HttpTestServer.hpp"
#include "support/TempDir.hpp"
#include "tiles/TileCache.hpp"
#include "tiles/TileDownloads.hpp"
#include "tiles/TileFixtures.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace orvane::mapview {
namespace {

namespace fs = std::filesystem;
using orvane::test::CannedResponse;
using orvane::test::HttpTestServer;
using orvane::test::ReadFile;
using orvane::test::RecordedRequest;
using orvane::test::TempDir;
using orvane::test::WriteFile;

// kMapnik tiles are served under /osm/ and kTransport under /tah/, as the packed bytes checked
// below show.
constexpr tiles::MapType kMapnik = tiles::kOsmMapnik;
constexpr tiles::MapType kTransport = tiles::kOsmOsmrender;
constexpr tiles::MapType kStrict = tiles::kGurtamMap; // Bulk=0 in the local catalogue
constexpr tiles::MapType kCustom1 = tiles::kCustomMap1;

/// The bytes the server sends for one tile: a 2 x 2 PNG that tells the
/// layer and the cell apart.
std::string TileBody(const std::string& layer, std::int32_t x, std::int32_t y)
{
    // A 2 × 2 RGB image, so each row is six bytes.
    image::RgbImage img(2, 2);
    for (std::int32_t r = 0; r < 2; ++r) {
        std::uint8_t* p = img.Row(r);
        // Both rows hold the low and high bytes of x and y, one byte from the layer name and a
        // constant, so the layers and cells used here give different PNG bytes.
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(y);
        p[2] = static_cast<std::uint8_t>(layer.size() + layer[0]);
        p[3] = static_cast<std::uint8_t>(x >> 8);
        p[4] = static_cast<std::uint8_t>(y >> 8);
        p[5] = 7;
    }
    // The encoded bytes are copied into a string so they can be compared with cache files and
    // packed data.
    const auto bytes = image::EncodePng(img);
    return std::string(bytes.begin(), bytes.end());
}

/// A tile server for "/<layer>/<z>/<x>/<y>.png", answering 404 for the
/// paths in `missing` and the canned answer for those in `answers`,
/// optionally holding every answer until opened.
struct TileServer {
    HttpTestServer server;
    std::set<std::string> missing;
    std::map<std::string, CannedResponse> answers;
    std::mutex mutex;
    std::condition_variable opened;
    // While true, every request waits inside the fallback until Open is called.
    bool gated = false;
    // Number of requests now held at the gate; WaitForRequest waits for it to be above zero.
    int waiting = 0;

    TileServer()
    {
        server.SetFallback([this](const RecordedRequest& r) {
            {
                std::unique_lock lock(mutex);
                ++waiting;
                opened.notify_all();
                opened.wait(lock, [this] { return !gated; });
                --waiting;
                // The 404 set and canned answers are looked up under the lock; any other path gets
                // a tile built from the path.
                if (missing.count(r.path)) return CannedResponse{404, "no such tile"};
                if (const auto it = answers.find(r.path); it != answers.end()) return it->second;
            }
            char layer[16] = {};
            int z = 0, x = 0, y = 0;
            // The path must be a layer of up to 15 lowercase letters and three integers, or the
            // answer is 400; the z read from the path does not change the tile body.
            if (std::sscanf(r.path.c_str(), "/%15[a-z]/%d/%d/%d.png", layer, &z, &x, &y) != 4)
                return CannedResponse{400, "bad path"};
            return CannedResponse{200, TileBody(layer, x, y), {}, "image/png"};
        });
    }
    // The destructor body runs before any member is destroyed, so requests still held at the gate
    // are released while the mutex and condition they wait on still exist.
    ~TileServer() { Open(); }

    void Open()
    {
        std::lock_guard lock(mutex);
        gated = false;
        opened.notify_all();
    }
    void WaitForRequest()
    {
        std::unique_lock lock(mutex);
        // Returns once a request has reached the gate, which the cancel test uses to cancel while
        // a transfer is in flight.
        opened.wait(lock, [this] { return waiting > 0; });
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(server.Port()); }
};

tiles::TileSourceCatalogue LocalCatalogue(const std::string& host)
{
    // The three loopback sections point at /osm/, /tah/ and /gur/ on the host; the strict one sets
    // Bulk=0, and the Custom 1 section gives no URL, so its tiles can only come from the cache.
    return tiles::ParseMapsIni("[Local Mapnik]\nMT=21\nCachePath=OS\\SUR\\\nURL=" + host +
                               "/osm/\n[Local Transport]\nMT=22\nCachePath=OS\\MAP\\\nURL=" + host +
                               "/tah/\n[Local Strict]\nMT=26\nCachePath=GT\\\nURL=" + host +
                               "/gur/\nName=Local Strict\nBulk=0\n[Custom 1]\nMT=9\nCachePath=MP\\SUR\\\n");
}

/// The region whose corners are the centres of tiles (c0, r0) and (c1, r1).
CompileRegion RegionOfCells(std::int32_t c0, std::int32_t r0, std::int32_t c1, std::int32_t r1, std::int32_t level,
                            tiles::MapType mt)
{
    CompileRegion r;
    // Corners sit at tile centres (+128 of 256 pixels), so each corner lies inside its cell rather
    // than on a border, and the region covers columns c0..c1 and rows r0..r1.
    r.topLat = geo::PixelYToLat(r0 * 256 + 128, level);
    r.leftLon = geo::PixelXToLon(c0 * 256 + 128, level);
    r.bottomLat = geo::PixelYToLat(r1 * 256 + 128, level);
    r.rightLon = geo::PixelXToLon(c1 * 256 + 128, level);
    r.level = level;
    r.mapType = mt;
    return r;
}

// The page test's example edges at level 13 in kMapnik, with the caption the compile list would
// show.
const CompileRegion kExample{55.80, 37.50, 55.70, 37.70, 13, kMapnik, "13/9:OpenStreetMap Mapnik"};

class RecordingProgress final : public CompileProgress {
public:
    std::int64_t created = 0;
    std::int64_t total = 0;
    std::size_t mostWaiting = 0;
    // Called with the queued plus running count from the last TilesToDownload call.
    std::function<bool(std::size_t)> cancelWhen; // given the tiles waiting

    void TilesCreated(std::int64_t done, std::int64_t all) override
    {
        created = done;
        total = all;
    }
    void TilesToDownload(std::size_t queued, int running) override
    {
        m_waiting = queued + static_cast<std::size_t>(running);
        mostWaiting = std::max(mostWaiting, m_waiting);
    }
    // With no callback set, no cancel is ever requested.
    bool CancelRequested() override { return cancelWhen && cancelWhen(m_waiting); }

private:
    std::size_t m_waiting = 0;
};

/// One compile set-up: a server, a cache, a queue whose transfers are
/// recorded, and a view over the same context.
struct Compiler {
    TempDir dir;
    TileServer tiles;
    tiles::test::FinishedTransfers transfers;
    // Apart from the two null hooks, only the transfer factory is given, so every finished
    // transfer is recorded in `transfers`.
    tiles::TileDownloads downloads{tiles::TileDownloads::Hooks{nullptr, nullptr, transfers.Factory()}};
    // Declared after downloads, and the view after the context, because each uses the one before;
    // members are destroyed in reverse, so the view goes first.
    std::shared_ptr<const tiles::TileContext> context =
        tiles::test::Context(dir / "Cache", &downloads, LocalCatalogue(tiles.Host()));
    MapViewModel view{context};
    RecordingProgress progress;

    CompileResult Run(const std::vector<CompileRegion>& regions, const std::string& name = "out/map.qvm",
                      const CompileOptions& options = {})
    {
        // The output path lies inside the temporary directory, by default out/map.qvm.
        return CompileRegions(*context, regions, dir / name, progress, options);
    }
    fs::path CachePath(tiles::MapType mt, std::int32_t x, std::int32_t y, std::int32_t level) const
    {
        // The file where the cache keeps that tile; tests write fixtures there and read back what
        // the compile cached.
        return tiles::TileCachePath(*context->catalogue, context->cacheFolder, mt, x, y, level);
    }
};

struct PackedTile {
    std::int32_t x, y, level;
    std::string data;
    bool operator==(const PackedTile&) const = default;
};

std::vector<PackedTile> ReadPackage(const fs::path& qvm)
{
    // The .qvm is read with the Internal layout; the .qvo is opened with External further down.
    const auto reader = conversion::MapPackageReader(qvm, conversion::PackageLayout::Internal);
    std::vector<PackedTile> out;
    for (std::size_t i = 0; i < reader.Tiles().size(); ++i) {
        const auto& t = reader.Tiles()[i];
        const auto data = reader.ReadTileData(i);
        // One entry per packed tile, in the order the package holds them.
        out.push_back({t.x, t.y, t.level, std::string(data.begin(), data.end())});
    }
    return out;
}

// ---- compiling against the loopback server ------------------------------------------------

TEST(CompileRegions, ExampleRegionDownloadsCachesAndPacksItsNineTiles)
{
    Compiler c;
    const CompileResult r = c.Run({kExample});

    EXPECT_FALSE(r.cancelled);
    EXPECT_TRUE(r.written);
    EXPECT_EQ(r.tileCount, 9);
    EXPECT_EQ(r.missingTiles, 0);
    EXPECT_EQ(r.message, "Map of 9 tiles ready.");
    EXPECT_EQ(r.qvmFile, c.dir / "out/map.qvm");
    // Nine requests for nine tiles: none is asked for twice.
    EXPECT_EQ(c.tiles.server.RequestCount(), 9u);
    EXPECT_EQ(c.progress.created, 9);
    EXPECT_EQ(c.progress.total, 9);

    // Column by column from the top left, each with the bytes served.
    std::vector<PackedTile> expected;
    // x outer and y inner gives the column-by-column order the package is expected to have.
    for (std::int32_t x = 2474; x <= 2476; ++x)
        for (std::int32_t y = 1279; y <= 1281; ++y) {
            expected.push_back({x, y, 13, TileBody("osm", x, y)});
            EXPECT_EQ(ReadFile(c.CachePath(kMapnik, x, y, 13)), TileBody("osm", x, y));
        }
    EXPECT_EQ(ReadPackage(r.qvmFile), expected);
    const auto header = conversion::MapPackageReader(r.qvmFile, conversion::PackageLayout::Internal).Header();
    // 55°45' and 37°36' equal 55.75 and 37.6, the midpoints of the example's edges.
    EXPECT_EQ(header.latDegrees, 55);
    EXPECT_EQ(header.latMinutes, 45);
    EXPECT_EQ(header.lonDegrees, 37);
    EXPECT_EQ(header.lonMinutes, 36);
    EXPECT_EQ(header.startLevel, 13);
    EXPECT_EQ(conversion::MapPackageReader(r.qvoFile, conversion::PackageLayout::External).Tiles().size(), 9u);
}

TEST(CompileRegions, TheViewKeepsItsLevelLayerAndTiles)
{
    // The compile has a tile list of its own: the view shows what it showed,
    // with its images, instead of blank compiled tiles at the first entry's
    // layer.
    Compiler c;
    c.view.SetLevel(7);
    c.view.SetMapType(kTransport);
    c.view.SetCentre(10000, 5000);
    c.view.PreparePaint(505, 483);
    // Waiting for idle lets the view's nine tiles get their images before the compile starts.
    c.downloads.WaitForIdle();
    const std::vector<std::shared_ptr<tiles::Tile>> before(c.view.Tiles().begin(), c.view.Tiles().end());
    ASSERT_EQ(before.size(), 9u);

    const CompileResult r = c.Run({kExample, RegionOfCells(1, 1, 2, 2, 3, kMapnik)});
    // 13 = 9 + 4, as RegionOfCells(1, 1, 2, 2) is two columns by two rows.
    EXPECT_EQ(r.tileCount, 13);

    EXPECT_EQ(c.view.Level(), 7);
    EXPECT_EQ(c.view.GetMapType(), kTransport);
    const std::vector<std::shared_ptr<tiles::Tile>> after(c.view.Tiles().begin(), c.view.Tiles().end());
    // The same shared pointers: the compile neither replaced nor dropped the view's tiles.
    EXPECT_EQ(after, before);
    for (const auto& tile : after) EXPECT_NE(tile->Graphic(), nullptr) << tile->Key;
}

TEST(CompileRegions, RunsOnAWorkerWhileTheViewKeepsPainting)
{
    Compiler c;
    c.view.SetLevel(6);
    c.view.SetMapType(kMapnik);
    c.view.SetCentre(5000, 3000);
    std::atomic<bool> done{false};
    CompileResult r;
    std::string failure;
    // The compile runs on its own thread while this one paints; an exception is kept as text and
    // checked after the join.
    std::jthread worker([&] {
        try {
            r = c.Run({kExample, RegionOfCells(600, 300, 603, 301, 11, kTransport)});
        } catch (const std::exception& e) {
            failure = e.what();
        }
        done.store(true);
    });
    std::size_t paints = 0;
    while (!done.load()) {
        const auto cells = c.view.PreparePaint(1024, 768);
        // Every paint during the compile still yields the view's 35 cells.
        ASSERT_EQ(cells.size(), 35u);
        ++paints;
    }
    worker.join();
    c.downloads.WaitForIdle();

    ASSERT_EQ(failure, "");
    EXPECT_GT(paints, 0u);
    // 17 = 9 + 8, as the second region spans columns 600..603 and rows 300..301.
    EXPECT_EQ(r.tileCount, 17);
    EXPECT_EQ(ReadPackage(r.qvmFile).size(), 17u);
    EXPECT_EQ(c.view.TileCount(), 35u);
    for (const auto& tile : c.view.Tiles()) {
        EXPECT_EQ(tile->Level, 6);
        EXPECT_EQ(tile->MT, kMapnik);
        EXPECT_NE(tile->Graphic(), nullptr) << tile->Key;
    }
}

TEST(CompileRegions, OverlappingRegionsGiveEachSharedTileOnceAndTheLastEntryWins)
{
    Compiler c;
    // a and b share a 2 × 2 block of cells; the third entry covers a's cells in the other layer.
    const CompileRegion a = RegionOfCells(2474, 1279, 2476, 1281, 13, kMapnik);
    const CompileRegion b = RegionOfCells(2475, 1280, 2477, 1282, 13, kMapnik);
    const CompileRegion sameCellsOtherLayer = RegionOfCells(2474, 1279, 2476, 1281, 13, kTransport);
    const CompileResult r = c.Run({a, b, sameCellsOtherLayer});

    // Created last entry first: the other layer's 9, b's 9, a's 5 not in b.
    EXPECT_EQ(c.tiles.server.RequestCount(), 23u);
    // 27 = 3 × 9 tiles created, although only 14 distinct cells remain.
    EXPECT_EQ(c.progress.total, 27);
    // 14 = the third entry's nine cells plus b's five cells outside them.
    ASSERT_EQ(r.tileCount, 14);
    EXPECT_EQ(r.message, "Map of 14 tiles ready.");
    const auto packed = ReadPackage(r.qvmFile);
    std::set<std::tuple<int, int, int>> cells;
    for (std::size_t i = 0; i < packed.size(); ++i) {
        const auto& t = packed[i];
        EXPECT_TRUE(cells.insert({t.x, t.y, t.level}).second) << t.x << "," << t.y;
        // The transport layer's nine come first, then the osm bytes of b's five other cells.
        EXPECT_EQ(t.data, TileBody(i < 9 ? "tah" : "osm", t.x, t.y)) << i;
    }
}

TEST(CompileRegions, CustomRegionWithoutImportedTilesGivesAnEmptyPackage)
{
    Compiler c;
    // Three columns by three rows in the custom layer, which has no URL, so nothing is requested
    // and all nine are missing.
    const CompileResult r = c.Run({RegionOfCells(10, 20, 12, 22, 6, kCustom1)});
    EXPECT_TRUE(r.written);
    EXPECT_EQ(r.tileCount, 0);
    EXPECT_EQ(r.missingTiles, 9);
    EXPECT_EQ(r.message, "Map of 0 tiles ready.");
    EXPECT_EQ(c.tiles.server.RequestCount(), 0u);
    EXPECT_TRUE(ReadPackage(r.qvmFile).empty());
    EXPECT_TRUE(fs::exists(r.qvoFile));
    // Only the .qvm and .qvo are written; no .qvp.
    EXPECT_FALSE(fs::exists(c.dir / "out/map.qvp"));

    // Asked not to, it writes nothing at all.
    CompileOptions options;
    options.writeEmptyPackage = false;
    // With writeEmptyPackage off, the none directory is still there but holds no file.
    const CompileResult none = c.Run({RegionOfCells(10, 20, 12, 22, 6, kCustom1)}, "none/map.qvm", options);
    EXPECT_FALSE(none.written);
    EXPECT_EQ(none.tileCount, 0);
    EXPECT_EQ(none.missingTiles, 9);
    EXPECT_TRUE(fs::is_empty(c.dir / "none"));
}

TEST(CompileRegions, PlanSavedAndLoadedGivesTheSameCaptionsAndPackage)
{
    Compiler c;
    std::vector<CompileRegion> regions;
    for (const auto& [region, layer] : {std::pair{RegionOfCells(2474, 1279, 2476, 1281, 13, kMapnik), kMapnik},
                                        std::pair{RegionOfCells(600, 300, 603, 301, 11, kTransport), kTransport},
                                        std::pair{RegionOfCells(1, 1, 2, 2, 3, kMapnik), kMapnik}}) {
        // The edges go through MakeCompileRegion, so the captions are built from the level, the
        // tile count and the layer name.
        const RegionEdges edges{region.topLat, region.leftLon, region.bottomLat, region.rightLon};
        regions.push_back(MakeCompileRegion(edges, region.level, layer, LayerName(layer)));
    }
    // SavePlan is given a name without an extension and returns the path it wrote, which LoadPlan
    // reads.
    const fs::path plan = SavePlan(c.dir / "moscow", regions);
    std::vector<CompileRegion> loaded;
    LoadPlan(plan, loaded);
    ASSERT_EQ(loaded.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(loaded[i].caption, regions[i].caption);
    EXPECT_EQ(loaded[0].caption, "13/9:OpenStreetMap Mapnik");

    const CompileResult first = c.Run(regions, "first.qvm");
    const std::size_t requests = c.tiles.server.RequestCount();
    const CompileResult second = c.Run(loaded, "second.qvm");
    // The second compile takes every tile from the cache the first one filled.
    EXPECT_EQ(c.tiles.server.RequestCount(), requests); // everything came from the cache
    // 21 = 9 + 8 + 4 tiles from the three regions.
    EXPECT_EQ(first.tileCount, 21);
    // Identical bytes from the saved and the loaded list.
    EXPECT_EQ(ReadFile(first.qvmFile), ReadFile(second.qvmFile));
    EXPECT_EQ(ReadFile(first.qvoFile), ReadFile(second.qvoFile));
}

TEST(CompileRegions, SourceWithoutBulkIsRefusedUnlessNothingIsDownloaded)
{
    Compiler c;
    const CompileRegion strict = RegionOfCells(40, 50, 42, 52, 8, kStrict);
    c.view.SetLevel(4);
    // The view holds one level 4 tile, so the checks below can see that the refusal leaves it
    // alone.
    c.view.GetViewTile(1, 1);
    try {
        // The strict source would need downloads, so the whole list is refused before any request,
        // even for kExample.
        c.Run({kExample, strict});
        FAIL() << "no refusal";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), msg::BulkDownloadRefused("Local Strict", msg::kCompileOfflineInWindow));
    }
    EXPECT_EQ(c.tiles.server.RequestCount(), 0u);
    EXPECT_FALSE(fs::exists(c.dir / "out/map.qvm"));
    EXPECT_EQ(c.view.TileCount(), 1u);
    EXPECT_EQ(c.view.Level(), 4);

    // Offline, what the cache holds is packed.
    const std::string cached1 = TileBody("gur", 40, 50);
    const std::string cached2 = TileBody("gur", 42, 52);
    WriteFile(c.CachePath(kStrict, 40, 50, 8), cached1);
    WriteFile(c.CachePath(kStrict, 42, 52, 8), cached2);
    c.downloads.SetOnlineMode(false);
    // Offline, only the two cached cells are packed; the other 7 of the 3 × 3 are missing.
    CompileResult r = c.Run({strict});
    EXPECT_EQ(r.tileCount, 2);
    EXPECT_EQ(r.missingTiles, 7);
    EXPECT_EQ(ReadPackage(r.qvmFile), (std::vector<PackedTile>{{40, 50, 8, cached1}, {42, 52, 8, cached2}}));

    // Online with the whole region cached nothing needs downloading.
    c.downloads.SetOnlineMode(true);
    for (std::int32_t x = 40; x <= 42; ++x)
        for (std::int32_t y = 50; y <= 52; ++y)
            if (!fs::exists(c.CachePath(kStrict, x, y, 8))) WriteFile(c.CachePath(kStrict, x, y, 8), cached1);
    r = c.Run({strict});
    EXPECT_EQ(r.tileCount, 9);
    EXPECT_EQ(c.tiles.server.RequestCount(), 0u);
}

TEST(CompileRegions, FailedDownloadsAreLeftOutWithTheirText)
{
    Compiler c;
    // The server path carries the level minus one: level 13 tiles are asked for under /osm/12/.
    c.tiles.missing.insert("/osm/12/2475/1280.png");
    const CompileResult r = c.Run({kExample});
    EXPECT_EQ(r.tileCount, 8);
    EXPECT_EQ(r.missingTiles, 1);
    // The first failure keeps the HTTP status line.
    EXPECT_EQ(r.firstFailure, "HTTP/1.1 404 Not Found");
    for (const auto& t : ReadPackage(r.qvmFile)) EXPECT_FALSE(t.x == 2475 && t.y == 1280);
}

TEST(CompileRegions, CancelWhileWaitingStopsItsDownloadsAndWritesNoPackage)
{
    Compiler c;
    c.tiles.gated = true;
    // Returns false until a tile is queued or running, then waits until the server holds a request
    // and cancels, so the cancel comes while transfers are in flight.
    c.progress.cancelWhen = [&](std::size_t waiting) {
        if (waiting == 0) return false;
        c.tiles.WaitForRequest();
        return true;
    };
    const CompileResult r = c.Run({kExample});
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.written);
    // Cancelling also empties the download queue.
    EXPECT_EQ(c.downloads.QueueLength(), 0u);
    EXPECT_FALSE(fs::exists(c.dir / "out/map.qvm"));
    EXPECT_FALSE(fs::exists(c.dir / "out/map.qvo"));

    // The running transfers end although the server still holds them.
    c.downloads.WaitForIdle();
    const auto ended = c.transfers.WaitFor(5);
    // Five transfers were running and each ended with the cancelled text.
    EXPECT_EQ(ended.size(), 5u);
    for (const auto& [url, text] : ended) EXPECT_EQ(text, msg::kTransferCancelled) << url;
    c.tiles.Open();
    EXPECT_LE(c.tiles.server.RequestCount(), 5u); // none of the four waiting ones
    // Nothing was written under the layer's cache folder.
    EXPECT_FALSE(fs::exists(c.dir / "Cache/OS"));
}

TEST(CompileRegions, AnswersThatAreNoImagesAreCachedButNotPacked)
{
    Compiler c;
    const std::string page = "<html><body>Too many requests</body></html>";
    // One answer is an HTML page and one an empty body; both come with status 200.
    c.tiles.answers["/osm/12/2475/1280.png"] = CannedResponse{200, page, {}, "text/html"};
    c.tiles.answers["/osm/12/2476/1281.png"] = CannedResponse{200, "", {}, "image/png"};
    const CompileResult r = c.Run({kExample});

    EXPECT_EQ(r.tileCount, 7);
    EXPECT_EQ(r.message, "Map of 7 tiles ready.");
    EXPECT_EQ(r.missingTiles, 0);
    EXPECT_EQ(r.unusableTiles, 2);
    // The first unusable tile is named by its cache path, and it comes first in column order.
    EXPECT_EQ(r.firstUnusable, c.CachePath(kMapnik, 2475, 1280, 13));
    EXPECT_EQ(ReadFile(c.CachePath(kMapnik, 2475, 1280, 13)), page); // cached as the server sent it
    for (const auto& t : ReadPackage(r.qvmFile)) {
        EXPECT_FALSE(t.x == 2475 && t.y == 1280);
        EXPECT_FALSE(t.x == 2476 && t.y == 1281);
        EXPECT_EQ(t.data, TileBody("osm", t.x, t.y));
    }
}

TEST(CompileRegions, CacheFilesThatAreNotRegularFilesAreRefused)
{
    Compiler c;
    c.downloads.SetOnlineMode(false);
    const std::string png = TileBody("osm", 1, 1);
    // One regular file, a symlink to a file elsewhere in the temp directory, a symlink out of the
    // cache, and a directory at a tile's path.
    WriteFile(c.CachePath(kMapnik, 2474, 1279, 13), png);
    WriteFile(c.dir / "elsewhere.png", png);
    fs::create_symlink(c.dir / "elsewhere.png", c.CachePath(kMapnik, 2474, 1280, 13));
    fs::create_symlink("/etc/hostname", c.CachePath(kMapnik, 2474, 1281, 13));
    fs::create_directories(c.CachePath(kMapnik, 2475, 1279, 13));

    const CompileResult r = c.Run({kExample});
    // Only the regular file is packed; the other three are unusable and the remaining five are
    // missing, as the cache is read offline.
    EXPECT_EQ(r.tileCount, 1);
    EXPECT_EQ(r.unusableTiles, 3);
    EXPECT_EQ(r.missingTiles, 5);
    EXPECT_EQ(ReadPackage(r.qvmFile), (std::vector<PackedTile>{{2474, 1279, 13, png}}));
}

// ---- refused before anything is created ------------------------------------------------------

struct RefusalCase {
    const char* name;
    std::vector<CompileRegion> regions;
    std::string message;
};

// Each list here must be refused with its message before anything is created.
const RefusalCase kRefusalCases[] = {
    {"EmptyList", {}, std::string(msg::kCompileListEmpty)},
    {"LevelZero", {{55.8, 37.5, 55.7, 37.7, 0, kMapnik, ""}}, msg::RegionLevelOutOfRange(0)},
    {"Level19", {kExample, {55.8, 37.5, 55.7, 37.7, 19, kMapnik, ""}}, msg::RegionLevelOutOfRange(19)},
    {"WholeWorldAtLevel18", {{85, -180, -85, 180, 18, kCustom1, ""}}, msg::TooManyCompileTiles(kMaxCompileTiles)},
    {"ManyRegionsTogether", std::vector<CompileRegion>(40, CompileRegion{60, 0, 50, 20, 15, kCustom1, ""}),
     msg::TooManyCompileTiles(kMaxCompileTiles)},
};

class CompileRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CompileRefusalTest, NothingIsCreatedOrWritten)
{
    const RefusalCase& rc = GetParam();
    Compiler c;
    // The view's level, layer and single tile are set so the checks can show the refusal left
    // them.
    c.view.SetLevel(4);
    c.view.SetMapType(kCustom1);
    c.view.GetViewTile(1, 1);
    try {
        c.Run(rc.regions);
        FAIL() << "no refusal";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), rc.message);
    }
    EXPECT_EQ(c.view.TileCount(), 1u);
    EXPECT_EQ(c.view.Level(), 4);
    // Not even the output directory is created.
    EXPECT_FALSE(fs::exists(c.dir / "out"));
    EXPECT_EQ(c.tiles.server.RequestCount(), 0u);
}

// CaseName is the generator that names each instance.
INSTANTIATE_TEST_SUITE_P(Lists, CompileRefusalTest, ::testing::ValuesIn(kRefusalCases), orvane::test::CaseName{});

TEST(TilesOfRegion, StopsAtTheWorldsEdges)
{
    // The example covers columns 2474..2476 and rows 1279..1281, the same nine cells packed above.
    const RegionTiles example = TilesOfRegion(kExample);
    EXPECT_EQ(example.firstColumn, 2474);
    EXPECT_EQ(example.lastColumn, 2476);
    EXPECT_EQ(example.firstRow, 1279);
    EXPECT_EQ(example.lastRow, 1281);
    EXPECT_EQ(example.Count(), 9);

    // At level 3 there are four columns and four rows, 0..3, and edges beyond the world stop at
    // them.
    const RegionTiles beyond = TilesOfRegion({89.9, -200, -89.9, 200, 3, kMapnik, ""});
    EXPECT_EQ(beyond.firstColumn, 0);
    EXPECT_EQ(beyond.lastColumn, 3);
    EXPECT_EQ(beyond.firstRow, 0);
    EXPECT_EQ(beyond.lastRow, 3);
    // Right west of left, bottom north of top: nothing.
    EXPECT_EQ(TilesOfRegion({55.7, 37.7, 55.8, 37.5, 13, kMapnik, ""}).Count(), 0);
}

} // namespace
} // namespace orvane::mapview
