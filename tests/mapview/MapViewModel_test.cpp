/*
 * Drives MapViewModel against a temporary tile cache. The tests cover how a paint is laid out in
 * cells, tile creation, level, centre and pointer handling, region selection, stored state,
 * reloading, wheel zoom, the bound on decoded images, oversized cache files and the per-source
 * connection limit. OfflineView passes no download queue, so its tiles come only from the cache.
 * Tests that need downloads give TileDownloads a hook that parks each job in a deque. Nothing runs
 * until the test drains that deque, which it does only after the view is destroyed.
 */
#include "mapview/MapViewModel.hpp"

#include "geo/TileGrid.hpp"
#include "support/CaseName.hpp"
#include "support/ConcurrencyCounter.hpp"
#include "support/HttpTestServer.hpp"
#include "support/TempDir.hpp"
#include "tiles/TileCache.hpp"
#include "tiles/TileDownloads.hpp"
#include "tiles/TileFixtures.hpp"
#include "util/Messages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include <sys/resource.h>

namespace orvane::mapview {
namespace {

namespace fs = std::filesystem;
using orvane::test::TempDir;
using orvane::test::WriteFile;
using tiles::BuiltInCatalogue;
using tiles::kCustomMap1;
using tiles::kGoogleMap;
using tiles::kGoogleSurface;
using tiles::kGurtamMap;
using tiles::kOsmMapnik;
using tiles::kOsmOsmrender;
using tiles::kVirtualEarthSurface;
using tiles::TileCachePath;

/// The second entry of the two-entry maps.ini of the stored-state cases.
constexpr tiles::MapType kSecondOfShortMapsIni = 42;

/// A view over `cache` whose tiles are never queued for download.
MapViewModel OfflineView(const fs::path& cache, tiles::TileSourceCatalogue catalogue = BuiltInCatalogue())
{
    // The null download queue is what keeps these tiles from ever being queued. The catalogue is
    // moved into the context.
    return MapViewModel(tiles::test::Context(cache, nullptr, std::move(catalogue)));
}

// Cells outside the world carry no tile, so this counts only the cells inside it.
std::size_t TilesIn(const std::vector<PaintCell>& cells)
{
    std::size_t n = 0;
    for (const auto& c : cells) n += c.tile != nullptr;
    return n;
}

// ---- the cells of a paint ----------------------------------------------------------

struct PaintCase {
    const char* name;
    std::int32_t width, height;
    std::int32_t centreX, centreY; // at level 5: 2048 pixels per side
    std::size_t cells;
    std::size_t rows;  // cells per column
    std::size_t tiles; // cells inside the world
    std::int32_t firstColumn, firstRow;
    std::int64_t firstLeft, firstTop; // where the first cell's tile is drawn
};

// Each row expects columns centreX / 256 ± (width / 2 / 256 + 1), and the same for rows. For
// View505x483: 1000 / 256 = 3 and 252 / 256 = 0, so columns 2 to 4, and the first cell's left is 2
// × 256 − (1000 − 252) = −236. For WestOfTheWorld, −300 / 256 truncates to −1, giving columns −2
// to 0. Of these, only column 0 with rows 0 and 1 lies inside the world: 2 tiles.
const PaintCase kPaintCases[] = {
    {"View505x483", 505, 483, 1000, 700, 9, 3, 9, 2, 1, -236, -203},
    {"View1024x768", 1024, 768, 1000, 700, 35, 5, 35, 0, 0, -488, -316},
    // Panned west of the world: division and remainder truncate toward zero.
    {"WestOfTheWorld", 256, 256, -300, 100, 9, 3, 2, -2, -1, -84, -228},
    {"SmallerThanATile", 100, 50, 1000, 700, 9, 3, 9, 2, 1, -438, -419},
};

class PaintCellsTest : public ::testing::TestWithParam<PaintCase> {};

TEST_P(PaintCellsTest, VisitsOneRingBeyondTheViewColumnByColumn)
{
    const PaintCase& c = GetParam();
    TempDir dir;
    MapViewModel view = OfflineView(dir.Path());
    view.SetMapType(kOsmMapnik);
    view.SetLevel(5);
    view.SetCentre(c.centreX, c.centreY);

    const auto cells = view.PreparePaint(c.width, c.height);
    ASSERT_EQ(cells.size(), c.cells);
    // CellsPainted counts every visited cell, including those outside the world. TileCount counts
    // only the tiles the view holds.
    EXPECT_EQ(view.CellsPainted(), static_cast<std::int64_t>(c.cells));
    EXPECT_EQ(TilesIn(cells), c.tiles);
    EXPECT_EQ(view.TileCount(), c.tiles);
    EXPECT_EQ(cells[0].column, c.firstColumn);
    EXPECT_EQ(cells[0].row, c.firstRow);
    EXPECT_EQ(cells[0].left, c.firstLeft);
    EXPECT_EQ(cells[0].top, c.firstTop);
    // Rows run inside columns; neighbours sit one tile apart.
    EXPECT_EQ(cells[1].column, c.firstColumn);
    EXPECT_EQ(cells[1].row, c.firstRow + 1);
    EXPECT_EQ(cells[1].top, c.firstTop + 256);
    EXPECT_EQ(cells[c.rows].column, c.firstColumn + 1);
    EXPECT_EQ(cells[c.rows].row, c.firstRow);
    EXPECT_EQ(cells[c.rows].left, c.firstLeft + 256);
    for (const auto& cell : cells) {
        if (!cell.tile) continue;
        EXPECT_EQ(cell.tile->X, cell.column);
        EXPECT_EQ(cell.tile->Y, cell.row);
        EXPECT_EQ(cell.tile->MT, kOsmMapnik);
    }

    // A second paint finds every tile in the list.
    view.PreparePaint(c.width, c.height);
    EXPECT_EQ(view.TileCount(), c.tiles);
}

INSTANTIATE_TEST_SUITE_P(Views, PaintCellsTest, ::testing::ValuesIn(kPaintCases), orvane::test::CaseName{});

TEST(MapViewModelTiles, LevelOneShowsOnlyTheGoogleSurfaceTileWhateverTheLayer)
{
    TempDir dir;
    // The level-1 tile is read from this cache file. The ASSERT stops the test at once if cache
    // naming no longer produces that name.
    const fs::path t = TileCachePath(BuiltInCatalogue(), dir.Path(), 1, 0, 0, 1);
    ASSERT_EQ(t.filename(), "t.jpg.jpg");
    WriteFile(t, tiles::test::TileBytes(false));

    MapViewModel view = OfflineView(dir.Path());
    // Whatever layer is chosen, the one cell with a tile holds the surface tile read from that
    // file. TileCount stays at 1 across all five layers, so the same object is reused.
    for (const tiles::MapType mt : {kVirtualEarthSurface, kGoogleMap, kOsmMapnik, kCustomMap1, kGurtamMap}) {
        SCOPED_TRACE(int(mt));
        view.SetMapType(mt);
        const auto cells = view.PreparePaint(505, 483);
        ASSERT_EQ(TilesIn(cells), 1u);
        for (const auto& cell : cells) {
            if (!cell.tile) continue;
            EXPECT_EQ(cell.column, 0);
            EXPECT_EQ(cell.row, 0);
            EXPECT_EQ(cell.tile->MT, kGoogleSurface);
            EXPECT_NE(cell.tile->Graphic(), nullptr);
        }
    }
    EXPECT_EQ(view.TileCount(), 1u);
}

TEST(MapViewModelTiles, GetTileCreatesEachTileOnceAndNoneWhereNoTileCanBe)
{
    TempDir dir;
    MapViewModel view = OfflineView(dir.Path());
    view.SetLevel(5);
    view.SetMapType(kOsmMapnik);

    // Repeated GetTile calls for the same cell and kind return the same object. For kOsmMapnik,
    // GetViewTile gives that Surface-kind tile.
    const auto surface = view.GetTile(3, 4, tiles::TileKind::Surface);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(view.GetTile(3, 4, tiles::TileKind::Surface), surface);
    EXPECT_EQ(view.GetViewTile(3, 4), surface);
    const auto map = view.GetTile(3, 4, tiles::TileKind::Map);
    ASSERT_NE(map, nullptr);
    EXPECT_NE(map, surface);
    EXPECT_EQ(map->MT, kOsmOsmrender);
    view.SetMapType(kVirtualEarthSurface);
    const auto other = view.GetViewTile(3, 4);
    EXPECT_NE(other, surface);
    EXPECT_EQ(other->MT, kVirtualEarthSurface);
    // Three tiles: the Surface and Map tiles of cell (3, 4) and the tile of the other layer.
    EXPECT_EQ(view.TileCount(), 3u);

    // Outside the world, and kinds without a tile class.
    for (const auto& [x, y] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{16, 0}, std::pair{0, 16}})
        EXPECT_EQ(view.GetViewTile(x, y), nullptr) << x << "," << y;
    EXPECT_EQ(view.GetTile(3, 4, tiles::TileKind{0}), nullptr);
    EXPECT_EQ(view.GetTile(3, 4, tiles::TileKind{3}), nullptr);
    // A map type with no tile class gives cells without tiles and creates none, so the count stays
    // at 3.
    view.SetMapType(tiles::MapTypeOf(tiles::SourceCode::OpenStreetMap, tiles::TileKind{3})); // no tile class
    EXPECT_EQ(TilesIn(view.PreparePaint(505, 483)), 0u);
    EXPECT_EQ(view.TileCount(), 3u);
}

// ---- level, centre and pointer -----------------------------------------------------------

TEST(MapViewModelCentre, ChangingTheLevelKeepsTheGeographicCentre)
{
    TempDir dir;
    MapViewModel view = OfflineView(dir.Path());
    // The arguments are level, longitude, latitude. Each conversion is checked after a paint of
    // the same 800 × 600 view, whose centre is pixel 400, 300.
    view.SetLevelAndCentre(5, 37.62, 55.75);
    view.PreparePaint(800, 600);
    // The tolerance stays at one level-5 pixel even at level 10.
    const double onePixel = 1 / geo::ViewPixelsPerDegree(5);
    EXPECT_NEAR(view.PointToLongitude(400), 37.62, onePixel);
    EXPECT_NEAR(view.PointToLatitude(300), 55.75, onePixel);

    view.SetLevel(10);
    view.PreparePaint(800, 600);
    EXPECT_EQ(view.Level(), 10);
    EXPECT_NEAR(view.PointToLongitude(400), 37.62, onePixel);
    EXPECT_NEAR(view.PointToLatitude(300), 55.75, onePixel);
    EXPECT_NEAR(view.CentreLatitude(), 55.75, onePixel);

    // SetLevel clamps the level to the range 1 to 18.
    view.SetLevel(0);
    EXPECT_EQ(view.Level(), 1);
    view.SetLevel(40);
    EXPECT_EQ(view.Level(), 18);
}

TEST(MapViewModelPointer, DraggingMovesTheCentreUnlessAGpsFixHoldsIt)
{
    TempDir dir;
    MapViewModel view = OfflineView(dir.Path());
    view.SetLevel(5);
    view.SetCentre(1000, 700);
    // The pointer moves 256 pixels left in all, and the centre moves 256 pixels east. PointerMove
    // returns true while the drag is under way and false once the button is up.
    view.PointerDown(300, 300);
    EXPECT_TRUE(view.PointerMove(200, 300));
    EXPECT_TRUE(view.PointerMove(44, 300));
    // Without selecting mode, a release reports no region.
    EXPECT_FALSE(view.PointerUp(44, 300).has_value());
    EXPECT_EQ(view.CentreX(), 1256); // 256 pixels to the left: one tile east
    EXPECT_EQ(view.CentreY(), 700);
    EXPECT_FALSE(view.PointerMove(0, 0));

    // GpsFix takes latitude before longitude, unlike SetLevelAndCentre. With a GPS fix, the next
    // paint puts the centre back on the fix, so the drag below leaves no trace.
    view.UpdateGpsFix(gps::GpsFix{55.75, 37.62, 10, 90, 90});
    view.PointerDown(300, 300);
    view.PointerMove(0, 0);
    view.PointerUp(0, 0);
    view.PreparePaint(600, 600);
    EXPECT_EQ(view.CentreX(), geo::ViewLonToPixelX(5, 37.62));
    EXPECT_EQ(view.CentreY(), geo::ViewLatToPixelY(5, 55.75));
}

struct SelectionCase {
    const char* name;
    // The last pair is where the button is released. The pairs before it are plain moves.
    std::vector<std::pair<std::int32_t, std::int32_t>> moves; // after the press at (400, 300)
    std::pair<std::int32_t, std::int32_t> bottomRight;        // view point of the reported bottom-right corner
};

// The press is at (400, 300), and the bottom-right corner starts there. The corner follows each
// pointer position south-east of the press and otherwise stays where it last was.
const SelectionCase kSelectionCases[] = {
    {"ReleaseWithoutMoving", {{400, 300}}, {400, 300}},
    {"OnlyNorthWest", {{300, 200}, {350, 250}}, {400, 300}},
    {"SouthEast", {{450, 350}, {500, 420}}, {500, 420}},
    // Back towards the press but still south-east of it: the edges follow.
    {"SouthEastThenBack", {{500, 420}, {420, 310}}, {420, 310}},
    // North-west of the press after going south-east: the edges stay.
    {"SouthEastThenNorthWest", {{500, 420}, {100, 100}}, {500, 420}},
};

class SelectionTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionTest, RegionGrowsOnlySouthEastOfThePress)
{
    const SelectionCase& c = GetParam();
    TempDir dir;
    MapViewModel view = OfflineView(dir.Path());
    view.SetLevelAndCentre(10, 37.6, 55.75);
    view.PreparePaint(800, 600);
    // Selecting mode makes the press start a region rather than a drag, and the region is shown
    // from the press on.
    view.SetSelecting(true);
    EXPECT_FALSE(view.SelectionShown());
    view.PointerDown(400, 300);
    EXPECT_TRUE(view.SelectionShown());
    EXPECT_FALSE(view.Dragging());
    for (std::size_t i = 0; i + 1 < c.moves.size(); ++i) view.PointerMove(c.moves[i].first, c.moves[i].second);
    // The release point counts as the final move, as ReleaseWithoutMoving and SouthEastThenBack
    // show.
    const auto reported = view.PointerUp(c.moves.back().first, c.moves.back().second);

    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(reported->topLat, view.PointToLatitude(300));
    EXPECT_EQ(reported->leftLon, view.PointToLongitude(400));
    EXPECT_EQ(reported->bottomLat, view.PointToLatitude(c.bottomRight.second));
    EXPECT_EQ(reported->rightLon, view.PointToLongitude(c.bottomRight.first));
    EXPECT_EQ(*reported, view.Selection());
    EXPECT_FALSE(view.Selecting());
    EXPECT_TRUE(view.SelectionShown());
    EXPECT_EQ(view.CentreX(), geo::ViewLonToPixelX(10, 37.6)); // marking never pans
}

