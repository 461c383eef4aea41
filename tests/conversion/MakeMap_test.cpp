/*
 * Tests MakeMap end to end: each test writes a synthetic calibrated map with the MapFixture
 * helpers, converts it through Convert (or MakeMap directly for cache targets and
 * failWithoutTiles), then reads back what is left: the .qvm/.qvo through MapPackageReader, the
 * tmptiles folder, or the cache folders. RecordingProgress both records what the pipeline reports
 * and decides when CancelRequested turns true, which is how the cancel and pause tests stop a run
 * at a chosen point. Three parameterised tables cover stopped runs, entries planted at "tmptiles"
 * and refused inputs, and each checks that no package is left behind.
 */
#include "conversion/MakeMap.hpp"

#include "conversion/AssembleMaps.hpp"
#include "conversion/MapFixture.hpp"
#include "conversion/MapPackage.hpp"
#include "geo/TileGrid.hpp"
#include "image/ImageCodecs.hpp"
#include "support/CaseName.hpp"
#include "support/TempDir.hpp"
#include "tiles/CacheFolder.hpp"
#include "util/Error.hpp"

#include <gtest/gtest.h>

#include <set>

#include <sys/stat.h>

namespace orvane::conversion {
namespace {

namespace fs = std::filesystem;
using test::MapSheet;
using test::TempDir;

/// Records what the pipeline reports and cancels after a chosen tile.
class RecordingProgress : public ConversionProgress {
public:
    void Datum(std::string_view caption) override { datum = caption; }
    void Label(std::string_view text) override { labels.emplace_back(text); }
    // Only the overall count is kept, because CancelRequested compares cancelAfter against it.
    void TileCut(std::int64_t, std::int64_t, std::int32_t, std::int64_t doneOverall, std::int64_t) override
    {
        tilesCut = doneOverall;
    }
    // Either trigger is enough: cancelAfter at -1 disables the first, and cancelAtPause only fires
    // once PauseBeforeBuild has been called at least once.
    bool CancelRequested() override
    {
        return (cancelAfter >= 0 && tilesCut >= cancelAfter) || (cancelAtPause && pauses > 0);
    }
    void PauseBeforeBuild() override { ++pauses; }
    // Reaching cancelAfterBuilt sets cancelAfter to 0; since tilesCut is never negative, the next
    // CancelRequested returns true. With cancelAfterBuilt 5, cancelling starts from the poll after
    // the fifth built tile.
    void TileBuilt(std::int64_t done, std::int64_t) override
    {
        tilesBuilt = done;
        if (cancelAfterBuilt >= 0 && done >= cancelAfterBuilt) cancelAfter = 0;
    }

