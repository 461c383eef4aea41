/*
 * Tests the tile cache from four sides: the file name TileCachePath builds for a map type,
 * position and level; how CreateTile fills a tile from its cache file or hands it to the download
 * queue; how LoadFromBytes decodes downloaded bytes; and how InspectCacheFile and
 * ReadCacheFileTile judge a file for packing. Files are made in a TempDir, and TileBytes supplies
 * a small PNG or JPEG image that decodes to 8 pixels wide and high. Loading tests use a queue
 * whose downloads are only recorded, so nothing reaches a network.
 */
#include "tiles/TileCache.hpp"

#include "TileFixtures.hpp"
#include "support/CaseName.hpp"
#include "support/TempDir.hpp"
#include "tiles/CacheFolder.hpp"
#include "tiles/Tile.hpp"
#include "tiles/TileDownloads.hpp"
#include "util/Messages.hpp"

#include <gtest/gtest.h>

namespace orvane::tiles {
namespace {

namespace fs = std::filesystem;
using orvane::test::ReadFile;
using orvane::test::TempDir;
using orvane::test::WriteFile;
using test::Context;
using test::TileBytes;

// ---- cache file names ---------------------------------------------------------

/// A code whose source (12) names no layer.
constexpr MapType kNoSourceTwelve = MapTypeOf(SourceCode{12}, TileKind::Surface);

// One naming row: an empty ini selects the built-in catalogue, any other text is parsed as a
// maps.ini, and `relative` is the expected path below the root.
struct PathCase {
    const char* name;
    std::string ini; // empty: the built-in catalogue
    MapType mt;
    std::int32_t x, y, level;
    const char* relative;
};

// The rows show the name's shape: after the map's folder and a two-digit level comes a key of "t"
// plus one letter per level above one ("tq" at level 2, "tst" at level 3). A level-one tile always
// goes to the GL/SUR folder with a doubled extension, an unknown source goes to Unk, and in a
// parsed ini both slash kinds separate folders while ".." and "." are dropped, so the path never
// leaves the root.
const PathCase kPathCases[] = {
    {"VirtualEarthSurfaceJpg", "", kVirtualEarthSurface, 2, 3, 3, "VE/SUR/03/tst.jpg"},
    {"VirtualEarthMapPng", "", kVirtualEarthMap, 2, 3, 3, "VE/MAP/03/tst.png"},
    {"GoogleSurfaceJpg", "", kGoogleSurface, 0, 0, 2, "GL/SUR/02/tq.jpg"},
    {"GoogleMapPng", "", kGoogleMap, 0, 0, 2, "GL/MAP/02/tq.png"},
    {"OsmSurfacePng", "", kOsmMapnik, 1, 1, 2, "OS/SUR/02/ts.png"},
    {"GurtamPng", "", kGurtamMap, 1, 0, 18, "GU/MAP/18/tqqqqqqqqqqqqqqqqr.png"},
    {"CustomPng", "", kCustomMap1, 0, 1, 2, "MP/SUR/02/tt.png"},
    {"LevelOneDoubleExtension", "", kGoogleSurface, 0, 0, 1, "GL/SUR/01/t.jpg.jpg"},
    {"LevelOneUsesGoogleSurfaceFolder", "", kVirtualEarthMap, 0, 0, 1, "GL/SUR/01/t.jpg.png"},
    {"UnknownMapType", "", kNoSourceTwelve, 0, 0, 2, "Unk/02/tq.jpg"},
    {"DefaultFolderWithoutSeparator", "[a]\nMT=2\n", kGoogleMap, 0, 0, 5, "D_F/MAP05/tqqqq.png"},
    {"ForwardSlashesToo", "[a]\nMT=2\nCachePath=a/b\\\n", kGoogleMap, 0, 0, 2, "a/b/02/tq.png"},
    {"NeverLeavesTheRoot", "[a]\nMT=2\nCachePath=..\\..\\x\\.\\\n", kGoogleMap, 0, 0, 2, "x/02/tq.png"},
};

class TileCachePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(TileCachePathTest, BelowTheRoot)
{
    const PathCase& c = GetParam();
    // Only the ini rows exercise ParseMapsIni; the others use the built-in entries.
    const TileSourceCatalogue catalogue = c.ini.empty() ? BuiltInCatalogue() : ParseMapsIni(c.ini);
    EXPECT_EQ(TileCachePath(catalogue, "/cache", c.mt, c.x, c.y, c.level), fs::path("/cache") / c.relative);
}

INSTANTIATE_TEST_SUITE_P(Rows, TileCachePathTest, ::testing::ValuesIn(kPathCases), orvane::test::CaseName{});

TEST(TileCachePath, CustomLayersWhereTheImportWrites)
{
    // Custom-layer tiles must land exactly where the import writes them; CustomLayerTilePath takes
    // the same numbers in its own argument order.
    EXPECT_EQ(TileCachePath(BuiltInCatalogue(), "/c", kCustomMap1, 5, 9, 5),
              CustomLayerTilePath("/c", CustomLayer::First, 5, 5, 9));
    EXPECT_EQ(TileCachePath(BuiltInCatalogue(), "/c", kCustomMap2, 5, 9, 5),
              CustomLayerTilePath("/c", CustomLayer::Second, 5, 5, 9));
}

// ---- tiles reading the cache ---------------------------------------------------

/// A queue whose downloads never start: it records the tiles handed to it.
struct RecordingQueue {
    // Each start request is stored here instead of being run, so its size counts the downloads the
    // queue started.
    std::vector<std::function<void()>> started;
    // The first hook takes the place of starting a download thread; the two null hooks leave the
    // queue's other behaviour as it is by default.
    TileDownloads downloads{TileDownloads::Hooks{
        [this](std::function<void()> body) { started.push_back(std::move(body)); }, nullptr, nullptr}};
};

struct LoadCase {
    const char* name;
    MapType mt;
    std::int32_t level;
    // "big" is a sparse file one byte over kMaxTileFileBytes and "folder" a directory at the
    // file's path; every other non-empty kind writes its bytes.
    const char* content; // "png", "jpg", "junk", "big", "folder" or "" (no file)
    bool online;
    // graphic: the tile ends with an image; queued: it asks for a download.
    bool graphic;
    bool queued;
    bool decodeImages = true;
    // Empty means the tile shows no error text.
    const char* problem = ""; // "big", "folder", "gone": the text the tile shows
};

// Columns after the content: online mode, image expected, download expected, then optionally image
// decoding and the expected problem.
const LoadCase kLoadCases[] = {
    {"PngFile", kGoogleMap, 3, "png", true, true, false},
    {"JpgFile", kGoogleSurface, 3, "jpg", true, true, false},
    {"PngNamedFileHoldingJpeg", kGoogleMap, 3, "jpg", true, true, false},
    {"JpgNamedFileHoldingPng", kGoogleSurface, 3, "png", true, true, false},
    {"LevelOneFile", kGoogleSurface, 1, "jpg", true, true, false},
    {"UndecodableFileIsAbsent", kOsmMapnik, 3, "junk", true, false, false},
    {"MissingOnlineQueued", kOsmMapnik, 3, "", true, false, true},
    {"MissingOfflineStaysEmpty", kOsmMapnik, 3, "", false, false, false},
    {"MissingCustomNeverQueued", kCustomMap1, 3, "", true, false, false},
    // A compile's tiles pack their files as they are: nothing is decoded.
    {"NoDecodingFileKeptUndecoded", kGoogleMap, 3, "png", true, false, false, false},
    {"NoDecodingMissingStillQueued", kOsmMapnik, 3, "", true, false, true, false},
    // Files no tile can be: never read, and the tile says why.
    {"FileLargerThanATileIsNotRead", kGoogleMap, 3, "big", true, false, false, true, "big"},
    {"FolderInsteadOfAFile", kGoogleMap, 3, "folder", true, false, false, true, "folder"},
    // A layer whose server is gone asks for nothing and says so.
    {"MissingFromAServerThatIsGone", kOsmOsmrender, 3, "", true, false, false, true, "gone"},
    {"CachedFromAServerThatIsGone", kOsmOsmrender, 3, "png", true, true, false},
};

class LoadFromCacheTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadFromCacheTest, State)
{
    const LoadCase& c = GetParam();
    TempDir dir;
    RecordingQueue queue;
    queue.downloads.SetOnlineMode(c.online);
    // The last argument turns image decoding on or off, as a compile's context has it off.
    const auto context = Context(dir.Path(), &queue.downloads, BuiltInCatalogue(), c.decodeImages);
    // Tiles are made at x 1, y 2, so the file is computed for the same position.
    const fs::path file = TileCachePath(*context->catalogue, dir.Path(), c.mt, 1, 2, c.level);
    const std::string kind = c.content;
    const std::string content = kind == "png"   ? TileBytes(true)
                                : kind == "jpg" ? TileBytes(false)
                                                : std::string("not an image");
    if (kind == "big") {
        // A sparse file one byte above the limit: reading it would take 8 MB.
        WriteFile(file, "");
        // resize_file extends the empty file without writing data, so the test stays quick while
        // the size check sees one byte too many.
        fs::resize_file(file, kMaxTileFileBytes + 1);
    } else if (kind == "folder") {
        fs::create_directories(file);
    } else if (!kind.empty()) {
        WriteFile(file, content);
    }