INSTANTIATE_TEST_SUITE_P(Moves, SelectionTest, ::testing::ValuesIn(kSelectionCases), orvane::test::CaseName{});

// ---- stored state --------------------------------------------------------------------------

struct StateCase {
    const char* name;
    bool shortCatalogue; // a maps.ini of two entries
    ViewState stored;
    std::int32_t level, centreX, centreY, mapIndex;
    tiles::MapType mapType;
};

// In these rows, a stored level beyond 18 is clamped, and unset fields give level 1, centre 127,
// 127 and index 0. Index 4 survives a two-entry maps.ini and gives kOsmMapnik, while 42 and −1
// fall back to index 0.
const StateCase kStateCases[] = {
    {"FirstStart", false, {}, 1, 127, 127, 0, kVirtualEarthSurface},
    {"Level12GoogleMap", false, {12, 300000, 200000, 3}, 12, 300000, 200000, 3, kGoogleMap},
    // The level keeps the centre of the last paint (none yet: 0, 0).
    {"LevelBeyond18", false, {40, {}, {}, {}}, 18, 1 << 24, 1 << 24, 0, kVirtualEarthSurface},
    {"IndexBeyondAShortMapsIni", true, {{}, {}, {}, 4}, 1, 127, 127, 4, kOsmMapnik},
    {"IndexFromTheMapsIni", true, {{}, {}, {}, 1}, 1, 127, 127, 1, kSecondOfShortMapsIni},
    {"IndexBeyondEveryCatalogue", false, {{}, {}, {}, 42}, 1, 127, 127, 0, kVirtualEarthSurface},
    {"NegativeIndex", false, {{}, {}, {}, -1}, 1, 127, 127, 0, kVirtualEarthSurface},
};

class ViewStateTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(ViewStateTest, AppliesWhatIsStoredAndGuardsTheMapIndex)
{
    const StateCase& c = GetParam();
    TempDir dir;
    tiles::TileSourceCatalogue catalogue = BuiltInCatalogue();
    if (c.shortCatalogue) catalogue = tiles::ParseMapsIni("[A]\nMT=41\n[B]\nMT=42\n");
    MapViewModel view = OfflineView(dir.Path(), catalogue);
    view.ApplyState(c.stored);
    EXPECT_EQ(view.Level(), c.level);
    EXPECT_EQ(view.CentreX(), c.centreX);
    EXPECT_EQ(view.CentreY(), c.centreY);
    EXPECT_EQ(view.MapIndex(), c.mapIndex);
    EXPECT_EQ(view.GetMapType(), c.mapType);

    // State returns the values as left by these guards, not the stored ones.
    const ViewState saved = view.State();
    EXPECT_EQ(saved.level, c.level);
    EXPECT_EQ(saved.centreX, c.centreX);
    EXPECT_EQ(saved.centreY, c.centreY);
    EXPECT_EQ(saved.mapIndex, c.mapIndex);
}

INSTANTIATE_TEST_SUITE_P(Stored, ViewStateTest, ::testing::ValuesIn(kStateCases), orvane::test::CaseName{});