    std::string datum;
    std::vector<std::string> labels;
    std::int64_t tilesCut = 0;
    // -1 means never cancel while cutting.
    std::int64_t cancelAfter = -1;
    std::int64_t tilesBuilt = 0;
    std::int64_t cancelAfterBuilt = -1; // tiles put into the output before Cancel is pressed
    bool cancelAtPause = false;
    int pauses = 0;
};

// Without a progress argument a local RecordingProgress is used and discarded, so callers that
// need no reports can omit it.
MakeMapResult Convert(const fs::path& map, const fs::path& out, ConversionSettings settings = {},
                      RecordingProgress* progress = nullptr)
{
    RecordingProgress local;
    MakeMapRequest request;
    request.inFile = map;
    request.outFile = out;
    return MakeMap(request, settings, progress ? *progress : local);
}

// Counts regular files at any depth and returns 0 for a missing folder, so the same helper checks
// both the count and the absence of tiles.
std::size_t CountFiles(const fs::path& dir)
{
    if (!fs::exists(dir)) return 0;
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) ++n;
    return n;
}

TEST(MakeMap, WritesAPackageWhoseTilesMatchTheTemporaryNumbering)
{
    TempDir dir;
    MapSheet sheet; // 1200 x 900 at 7000 px/deg: base level 14
    const fs::path map = test::WriteMap(dir.Path(), "sheet", sheet);
    ConversionSettings s;
    s.levelCount = 2;
    s.ignoreBorder = false;
    // Kept so each temporary tile can be compared with the package's tile below.
    s.leaveTmpTiles = true;
    RecordingProgress progress;
    const MakeMapResult r = Convert(map, dir / "out" / "sheet.qvm", s, &progress);

    EXPECT_EQ(r.baseLevel, 14);
    // Two levels below a base of 14 give levels 14 and 13, so the lowest is 13, which also becomes
    // the header's start level.
    EXPECT_EQ(r.lowLevel, 13);
    EXPECT_EQ(progress.datum, "WGS84");
    ASSERT_FALSE(progress.labels.empty());
    EXPECT_EQ(progress.labels.front(), "---/---");
    EXPECT_EQ(progress.labels.back(), "Map final build...");
    EXPECT_FALSE(fs::exists(dir / "out" / "sheet.qvp"));
    // The run's temporary tiles go into tmptiles/<output stem> beside the output file.
    EXPECT_EQ(r.temporaryFolder, dir / "out" / "tmptiles" / "sheet");

    const MapPackageReader qvm(dir / "out" / "sheet.qvm", PackageLayout::Internal);
    const MapPackageReader qvo(dir / "out" / "sheet.qvo", PackageLayout::External);
    // Both layouts must carry the same header; only how the tile data is stored differs.
    EXPECT_EQ(qvm.Header(), qvo.Header());
    EXPECT_EQ(qvm.Header().tileCount, static_cast<std::uint32_t>(r.tilesWritten));
    EXPECT_EQ(qvm.Header().startLevel, 13);
    EXPECT_NEAR(qvm.Header().CentreLat(), 55.75, 1.0 / 60); // whole minutes, truncated
    EXPECT_NEAR(r.centreLat, 55.75, 1e-4);                  // midway in latitude, not in the Mercator ordinate
    EXPECT_NEAR(r.centreLon, 37.6, 1e-6);
    ASSERT_EQ(qvm.Tiles().size(), static_cast<std::size_t>(r.tilesWritten));
    for (std::size_t i = 0; i < qvm.Tiles().size(); ++i) {
        const auto data = qvm.ReadTileData(i);
        EXPECT_EQ(data, qvo.ReadTileData(i));
        // Temporary tile i+1 holds exactly the package's tile i.
        EXPECT_EQ(test::ReadFile(r.temporaryFolder / TempTileName(static_cast<std::int64_t>(i) + 1, false)),
                  std::string(data.begin(), data.end()));
        EXPECT_EQ(SniffTileFormat(data), TileFormat::Jpeg);
    }
    // Levels most detailed first, rows north to south, columns west to east.
    for (std::size_t i = 1; i < qvm.Tiles().size(); ++i) {
        const auto& a = qvm.Tiles()[i - 1];
        const auto& b = qvm.Tiles()[i];
        // Each tile must strictly follow the one before it in the order named above, which also
        // rules out duplicate tiles.
        EXPECT_TRUE(a.level > b.level || (a.level == b.level && (a.y < b.y || (a.y == b.y && a.x < b.x))));
    }
}

// The one-thread run is the reference; the runs with 2 and 5 threads must match it byte for byte
// in both files.
TEST(MakeMap, ThreadCountDoesNotChangeOneByte)
{
    TempDir dir;
    MapSheet sheet;
    sheet.width = 2000;
    sheet.height = 1500;
    sheet.imageName = "map.jpg";
    // Black bands make blank tiles, which must be skipped alike.
    sheet.paint = [](image::RgbImage& img) {
        test::PaintPattern(img);
        for (std::int32_t y = 0; y < img.Height(); ++y)
            for (std::int32_t x = 0; x < img.Width(); ++x)
                if (x < 700 || y > 1100) std::fill_n(img.Row(y) + 3 * x, 3, std::uint8_t{0});
    };
    const fs::path map = test::WriteMap(dir.Path(), "sheet", sheet);
    std::string reference[2];
    for (int threads : {1, 2, 5}) {
        ConversionSettings s;
        s.levelCount = 3;
        s.ignoreBorder = false;
        s.threads = threads;
        // Each thread count gets its own folder, so neither outputs nor temporary tiles of one run
        // meet another's.
        const fs::path out = dir / ("t" + std::to_string(threads)) / "m.qvm";
        const MakeMapResult r = Convert(map, out, s);
        EXPECT_GT(r.blankTiles, 0);
        // replace_extension changes a copy, since out is const; the .qvo sits beside the .qvm.
        const std::string qvm = test::ReadFile(fs::path(out).replace_extension(".qvm"));
        const std::string qvo = test::ReadFile(fs::path(out).replace_extension(".qvo"));
        if (threads == 1) {
            reference[0] = qvm;
            reference[1] = qvo;
        } else {
            EXPECT_TRUE(qvm == reference[0]) << threads << " threads";
            EXPECT_TRUE(qvo == reference[1]) << threads << " threads";
        }
    }
}

TEST(MakeMap, AMarkLandsWhereTheGridPutsIt)
{
    // A red square centred on a known point of a Pulkovo-free WGS 84 map;
    // after conversion it must sit in the tile and pixel where the web grid
    // puts that latitude and longitude.
    TempDir dir;
    MapSheet sheet;
    sheet.width = 1600;
    sheet.height = 1200;
    const test::MapFrame frame = test::FrameOf(sheet);
    // The mark is a 5 x 5 square centred on this pixel; its position is taken at the pixel's
    // middle, hence the +0.5 below.
    const std::int32_t markX = 1013, markY = 641;
    // Coordinates come from the fixture's own Mercator frame, which is also what the calibration
    // points are written from.
    const double markLat = frame.LatOfRow(markY + 0.5);
    const double markLon = frame.LonOfColumn(markX + 0.5);
    sheet.paint = [&](image::RgbImage& img) {
        for (std::int32_t y = 0; y < img.Height(); ++y)
            for (std::int32_t x = 0; x < img.Width(); ++x) {
                std::uint8_t* p = img.Row(y) + 3 * x;
                const bool mark = std::abs(x - markX) <= 2 && std::abs(y - markY) <= 2;
                p[0] = mark ? 255 : 200;
                p[1] = mark ? 0 : 200;
                p[2] = mark ? 0 : 200;
            }
    };
    const fs::path map = test::WriteMap(dir.Path(), "mark", sheet);
    ConversionSettings s;
    s.levelCount = 1;
    // PNG tiles are read back with DecodePng, so the red mark is checked without JPEG's lossy
    // changes.
    s.png = true;
    s.ignoreBorder = false;
    const MakeMapResult r = Convert(map, dir / "mark.qvm", s);
    const std::int32_t level = r.baseLevel;

    // Global pixel positions at the base level: the tile is the position divided by 256 and the
    // pixel inside it the remainder. For gx 4000 that is tile column 15, pixel 160.
    const auto gx = static_cast<std::int32_t>(geo::LonToPixelX(level, markLon));
    const auto gy = static_cast<std::int32_t>(geo::LatToPixelY(level, markLat));
    const MapPackageReader pkg(dir / "mark.qvm", PackageLayout::Internal);
    bool found = false;
    for (std::size_t i = 0; i < pkg.Tiles().size(); ++i) {
        const PackageTile& t = pkg.Tiles()[i];
        if (t.x != gx / 256 || t.y != gy / 256) continue;
        found = true;
        const auto data = pkg.ReadTileData(i);
        const image::RgbImage tile = image::DecodePng(data);
        // Find the reddest pixel and compare with the grid's position.
        std::int32_t bestX = -1, bestY = -1, best = -1;
        for (std::int32_t y = 0; y < 256; ++y)
            for (std::int32_t x = 0; x < 256; ++x) {
                const std::uint8_t* p = tile.Row(y) + 3 * x;
                // The mark scores 255 - 0 = 255 and the grey background 200 - 200 = 0.
                const int redness = p[0] - p[1];
                if (redness > best) {
                    best = redness;
                    bestX = x;
                    bestY = y;
                }
            }
        // Above 100 means the mark itself was found, not a faint tint.
        EXPECT_GT(best, 100);
        // Allows two pixels for resampling between the sheet and the tile grid.
        EXPECT_NEAR(bestX, gx % 256, 2) << "level " << level;
        EXPECT_NEAR(bestY, gy % 256, 2) << "level " << level;
    }
    EXPECT_TRUE(found) << "no tile " << gx / 256 << "," << gy / 256;
}

TEST(MakeMap, BlankTilesAreSkippedWithoutRenumbering)
{
    TempDir dir;
    MapSheet sheet;
    sheet.width = 2000;
    sheet.height = 1500;
    // Only the south-east corner has content.
    sheet.paint = [](image::RgbImage& img) {
        test::PaintPattern(img);
        for (std::int32_t y = 0; y < img.Height(); ++y)
            for (std::int32_t x = 0; x < img.Width(); ++x)
                if (x < 1500 || y < 1100) std::fill_n(img.Row(y) + 3 * x, 3, std::uint8_t{0});
    };
    const fs::path map = test::WriteMap(dir.Path(), "corner", sheet);
    ConversionSettings s;
    s.levelCount = 2;
    s.ignoreBorder = false;
    s.leaveTmpTiles = true;
    const MakeMapResult r = Convert(map, dir / "corner.qvm", s);
    EXPECT_GT(r.blankTiles, 0);
    EXPECT_GT(r.tilesWritten, 0);
    // Numbered 1..n without gaps, and n equals the header's count.
    EXPECT_EQ(CountFiles(dir / "tmptiles"), static_cast<std::size_t>(r.tilesWritten));
    // The last number exists and the count matches, so the files run 1..n without gaps.
    EXPECT_TRUE(fs::exists(r.temporaryFolder / TempTileName(r.tilesWritten, false)));
    const MapPackageReader pkg(dir / "corner.qvo", PackageLayout::External);
    EXPECT_EQ(pkg.Header().tileCount, static_cast<std::uint32_t>(r.tilesWritten));
}

TEST(MakeMap, TemporaryTilesGoUnlessKept)
{
    TempDir dir;
    const fs::path map = test::WriteMap(dir.Path(), "m", MapSheet{});
    ConversionSettings s;
    s.levelCount = 1;
    s.ignoreBorder = false;
    const MakeMapResult r = Convert(map, dir / "m.qvm", s);
    EXPECT_GT(r.tilesWritten, 0);
    EXPECT_TRUE(fs::is_directory(dir / "tmptiles")); // the folder itself stays, the run's own goes
    EXPECT_TRUE(fs::is_empty(dir / "tmptiles"));
}

// The second run with the same stem gets "m-2" rather than reusing or clearing "m".
TEST(MakeMap, EachRunNumbersItsTilesInAFolderOfItsOwn)
{
    TempDir dir;
    const fs::path map = test::WriteMap(dir.Path(), "m", MapSheet{});
    ConversionSettings s;
    s.levelCount = 1;
    s.ignoreBorder = false;
    s.leaveTmpTiles = true;
    const MakeMapResult first = Convert(map, dir / "m.qvm", s);
    const MakeMapResult second = Convert(map, dir / "m.qvm", s);
    EXPECT_EQ(first.temporaryFolder, dir / "tmptiles" / "m");
    EXPECT_EQ(second.temporaryFolder, dir / "tmptiles" / "m-2");
    EXPECT_EQ(CountFiles(second.temporaryFolder), static_cast<std::size_t>(second.tilesWritten));
}

TEST(MakeMap, CancelLeavesTemporaryTilesAndNoPackage)
{
    TempDir dir;
    const fs::path map = test::WriteMap(dir.Path(), "m", MapSheet{});
    ConversionSettings s;
    s.levelCount = 2;
    s.ignoreBorder = false;
    s.threads = 2;
    RecordingProgress progress;
    progress.cancelAfter = 3;
    // Even with two threads the cut stops at exactly three tiles, and their three files stay while
    // neither package file appears.
    EXPECT_THROW(Convert(map, dir / "m.qvm", s, &progress), Cancelled);
    EXPECT_EQ(progress.tilesCut, 3);
    EXPECT_EQ(CountFiles(dir / "tmptiles"), 3u);
    EXPECT_FALSE(fs::exists(dir / "m.qvm"));
    EXPECT_FALSE(fs::exists(dir / "m.qvo"));
}

// Unless the user keeps or edits the temporary tiles, they wait in one
// scratch file; a run that stops must still leave, file for file and byte
// for byte, what a run writing a file per tile leaves.
struct StoppedRunCase {
    const char* name;
    std::int64_t cancelAfterCut;   // -1: not while cutting
    std::int64_t cancelAfterBuilt; // -1: not while building
};

// 45 tiles is enough for tiles of a coarser level to be cut, which the check after the comparison
// confirms.
const StoppedRunCase kStoppedRunCases[] = {
    {"after_the_first_tile", 1, -1},
    {"with_coarser_tiles_cut", 45, -1},
    {"during_the_final_build", -1, 5},
};

// Maps each file name in the folder (not in subfolders) to its contents; a missing folder gives an
// empty map.
std::map<std::string, std::string> FolderBytes(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename().string()] = test::ReadFile(e.path());
    return files;
}