    // With true the tile starts loading as it is created; every row here relies on that.
    const auto tile = CreateTile(context, 1, 2, c.level, c.mt, true);
    // The file is read on the queue's cache readers.
    queue.downloads.WaitForCacheReads();

    ASSERT_NE(tile, nullptr);
    // A failed check would make the Width call below read a null image, hence ASSERT rather than
    // EXPECT.
    ASSERT_EQ(tile->Graphic() != nullptr, c.graphic);
    if (c.graphic) {
        EXPECT_EQ(tile->Graphic()->Width(), 8);
    }
    EXPECT_EQ(tile->DownloadRequested(), c.queued);
    EXPECT_FALSE(tile->ReadingCache());
    // A download, when one is due, is handed to the queue exactly once.
    EXPECT_EQ(queue.started.size(), c.queued ? 1u : 0u);
    const std::string problem = c.problem;
    // Too-large text names the path, the actual size and the limit; a missing file on a layer
    // whose server is gone names that server's host.
    EXPECT_EQ(tile->ErrorText(), problem == "big"
                                     ? msg::CacheFileTooLarge(file.string(), kMaxTileFileBytes + 1, kMaxTileFileBytes)
                                 : problem == "folder" ? msg::CacheFileNotRegular(file.string())
                                 : problem == "gone"   ? msg::OsmrenderServerGone("tah.openstreetmap.org")
                                                       : std::string());
    // Loading never changes or removes a cache file, not even one that fails to decode.
    if (kind == "png" || kind == "jpg" || kind == "junk") {
        EXPECT_EQ(ReadFile(file), content); // left as it was
    }
}

// With no queue there are no cache readers, so the tile holds its image as soon as CreateTile
// returns.
TEST(LoadFromCache, WithoutAQueueTheFileIsReadAtOnce)
{
    TempDir dir;
    const auto context = Context(dir.Path(), nullptr);
    WriteFile(TileCachePath(BuiltInCatalogue(), dir.Path(), kGoogleMap, 1, 2, 3), TileBytes(true));
    const auto tile = CreateTile(context, 1, 2, 3, kGoogleMap, true);
    ASSERT_NE(tile->Graphic(), nullptr);
    EXPECT_FALSE(tile->ReadingCache());
}

INSTANTIATE_TEST_SUITE_P(Rows, LoadFromCacheTest, ::testing::ValuesIn(kLoadCases), orvane::test::CaseName{});

// With false the tile does not start loading, so only its fields are checked.
TEST(CreateTile, KindSetsTheClassAndOtherKindsGetNone)
{
    TempDir dir;
    const auto context = Context(dir.Path(), nullptr);
    const auto surface = CreateTile(context, 1, 2, 3, kOsmMapnik, false);
    const auto map = CreateTile(context, 1, 2, 3, kVirtualEarthMap, false);
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(surface->Kind, TileKind::Surface);
    EXPECT_EQ(map->Source, SourceCode::VirtualEarth);
    EXPECT_EQ(map->Kind, TileKind::Map);
    EXPECT_EQ(map->MT, kVirtualEarthMap);
    // The key for x 1, y 2 at level 3.
    EXPECT_EQ(map->Key, "ttr");
    // Kind values 0 and 3 are neither surface nor map, so no tile is made.
    EXPECT_EQ(CreateTile(context, 1, 2, 3, MapTypeOf(SourceCode::OpenStreetMap, TileKind{0}), true), nullptr);
    EXPECT_EQ(CreateTile(context, 1, 2, 3, MapTypeOf(SourceCode::OpenStreetMap, TileKind{3}), true), nullptr);
    EXPECT_FALSE(CacheFileExists(*map));
    // The file is written at the tile's own path, which CacheFileExists must then see.
    WriteFile(TileCachePath(*map), "x");
    EXPECT_TRUE(CacheFileExists(*map));
}

// ---- decoding downloaded bytes ----------------------------------------------------

struct StreamCase {
    const char* name;
    MapType mt;
    bool png; // bytes are PNG (else JPEG)
};

// Each map type accepts both image formats, whatever extension its cache files carry.
const StreamCase kStreamCases[] = {
    {"OsmSurfaceGivenJpeg", kOsmMapnik, false},      {"OsmSurfaceGivenPng", kOsmMapnik, true},
    {"GoogleSurfaceGivenPng", kGoogleSurface, true}, {"GoogleSurfaceGivenJpeg", kGoogleSurface, false},
    {"NetworkTileGivenJpeg", kGoogleMap, false},     {"GurtamGivenPng", kGurtamMap, true},
};

class LoadFromStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(LoadFromStreamTest, EitherFormatIsShown)
{
    const StreamCase& c = GetParam();
    TempDir dir;
    const auto tile = CreateTile(Context(dir.Path(), nullptr), 0, 0, 2, c.mt, false);
    const std::string bytes = TileBytes(c.png);
    // The string's bytes are viewed as unsigned bytes without copying.
    EXPECT_TRUE(tile->LoadFromBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
    ASSERT_NE(tile->Graphic(), nullptr);
    // Both formats decode to the same 8-pixel-high image.
    EXPECT_EQ(tile->Graphic()->Height(), 8);
}

INSTANTIATE_TEST_SUITE_P(Rows, LoadFromStreamTest, ::testing::ValuesIn(kStreamCases), orvane::test::CaseName{});

TEST(LoadFromBytes, JunkKeepsThePreviousState)
{
    TempDir dir;
    const auto tile = CreateTile(Context(dir.Path(), nullptr), 0, 0, 2, kGoogleMap, false);
    // Starts like a PNG and holds JPEG marker bytes, but is no whole image of either kind.
    const std::uint8_t junk[] = {0x89, 'P', 'N', 'G', 0xFF, 0xD8, 0};
    EXPECT_FALSE(tile->LoadFromBytes(junk));
    EXPECT_EQ(tile->Graphic(), nullptr);
    // An empty span is refused too.
    EXPECT_FALSE(tile->LoadFromBytes({}));
}

// ---- what a cache file gives a package -----------------------------------------------

struct InspectCase {
    const char* name;
    // "big" is a valid PNG followed by 64 zero bytes; "link" points at a valid image outside the
    // cache; "dangling" points at nothing.
    const char* content; // "png", "jpg", "html", "empty", "link", "dangling", "folder", "big" or "" (none)
    CacheFileState state;
};

const InspectCase kInspectCases[] = {
    {"Png", "png", CacheFileState::Tile},
    {"Jpeg", "jpg", CacheFileState::Tile},
    {"Missing", "", CacheFileState::Missing},
    {"ErrorPageAnsweredWith200", "html", CacheFileState::NotATile},
    {"EmptyAnswer", "empty", CacheFileState::NotATile},
    {"LinkToAnImageElsewhere", "link", CacheFileState::NotATile},
    {"DanglingLink", "dangling", CacheFileState::NotATile},
    {"Folder", "folder", CacheFileState::NotATile},
    {"LargerThanAllowed", "big", CacheFileState::NotATile},
};

class InspectCacheFileTest : public ::testing::TestWithParam<InspectCase> {};

TEST_P(InspectCacheFileTest, OnlyRegularJpegAndPngFilesArePacked)
{
    const InspectCase& c = GetParam();
    TempDir dir;
    // The path has the shape of a real cache file; only its content varies.
    const fs::path file = dir / "Cache/OS/SUR/05/ttrqs.png";
    fs::create_directories(file.parent_path());
    const std::string kind = c.content;
    const std::string png = TileBytes(true);
    if (kind == "png") WriteFile(file, png);
    if (kind == "jpg") WriteFile(file, TileBytes(false));
    if (kind == "html") WriteFile(file, "<html><body>Rate limited</body></html>");
    if (kind == "empty") WriteFile(file, "");
    if (kind == "big") WriteFile(file, png + std::string(64, '\0'));
    if (kind == "link") {
        WriteFile(dir / "elsewhere.png", png);
        // A symbolic link is refused even though it resolves to a valid image: only regular files
        // are packed.
        fs::create_symlink(dir / "elsewhere.png", file);
    }
    if (kind == "dangling") fs::create_symlink(dir / "nothing.png", file);
    if (kind == "folder") fs::create_directory(file);
    // For "big" the limit is 32 bytes above the PNG, so the file is 32 bytes over; other rows use
    // 1 MiB, which every file here stays under.
    const std::uint64_t limit = kind == "big" ? png.size() + 32 : std::uint64_t{1} << 20;

    EXPECT_EQ(InspectCacheFile(file, limit), c.state);
    const auto bytes = ReadCacheFileTile(file, limit);
    // Bytes come back exactly when the file counts as a tile, and then they equal the whole file.
    EXPECT_EQ(bytes.has_value(), c.state == CacheFileState::Tile);
    if (bytes) {
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), ReadFile(file));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, InspectCacheFileTest, ::testing::ValuesIn(kInspectCases), orvane::test::CaseName{});

} // namespace
} // namespace orvane::tiles