// ---- reload --------------------------------------------------------------------------------

TEST(MapViewModelReload, DeletesTheCacheFilesAroundTheViewExceptCustomOnes)
{
    TempDir dir;
    MapViewModel view = OfflineView(dir.Path());
    view.SetLevel(5);
    view.SetCentre(1000, 700);
    // Writes 5 × 5 cache files each for an online and a custom layer. Only columns 2 to 4, rows 1
    // to 3 are the 3 × 3 cells that a 505 × 483 paint at centre (1000, 700) visits. Only the
    // online files in those cells are expected to go.
    std::vector<fs::path> online, custom, beyond;
    for (std::int32_t x = 1; x <= 5; ++x)
        for (std::int32_t y = 0; y <= 4; ++y) {
            const bool inView = x >= 2 && x <= 4 && y >= 1 && y <= 3;
            const fs::path o = TileCachePath(BuiltInCatalogue(), dir.Path(), kOsmMapnik, x, y, 5);
            const fs::path m = TileCachePath(BuiltInCatalogue(), dir.Path(), kCustomMap1, x, y, 5);
            WriteFile(o, "o");
            WriteFile(m, "m");
            (inView ? online : beyond).push_back(o);
            custom.push_back(m);
            if (!inView) beyond.push_back(m);
        }

    for (const tiles::MapType mt : {kOsmMapnik, kCustomMap1}) {
        view.SetMapType(mt);
        view.PreparePaint(505, 483);
        // With no download queue nothing is running, so each reload goes ahead and empties the
        // tile list.
        ASSERT_TRUE(view.ReloadTiles(505, 483));
        EXPECT_EQ(view.TileCount(), 0u);
    }
    for (const auto& f : online) EXPECT_FALSE(fs::exists(f)) << f;
    for (const auto& f : custom) EXPECT_TRUE(fs::exists(f)) << f;
    for (const auto& f : beyond) EXPECT_TRUE(fs::exists(f)) << f;
}