class StoppedRunTest : public ::testing::TestWithParam<StoppedRunCase> {};

TEST_P(StoppedRunTest, LeavesTheSameTilesSpooledOrNot)
{
    const StoppedRunCase& row = GetParam();
    TempDir dir;
    MapSheet sheet;
    sheet.width = 2400;
    sheet.height = 1800;
    const fs::path map = test::WriteMap(dir.Path(), "m", sheet);
    std::map<std::string, std::string> left[2];
    // Each way of keeping tiles runs in its own folder with the same cancel points.
    for (const bool spooled : {true, false}) {
        ConversionSettings s;
        s.levelCount = 3;
        s.ignoreBorder = false;
        s.threads = 2;
        s.pauseAtBuild = !spooled; // the tiles then are files, to be edited
        RecordingProgress progress;
        progress.cancelAfter = row.cancelAfterCut;
        progress.cancelAfterBuilt = row.cancelAfterBuilt;
        const fs::path out = dir / (spooled ? "spooled" : "files") / "m.qvm";
        EXPECT_THROW(Convert(map, out, s, &progress), Cancelled);
        EXPECT_FALSE(fs::exists(out));
        // Slot 0 holds the spooled run and slot 1 the run with a file per tile.
        left[spooled ? 0 : 1] = FolderBytes(out.parent_path() / "tmptiles" / "m");
    }
    // Two empty maps would compare equal, so the spooled run must have left something.
    EXPECT_FALSE(left[0].empty());
    EXPECT_EQ(left[0], left[1]);
    if (row.cancelAfterCut >= 45) {
        // File names starting with 'L' are taken here as tiles of a coarser level.
        EXPECT_TRUE(std::any_of(left[0].begin(), left[0].end(), [](const auto& f) { return f.first[0] == 'L'; }))
            << "no tile of a coarser level was cut";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, StoppedRunTest, ::testing::ValuesIn(kStoppedRunCases), test::CaseName{});

// ---- "tmptiles" planted beside the output ----------------------------------

struct PlantedTmpCase {
    const char* name;
    std::function<void(const fs::path& tmptiles, const fs::path& victims)> plant;
    std::string kind; // "{victims}" stands for the folder of the victims
};

// Each row puts something other than a plain folder at out/tmptiles; kind is how the error message
// is expected to describe it.
const PlantedTmpCase kPlantedTmpCases[] = {
    {"link_to_another_folder",
     [](const fs::path& tmp, const fs::path& victims) { fs::create_directory_symlink(victims / "folder", tmp); },
     "a link to {victims}/folder, which is a folder"},
    {"link_to_a_file",
     [](const fs::path& tmp, const fs::path& victims) { fs::create_symlink(victims / "file", tmp); },
     "a link to {victims}/file, which is a file"},
    {"link_to_dev_zero", [](const fs::path& tmp, const fs::path&) { fs::create_symlink("/dev/zero", tmp); },
     "a link to /dev/zero, which is a character device"},
    {"dangling_link", [](const fs::path& tmp, const fs::path& victims) { fs::create_symlink(victims / "gone", tmp); },
     "a link to {victims}/gone, which is nothing (it does not exist)"},
    {"named_pipe", [](const fs::path& tmp, const fs::path&) { ASSERT_EQ(::mkfifo(tmp.c_str(), 0600), 0); },
     "a named pipe (FIFO)"},
    {"plain_file", [](const fs::path& tmp, const fs::path&) { test::WriteFile(tmp, "notes"); }, "a file"},
};

class PlantedTmpTest : public ::testing::TestWithParam<PlantedTmpCase> {};

// A conversion never writes through whatever stands at "tmptiles" when it
// is not a folder of its own: it refuses, naming what is there. The
// assembly, which writes no temporary tile, goes ahead and leaves it alone.
TEST_P(PlantedTmpTest, ConversionRefusesAndNothingTouchesIt)
{
    const PlantedTmpCase& row = GetParam();
    TempDir dir;
    const fs::path map = test::WriteMap(dir.Path(), "m", MapSheet{});
    ConversionSettings s;
    s.levelCount = 1;
    s.ignoreBorder = false;
    // Run before anything is planted, so this conversion succeeds and gives the assembly an input.
    Convert(map, dir / "input" / "m.qvm", s); // an input for the assembly
    const fs::path victims = dir / "victims";
    fs::create_directories(victims / "folder");
    test::WriteFile(victims / "file", "precious");
    // The out folder must exist before plant can create its entry inside it.
    fs::create_directories(dir / "out");
    row.plant(dir / "out" / "tmptiles", victims);
    std::string kind = row.kind;
    // 9 is the length of "{victims}"; only its first occurrence is replaced.
    if (const auto at = kind.find("{victims}"); at != std::string::npos) kind.replace(at, 9, victims.string());
    const std::string expected = "Cannot use \"" + (dir / "out" / "tmptiles").string() +
                                 "\" for temporary tiles: it must be a plain folder, and it is " + kind +
                                 ". Remove it, or choose another output folder.";

    // Returns the Error's text, or "no error" when run finishes, so both outcomes compare as
    // strings.
    const auto errorOf = [](const std::function<void()>& run) {
        try {
            run();
        } catch (const Error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(errorOf([&] { Convert(map, dir / "out" / "m.qvm", s); }), expected);
    EXPECT_EQ(errorOf([&] { AssembleMaps({dir / "input" / "m.qvm"}, dir / "out" / "all.qvm"); }), "no error");

    EXPECT_FALSE(fs::exists(dir / "out" / "m.qvm"));
    EXPECT_TRUE(fs::exists(dir / "out" / "all.qvm"));
    // symlink_status does not follow links, so a link to a folder still counts as not a folder
    // here: the planted entry must stay as it was.
    EXPECT_FALSE(fs::is_directory(fs::symlink_status(dir / "out" / "tmptiles"))); // what was planted stays
    // Nothing was written through the planted entry into the victims.
    EXPECT_TRUE(fs::is_empty(victims / "folder"));
    EXPECT_EQ(test::ReadFile(victims / "file"), "precious");
}

INSTANTIATE_TEST_SUITE_P(Rows, PlantedTmpTest, ::testing::ValuesIn(kPlantedTmpCases), test::CaseName{});

TEST(MakeMap, PauseComesBeforeTheFinalBuild)
{
    TempDir dir;
    const fs::path map = test::WriteMap(dir.Path(), "m", MapSheet{});
    ConversionSettings s;
    s.levelCount = 1;
    s.ignoreBorder = false;
    s.pauseAtBuild = true;
    RecordingProgress progress;
    Convert(map, dir / "m.qvm", s, &progress);
    // One level and pauseAtBuild give exactly one pause.
    EXPECT_EQ(progress.pauses, 1);
}

TEST(MakeMap, CancelDuringThePauseLeavesTemporaryTilesAndNoPackage)
{
    TempDir dir;
    const fs::path map = test::WriteMap(dir.Path(), "m", MapSheet{});
    ConversionSettings s;
    s.levelCount = 1;
    s.ignoreBorder = false;
    s.pauseAtBuild = true;
    RecordingProgress progress;
    // CancelRequested turns true once the pause has happened, so the run stops before the final
    // build.
    progress.cancelAtPause = true;
    EXPECT_THROW(Convert(map, dir / "m.qvm", s, &progress), Cancelled);
    // Every tile cut before the pause is still in the run's folder.
    EXPECT_EQ(CountFiles(dir / "tmptiles" / "m"), static_cast<std::size_t>(progress.tilesCut));
    EXPECT_FALSE(fs::exists(dir / "m.qvm"));
    EXPECT_FALSE(fs::exists(dir / "m.qvo"));
}

TEST(MakeMap, AMapOfOnlyBlankTilesCanBeRefused)
{
    TempDir dir;
    MapSheet sheet;
    sheet.paint = [](image::RgbImage& img) {
        for (std::int32_t y = 0; y < img.Height(); ++y) std::fill_n(img.Row(y), 3 * img.Width(), std::uint8_t{0});
    };
    const fs::path map = test::WriteMap(dir.Path(), "black", sheet);
    ConversionSettings s;
    s.levelCount = 1;
    s.ignoreBorder = false;
    // Without failWithoutTiles an all-black map still yields a package, with zero tiles.
    EXPECT_EQ(Convert(map, dir / "written.qvm", s).tilesWritten, 0); // the documented package of no tiles
    RecordingProgress progress;
    MakeMapRequest request;
    request.inFile = map;
    request.outFile = dir / "refused.qvm";
    request.failWithoutTiles = true;
    try {
        MakeMap(request, s, progress);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "No tile was written: every tile of the map is blank (black) or outside the tile grid.");
    }
    EXPECT_FALSE(fs::exists(dir / "refused.qvm"));
    // tmptiles exists from the first run and must hold nothing after both.
    EXPECT_TRUE(fs::is_empty(dir / "tmptiles"));
}

TEST(MakeMap, TilesBeyondTheGridAreLeftOutAndCounted)
{
    // A sheet whose northern half lies north of the last row of the grid
    // (85.0511 degrees), calibrated by points inside the grid.
    TempDir dir;
    MapSheet sheet;
    sheet.centreLat = 85.05;
    sheet.ppd = 2000;
    // Calibration points on the middle row keep the stated latitudes inside the grid while the
    // northern half extends past it.
    sheet.northPointsRow = sheet.height / 2;
    const fs::path map = test::WriteMap(dir.Path(), "north", sheet);
    ConversionSettings s;
    s.levelCount = 2;
    s.ignoreBorder = false;
    const MakeMapResult r = Convert(map, dir / "north.qvm", s);
    EXPECT_GT(r.tilesOutsideGrid, 0);
    EXPECT_GT(r.tilesWritten, 0);
    const MapPackageReader pkg(dir / "north.qvm", PackageLayout::Internal);
    // No tile outside the grid may reach the package.
    for (const PackageTile& t : pkg.Tiles()) EXPECT_TRUE(IsTileInGrid(t.x, t.y, t.level)) << t.x << "," << t.y;
}

TEST(MakeMap, GoogleMvExportWritesPngTilesByKey)
{
    TempDir dir;
    MapSheet sheet;
    sheet.imageName = "map.jpg";
    const fs::path map = test::WriteMap(dir.Path(), "gm", sheet);
    ConversionSettings s;
    s.levelCount = 3;
    s.ignoreBorder = false;
    RecordingProgress progress;
    MakeMapRequest request;
    request.target = MakeMapTarget::Cache;
    request.inFile = map;
    request.folder = dir / "GoogleMV";
    const MakeMapResult r = MakeMap(request, s, progress);
    // levelCount 3 from base 14 gives the folders 14, 13 and 12 checked below.
    ASSERT_EQ(r.baseLevel, 14);
    std::size_t files = 0;
    for (const char* level : {"14", "13", "12"}) {
        const fs::path folder = dir / "GoogleMV" / "Cache" / "mt" / level;
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        for (const auto& e : fs::directory_iterator(folder)) {
            ++files;
            const std::string name = e.path().filename().string();
            // File name length is the level plus four: 18 characters at level 14, with .png as the
            // extension.
            EXPECT_EQ(name.size(), static_cast<std::size_t>(std::stoi(level)) + 4) << name;
            EXPECT_EQ(e.path().extension(), ".png");
            const std::string bytes = test::ReadFile(e.path());
            EXPECT_EQ(SniffTileFormat({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}),
                      TileFormat::Png);
        }
    }
    EXPECT_EQ(files, static_cast<std::size_t>(r.tilesWritten));
    // The cache target writes no temporary tiles.
    EXPECT_FALSE(fs::exists(dir / "tmptiles"));
}

TEST(MakeMap, CustomLayerImportWritesUnderTheLayerFolder)
{
    TempDir dir;
    const fs::path map = test::WriteMap(dir.Path(), "c", MapSheet{});
    ConversionSettings s;
    s.levelCount = 1;
    s.ignoreBorder = false;
    // Layer 1 is expected under MP/SUR and layer 2 under MP/MAP, each at base level 14.
    for (int layer : {1, 2}) {
        RecordingProgress progress;
        MakeMapRequest request;
        request.target = MakeMapTarget::Cache;
        request.inFile = map;
        request.customLayer = static_cast<tiles::CustomLayer>(layer);
        request.cacheFolder = dir / "Cache";
        const MakeMapResult r = MakeMap(request, s, progress);
        const fs::path folder = dir / "Cache" / "MP" / (layer == 1 ? "SUR" : "MAP") / "14";
        EXPECT_EQ(CountFiles(folder), static_cast<std::size_t>(r.tilesWritten)) << folder;
    }
}

struct BadInputCase {
    const char* name;
    std::string datumLine;
    std::string projectionLine;
    std::string imageName;
    bool writeImage;
    bool corruptImage;
    double ppd;
    const char* expected;
};

// Each row breaks one thing: projection, datum, missing image, image type or detail (200000 px/deg
// is expected to be refused as Zoom >= 20).
const BadInputCase kBadInputs[] = {
    {"transverse_mercator", "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84",
     "Map Projection,Transverse Mercator,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No", "map.png", true, false, 7000,
     "Wrong map projection:Transverse\r\n Must be Mercator!\r\n\r\nКарта недоспустимой проекции:Transverse\r\n "
     "Должна быть проекции Меркатора!"},
    {"unknown_datum", "Tokyo,WGS 84,   0.0000,   0.0000,WGS 84",
     "Map Projection,Mercator,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No", "map.png", true, false, 7000,
     "Unknown datum: Tokyo\r\nMust be WGS 84 or Pulkovo 1942 (2)!\r\n\r\nНеизвестная система координат: "
     "Tokyo\r\nДолжна быть WGS 84 или Pulkovo 1942 (2)!"},
    {"missing_image", "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84",
     "Map Projection,Mercator,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No", "map.png", false, false, 7000,
     "Error on load: Can' find map image: map.png or map.png"},
#if ORVANE_WITH_GDAL
    // An unknown extension is offered to GDAL, which needs the file.
    {"unknown_type_missing", "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84",
     "Map Projection,Mercator,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No", "map.xyz", false, false, 7000,
     "Error on load: Can' find map image: map.xyz or map.xyz"},
#else
    {"unsupported_type", "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84",
     "Map Projection,Mercator,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No", "map.xyz", false, false, 7000,
     "Only JPG, GIF, BMP, PNG map file supported! Unknown file type:map.xyz"},
#endif
    {"too_detailed", "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84",
     "Map Projection,Mercator,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No", "map.png", true, false, 200000,
     "Your map is too highly detailed (Zoom >= 20 can not be used). Lower resolution and try again."},
};

class BadInputTest : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInputTest, RefusesWithTheExactMessage)
{
    const auto& c = GetParam();
    TempDir dir;
    MapSheet sheet;
    sheet.datumLine = c.datumLine;
    sheet.projectionLine = c.projectionLine;
    sheet.ppd = c.ppd;
    // When the image must be missing, WriteMap still writes an image, so it gets a name the case
    // never uses.
    sheet.imageName = c.writeImage ? c.imageName : "unused.png";
    test::WriteMap(dir.Path(), "bad", sheet);
    // Point the calibration at the image name of the case.
    std::string text = test::MapText(sheet);
    if (!c.writeImage) {
        sheet.imageName = c.imageName;
        // The text is regenerated to name the case's image, which does not exist.
        text = test::MapText(sheet);
    }
    // Overwrites the bad.map that WriteMap wrote, with the text chosen above.
    test::WriteFile(dir / "bad.map", text);
    try {
        Convert(dir / "bad.map", dir / "bad.qvm");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), c.expected);
    }
    EXPECT_FALSE(fs::exists(dir / "bad.qvm"));
    EXPECT_FALSE(fs::exists(dir / "tmptiles")); // nothing is written before the plan is made
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInputTest, ::testing::ValuesIn(kBadInputs), test::CaseName{});

TEST(MakeMap, ACorruptImageFailsAsALoadError)
{
    TempDir dir;
    MapSheet sheet;
    sheet.imageName = "map.jpg";
    test::WriteMap(dir.Path(), "bad", sheet);
    const std::string jpeg = test::ReadFile(dir / "map.jpg");
    test::WriteFile(dir / "map.jpg", jpeg.substr(0, 600)); // cut inside the first scans
    // The image is decoded while it is cut, after the plan: the plan must
    // hold for the damage to be found.
    ConversionSettings s;
    s.ignoreBorder = false;
    try {
        Convert(dir / "bad.map", dir / "bad.qvm", s);
        FAIL() << "no error";
    } catch (const Error& e) {
        // rfind with position 0 only matches at the start, so this checks the prefix.
        EXPECT_EQ(std::string(e.what()).rfind("Error on load: ", 0), 0u) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir / "bad.qvm"));
}

} // namespace
} // namespace orvane::conversion