TEST(MapViewModelReload, RefusedWhileDownloadsRun)
{
    TempDir dir;
    // The first hook parks each download job here instead of running it. The two downloads started
    // by the paint therefore stay running until the test drains the deque.
    std::deque<std::function<void()>> bodies;
    struct NotFound final : HttpClient {
        HttpResponse Get(const HttpRequest&) override { return HttpResponse{404, "HTTP/1.1 404 Not Found", "", ""}; }
    };
    tiles::TileDownloads downloads(
        tiles::TileDownloads::Hooks{[&bodies](std::function<void()> body) { bodies.push_back(std::move(body)); },
                                    {},
                                    [] { return std::make_unique<NotFound>(); }});
    {
        MapViewModel view(tiles::test::Context(dir.Path(), &downloads));
        view.SetLevel(5);
        view.SetMapType(kOsmMapnik);
        view.SetCentre(1000, 700);
        const fs::path kept = TileCachePath(BuiltInCatalogue(), dir.Path(), kOsmMapnik, 3, 2, 5);
        WriteFile(kept, "x");
        view.PreparePaint(505, 483);
        ASSERT_EQ(downloads.RunningDownloads(), 2); // the OpenStreetMap servers allow two

        // With downloads running the reload is refused: the cached file survives and all nine
        // tiles stay listed.
        EXPECT_FALSE(view.ReloadTiles(505, 483));
        EXPECT_TRUE(fs::exists(kept));
        EXPECT_EQ(view.TileCount(), 9u);
    }
    // The view dropped its waiting downloads on its way out; the running ones end here.
    EXPECT_EQ(downloads.QueueLength(), 0u);
    // Jobs run in the order they were parked. A job that parks another one is picked up by the
    // same loop.
    while (!bodies.empty()) {
        auto body = std::move(bodies.front());
        bodies.pop_front();
        body();
    }
    EXPECT_EQ(downloads.RunningDownloads(), 0);
}

// ---- browsing: zoom about a point, bounded tile images ---------------------------------------

TEST(MapViewModelZoom, WheelZoomKeepsThePointUnderThePointerAndStopsAtTheLimits)
{
    TempDir dir;
    MapViewModel view = OfflineView(dir.Path());
    // Pixel (650, 100) lies right of and above the centre of the 800 × 600 view. Its coordinates
    // are recorded before zooming in two levels about it.
    view.SetLevelAndCentre(10, 37.62, 55.75);
    view.PreparePaint(800, 600);
    const double lat = view.PointToLatitude(100);
    const double lon = view.PointToLongitude(650);

    ASSERT_TRUE(view.ZoomAt(650, 100, 2));
    EXPECT_EQ(view.Level(), 12);
    EXPECT_EQ(view.Geometry().level, 12);
    // One pixel of the new level either way.
    const double pixelDegrees = 1.0 / geo::ViewPixelsPerDegree(12);
    EXPECT_NEAR(view.PointToLongitude(650), lon, pixelDegrees);
    EXPECT_NEAR(view.PointToLatitude(100), lat, pixelDegrees);
    // The level bar's later SetLevel keeps this centre, not the last paint's.
    const std::int32_t x = view.CentreX();
    // SetLevel with the current level keeps the centre that ZoomAt set, within a pixel.
    view.SetLevel(12);
    EXPECT_NEAR(view.CentreX(), x, 1);

    view.SetLevel(18);
    view.PreparePaint(800, 600);
    const std::int32_t centreX = view.CentreX();
    // When the level cannot change, ZoomAt returns false and leaves the centre where it was.
    EXPECT_FALSE(view.ZoomAt(10, 10, 1));
    EXPECT_EQ(view.Level(), 18);
    EXPECT_EQ(view.CentreX(), centreX);
}

TEST(MapViewModelImages, BrowsingKeepsAtMostTheBudgetOfImagesAndReloadsThemOnReturn)
{
    TempDir dir;
    // Cached tiles along rows 4 to 6 of level 6, columns 0 to 20.
    for (std::int32_t x = 0; x <= 20; ++x)
        for (std::int32_t y = 4; y <= 6; ++y)
            WriteFile(TileCachePath(BuiltInCatalogue(), dir.Path(), kOsmMapnik, x, y, 6), tiles::test::TileBytes(true));
    // The cache holds columns 0 to 20 of rows 4 to 6 at level 6. Centred on column c, row 5, a 505
    // × 483 paint visits columns c − 1 to c + 1 of those rows. Panning from column 2 to 18
    // therefore creates tiles in columns 1 to 19: 57 in all.
    MapViewModel view = OfflineView(dir.Path());
    view.SetMapType(kOsmMapnik);
    view.SetLevel(6);
    view.SetTileImageBudget(9); // one 505 x 483 paint visits 3 x 3 cells
    // Counts the listed tiles that hold a decoded image at this moment.
    auto withImages = [&view] {
        std::size_t n = 0;
        for (const auto& tile : view.Tiles()) n += tile->Graphic() != nullptr;
        return n;
    };

    view.SetCentre(2 * 256 + 128, 5 * 256 + 128);
    const auto first = view.PreparePaint(505, 483);
    ASSERT_EQ(TilesIn(first), 9u);
    for (const auto& cell : first) EXPECT_NE(cell.tile->Graphic(), nullptr);

    // Pan east one tile at a time; images of the cells left behind go.
    for (std::int32_t column = 3; column <= 18; ++column) {
        view.SetCentre(column * 256 + 128, 5 * 256 + 128);
        const auto cells = view.PreparePaint(505, 483);
        for (const auto& cell : cells) EXPECT_NE(cell.tile->Graphic(), nullptr) << cell.column;
        // Every paint's own cells have images, yet no more than 9 are held. The images of cells
        // left behind therefore have to go.
        EXPECT_LE(withImages(), 9u);
    }
    EXPECT_EQ(view.TileCount(), 19u * 3u); // columns 1 to 19
    // The first cell of the first paint, column 1 row 4, has lost its image and is marked
    // released, but stays in the tile list.
    EXPECT_EQ(first.front().tile->Graphic(), nullptr);
    EXPECT_TRUE(first.front().tile->ImageReleased());

    // Back home: the same tile objects read their cache files again.
    view.SetCentre(2 * 256 + 128, 5 * 256 + 128);
    const auto again = view.PreparePaint(505, 483);
    for (std::size_t i = 0; i < again.size(); ++i) {
        // The same tile objects come back in the same cell order, and each has read its image from
        // its cache file again.
        EXPECT_EQ(again[i].tile, first[i].tile);
        EXPECT_NE(again[i].tile->Graphic(), nullptr);
        EXPECT_FALSE(again[i].tile->ImageReleased());
    }
    EXPECT_LE(withImages(), 9u);
    EXPECT_EQ(view.TileCount(), 19u * 3u); // columns 1 to 19
}

TEST(MapViewModelImages, ATileWaitingForItsDownloadKeepsItsSlot)
{
    TempDir dir;
    std::deque<std::function<void()>> bodies;
    struct NotFound final : HttpClient {
        HttpResponse Get(const HttpRequest&) override { return HttpResponse{404, "HTTP/1.1 404 Not Found", "", ""}; }
    };
    tiles::TileDownloads downloads(
        tiles::TileDownloads::Hooks{[&bodies](std::function<void()> body) { bodies.push_back(std::move(body)); },
                                    {},
                                    [] { return std::make_unique<NotFound>(); }});
    {
        MapViewModel view(tiles::test::Context(dir.Path(), &downloads));
        view.SetMapType(kOsmMapnik);
        view.SetLevel(5);
        // With a budget of 0, any tile that could give up its image would.
        view.SetTileImageBudget(0);
        view.SetCentre(1000, 700);
        const auto cells = view.PreparePaint(505, 483);
        // Nothing was cached: every tile waits, and none of them is let go of.
        for (const auto& cell : cells) {
            // Nothing is cached and the jobs are parked, so every tile of the paint waits for its
            // download. ReleaseImage refuses to let such a tile go.
            EXPECT_TRUE(cell.tile->DownloadRequested());
            EXPECT_FALSE(cell.tile->ReleaseImage());
        }
        view.SetCentre(3000, 700);
        view.PreparePaint(505, 483);
        // Centre 3000 is column 11, so this paint visits columns 10 to 12, none shared with the
        // first paint's 2 to 4. Nine new waiting tiles plus nine old ones make 18.
        EXPECT_EQ(view.ImageBudget().Held(), 18u); // the waiting ones stay counted
        for (const auto& cell : cells) EXPECT_FALSE(cell.tile->ImageReleased());
    }
    while (!bodies.empty()) {
        auto body = std::move(bodies.front());
        bodies.pop_front();
        body();
    }
    EXPECT_EQ(downloads.RunningDownloads(), 0);
}

// ---- what the view asks of the cache and the servers --------------------------------------

/// The largest resident set the process has had, in kilobytes.
long PeakKilobytes()
{
    // getrusage fills ru_maxrss with the process's peak resident set, read here as kilobytes.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(MapViewModelCache, OversizedCacheFilesAreNeverReadAndTheirTilesSayWhy)
{
    TempDir dir;
    // The 3 x 3 cells of a 505 x 483 paint, three of them 1 GB files.
    const std::vector<std::pair<std::int32_t, std::int32_t>> huge = {{2, 1}, {3, 2}, {4, 3}};
    // The 4 × 4 files cover the view's 3 × 3 cells (columns 2 to 4, rows 1 to 3) plus one more
    // column and row. The three cells on the view's diagonal are the 1 GiB ones.
    for (std::int32_t x = 2; x <= 5; ++x)
        for (std::int32_t y = 1; y <= 4; ++y) {
            const fs::path file = TileCachePath(BuiltInCatalogue(), dir.Path(), kOsmMapnik, x, y, 5);
            if (std::find(huge.begin(), huge.end(), std::pair{x, y}) != huge.end()) {
                WriteFile(file, "");
                fs::resize_file(file, std::uintmax_t{1} << 30); // sparse: no disk taken
            } else {
                WriteFile(file, tiles::test::TileBytes(true));
            }
        }
    tiles::TileDownloads downloads;
    downloads.SetOnlineMode(false);
    // The peak is taken before the view exists, so any rise comes from this paint and its cache
    // reads.
    const long peakBefore = PeakKilobytes();
    {
        MapViewModel view(tiles::test::Context(dir.Path(), &downloads));
        view.SetMapType(kOsmMapnik);
        view.SetLevel(5);
        view.SetCentre(1000, 700);
        const auto cells = view.PreparePaint(505, 483);
        // The reads run on the queue's readers; the paint handed them over.
        downloads.WaitForCacheReads();
        ASSERT_EQ(TilesIn(cells), 9u);
        std::size_t refused = 0;
        for (const auto& cell : cells) {
            const auto& tile = *cell.tile;
            // Once WaitForCacheReads has returned, no tile is still reading its cache file.
            EXPECT_FALSE(tile.ReadingCache());
            const bool isHuge = std::find(huge.begin(), huge.end(), std::pair{tile.X, tile.Y}) != huge.end();
            if (isHuge) {
                ++refused;
                EXPECT_EQ(tile.Graphic(), nullptr);
                // An oversized tile holds no image, and its error text names the file, its size
                // and kMaxTileFileBytes.
                EXPECT_EQ(tile.ErrorText(), msg::CacheFileTooLarge(TileCachePath(tile).string(), std::uint64_t{1} << 30,
                                                                   tiles::kMaxTileFileBytes));
            } else {
                EXPECT_NE(tile.Graphic(), nullptr) << tile.X << "," << tile.Y;
                EXPECT_EQ(tile.ErrorText(), "");
            }
        }
        EXPECT_EQ(refused, 3u);
    }
    // Far below what reading one of them would take.
    EXPECT_LT(PeakKilobytes() - peakBefore, 256 * 1024);
}

TEST(MapViewModelDownloads, NoMoreRequestsAtOnceThanTheSourceAllows)
{
    TempDir dir;
    test::ConcurrencyCounter counter(2);
    test::HttpTestServer server;
    const std::string png = tiles::test::TileBytes(true);
    // Every request the local server answers enters the counter. The test then reads back how many
    // were answered and the most that were in flight at once.
    server.SetFallback([&](const test::RecordedRequest&) {
        counter.Enter();
        return test::CannedResponse{200, png, {}, "image/png"};
    });
    // A one-entry maps.ini that sends tiles to the local server with a limit of two connections.
    const tiles::TileSourceCatalogue catalogue =
        tiles::ParseMapsIni("[Local]\nMT=21\nCachePath=OS\\SUR\\\nURL=127.0.0.1:" + std::to_string(server.Port()) +
                            "/osm/\nMaxConnections=2\n");
    tiles::TileDownloads downloads;
    {
        MapViewModel view(tiles::test::Context(dir.Path(), &downloads, catalogue));
        view.SetMapType(kOsmMapnik);
        view.SetLevel(6);
        view.SetCentre(4000, 4000);
        // At level 6, centre 4000 is column 15, so the paint visits columns 12 to 18 and rows 13
        // to 17: 35 cells, all inside the world.
        const auto cells = view.PreparePaint(1024, 768); // 35 cells
        // After WaitForIdle returns, every cell is expected to hold its downloaded image.
        downloads.WaitForIdle();
        for (const auto& cell : cells) EXPECT_NE(cell.tile->Graphic(), nullptr);
    }
    // One answered request per cell, with at most two in flight at a time.
    EXPECT_EQ(counter.Answered(), 35);
    EXPECT_EQ(counter.Most(), 2);
}

} // namespace
} // namespace orvane::mapview
