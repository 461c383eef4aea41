// The conversion cuts its tiles while the image is read by rows. Its
// packages, and its numbered temporary tiles, must be those of cutting every
// tile from the whole decoded image, on maps that stress the bookkeeping of
// bands, tile rows and levels.

#include "conversion/MakeMap.hpp"

#include "conversion/MapFixture.hpp"
#include "image/ImageCodecs.hpp"
#include "support/CaseName.hpp"
#include "support/ImageFiles.hpp"
#include "support/TempDir.hpp"
#include "util/Error.hpp"

#include <gtest/gtest.h>

#include <map>

namespace orvane::conversion {
namespace {

namespace fs = std::filesystem;
using test::MapSheet;
using test::TempDir;

enum class SourceFormat { Png, Jpeg, StripedTiff, TiledTiff };

struct StreamCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    double ppd;
    SourceFormat format;
    std::int32_t levels;
    bool png;
    std::int32_t dx;
    std::int32_t dy;
    std::int32_t mapFit;
    bool blackBands; // black areas that make blank tiles
};

const StreamCase kStreamCases[] = {
    // Narrower than one tile at the base level.
    {"narrower_than_a_tile", 150, 700, 7000, SourceFormat::Png, 2, false, 0, 0, kFitSmaller, false},
    // Tiles cross the image's edges at every level, down to a level where
    // one tile spans 32 tiles' width of source.
    {"six_levels_edges_everywhere", 1300, 1000, 7000, SourceFormat::Jpeg, 6, false, 0, 0, kFitSmaller, false},
    {"one_level", 1200, 900, 7000, SourceFormat::Jpeg, 1, false, 0, 0, kFitSmaller, false},
    {"offsets_east_and_north", 1200, 900, 7000, SourceFormat::Png, 3, false, 37, -23, kFitSmaller, false},
    {"offsets_west_and_south", 1200, 900, 7000, SourceFormat::Png, 3, false, -250, 300, kFitSmaller, false},
    {"png_tiles_enlarged", 900, 700, 7000, SourceFormat::Png, 2, true, 0, 0, kFitGreater, false},
    {"even_smaller_fit", 2000, 1500, 7000, SourceFormat::Jpeg, 4, false, 0, 0, kFitEvenSmaller, false},
    // The height is no multiple of a band (256 rows at this width) nor of a tile.
    {"height_not_a_band_multiple", 700, 1001, 7000, SourceFormat::Png, 3, false, 0, 0, kFitSmaller, false},
    {"blank_tiles", 2000, 1500, 7000, SourceFormat::Jpeg, 3, false, 0, 0, kFitSmaller, true},
    {"striped_tiff", 1100, 950, 7000, SourceFormat::StripedTiff, 3, false, 0, 0, kFitSmaller, false},
    {"tiled_tiff", 1100, 950, 7000, SourceFormat::TiledTiff, 3, true, 5, 5, kFitSmaller, true},
};

std::string ImageNameOf(SourceFormat format)
{
    switch (format) {
    case SourceFormat::Png: return "map.png";
    case SourceFormat::Jpeg: return "map.jpg";
    case SourceFormat::StripedTiff:
    case SourceFormat::TiledTiff: return "map.tif";
    }
    return {};
}

void PaintWithBlackBands(image::RgbImage& img)
{
    test::PaintPattern(img);
    for (std::int32_t y = 0; y < img.Height(); ++y)
        for (std::int32_t x = 0; x < img.Width(); ++x)
            if (x < img.Width() / 3 || y > img.Height() * 3 / 4) std::fill_n(img.Row(y) + 3 * x, 3, std::uint8_t{0});
}

/// Writes the case's map; a TIFF image is written over the PNG that the
/// sheet fixture makes (the .map names map.tif, so the fixture writes PNG
/// bytes there first).
fs::path WriteCaseMap(const fs::path& dir, const StreamCase& c)
{
    MapSheet sheet;
    sheet.width = c.width;
    sheet.height = c.height;
    sheet.ppd = c.ppd;
    sheet.imageName = ImageNameOf(c.format);
    if (c.blackBands) sheet.paint = PaintWithBlackBands;
    const fs::path map = test::WriteMap(dir, "sheet", sheet);
    if (c.format == SourceFormat::StripedTiff || c.format == SourceFormat::TiledTiff) {
        image::RgbImage img(c.width, c.height);
        (c.blackBands ? PaintWithBlackBands : test::PaintPattern)(img);
        test::TiffLayout layout;
        layout.width = c.width;
        layout.height = c.height;
        layout.compression = COMPRESSION_DEFLATE;
        if (c.format == SourceFormat::TiledTiff) {
            layout.tileWidth = 128;
            layout.tileHeight = 64;
        } else {
            layout.rowsPerStrip = 7;
        }
        layout.sample = [&img](int x, int y, int ch) { return unsigned{img.Row(y)[3 * x + ch]}; };
        const test::Bytes bytes = test::TiffFile(layout);
        test::WriteFile(dir / "map.tif", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    return map;
}

/// Every file below a folder, by its path relative to it.
std::map<std::string, std::string> FilesBelow(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = test::ReadFile(e.path());
    return files;
}

struct Output {
    MakeMapResult result;
    std::string qvm, qvo;
    std::map<std::string, std::string> temporaryTiles;
};

Output Convert(const fs::path& map, const fs::path& out, const StreamCase& c, bool wholeImage, int threads)
{
    ConversionSettings s;
    s.levelCount = c.levels;
    s.png = c.png;
    s.dx = c.dx;
    s.dy = c.dy;
    s.mapFit = c.mapFit;
    s.ignoreBorder = false;
    s.leaveTmpTiles = true;
    s.threads = threads;
    MakeMapRequest request;
    request.inFile = map;
    request.outFile = out;
    request.cutFromWholeImage = wholeImage;
    ConversionProgress progress;
    Output o;
    o.result = MakeMap(request, s, progress);
    o.qvm = test::ReadFile(o.result.qvmFile);
    o.qvo = test::ReadFile(o.result.qvoFile);
    o.temporaryTiles = FilesBelow(o.result.temporaryFolder);
    return o;
}

class StreamingCut : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamingCut, GivesTheWholeImagePackageAndTemporaryTiles)
{
    const StreamCase& c = GetParam();
    TempDir dir;
    const fs::path map = WriteCaseMap(dir.Path(), c);
    const Output whole = Convert(map, dir / "whole" / "m.qvm", c, true, 2);
    ASSERT_GT(whole.result.tilesWritten, 0);
    EXPECT_EQ(whole.temporaryTiles.size(), static_cast<std::size_t>(whole.result.tilesWritten));
    if (c.blackBands) {
        EXPECT_GT(whole.result.blankTiles, 0);
    }
    for (int threads : {1, 3}) {
        const Output streamed = Convert(map, dir / ("streamed" + std::to_string(threads)) / "m.qvm", c, false, threads);
        EXPECT_EQ(streamed.result.tilesWritten, whole.result.tilesWritten) << threads << " threads";
        EXPECT_EQ(streamed.result.blankTiles, whole.result.blankTiles) << threads << " threads";
        EXPECT_TRUE(streamed.qvm == whole.qvm) << threads << " threads";
        EXPECT_TRUE(streamed.qvo == whole.qvo) << threads << " threads";
        // Same names (numbered in cutting order, level by level) and bytes.
        EXPECT_TRUE(streamed.temporaryTiles == whole.temporaryTiles) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, StreamingCut, ::testing::ValuesIn(kStreamCases), test::CaseName{});

/// Cancels once a given number of tiles has been cut.
class CancelAfter : public ConversionProgress {
public:
    explicit CancelAfter(std::int64_t tiles) : m_tiles(tiles) {}
    void TileCut(std::int64_t, std::int64_t, std::int32_t, std::int64_t doneOverall, std::int64_t) override
    {
        m_done = doneOverall;
    }
    bool CancelRequested() override { return m_done >= m_tiles; }
    std::int64_t Done() const { return m_done; }

private:
    std::int64_t m_tiles;
    std::int64_t m_done = 0;
};

TEST(StreamingCut, CancelInTheMiddleOfABandLeavesTheTilesCutSoFarAndNoPackage)
{
    // Three levels of a map whose base level has many tiles per row: the
    // cancel comes in the middle of a tile row, after tiles of coarser
    // levels have been written too.
    TempDir dir;
    const StreamCase c{"cancel", 2600, 2000, 7000, SourceFormat::Jpeg, 3, false, 0, 0, kFitSmaller, false};
    const fs::path map = WriteCaseMap(dir.Path(), c);
    const Output whole = Convert(map, dir / "whole" / "m.qvm", c, true, 2);

    for (int threads : {1, 2}) {
        const fs::path out = dir / ("cancelled" + std::to_string(threads)) / "m.qvm";
        ConversionSettings s;
        s.levelCount = c.levels;
        s.ignoreBorder = false;
        s.threads = threads;
        MakeMapRequest request;
        request.inFile = map;
        request.outFile = out;
        const std::int64_t stopAfter = whole.result.tilesWritten / 2 + 3;
        CancelAfter progress(stopAfter);
        EXPECT_THROW(MakeMap(request, s, progress), Cancelled);
        EXPECT_EQ(progress.Done(), stopAfter);
        EXPECT_FALSE(fs::exists(fs::path(out).replace_extension(".qvm")));
        EXPECT_FALSE(fs::exists(fs::path(out).replace_extension(".qvo")));
        EXPECT_FALSE(fs::exists(fs::path(out).replace_extension(".qvp")));
        const auto left = FilesBelow(out.parent_path() / "tmptiles" / "m");
        EXPECT_EQ(left.size(), static_cast<std::size_t>(stopAfter)); // no blank tiles in this map
        // The base level's tiles carry their final numbers and bytes; the
        // coarser levels' tiles wait under their level's provisional names.
        std::size_t provisional = 0;
        for (const auto& [name, bytes] : left) {
            if (name.front() == 'L') {
                ++provisional;
                continue;
            }
            ASSERT_TRUE(whole.temporaryTiles.count(name)) << name;
            EXPECT_TRUE(whole.temporaryTiles.at(name) == bytes) << name;
        }
        EXPECT_GT(provisional, 0u);
        EXPECT_LT(provisional, left.size());
    }
}

TEST(StreamingCut, ADamagedImageFailsAsALoadErrorAndWritesNoPackage)
{
    TempDir dir;
    const StreamCase c{"damaged", 1200, 900, 7000, SourceFormat::Jpeg, 2, false, 0, 0, kFitSmaller, false};
    const fs::path map = WriteCaseMap(dir.Path(), c);
    const std::string jpeg = test::ReadFile(dir / "map.jpg");
    test::WriteFile(dir / "map.jpg", jpeg.substr(0, jpeg.size() * 2 / 3)); // the last third of the rows is missing
    ConversionSettings s;
    s.levelCount = c.levels;
    s.ignoreBorder = false;
    MakeMapRequest request;
    request.inFile = map;
    request.outFile = dir / "m.qvm";
    ConversionProgress progress;
    try {
        MakeMap(request, s, progress);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Error on load: Cannot read image \"", 0), 0u) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir / "m.qvm"));
    EXPECT_FALSE(fs::exists(dir / "m.qvo"));
}

TEST(StreamingCut, CacheTargetsGetTheWholeImageTiles)
{
    TempDir dir;
    const StreamCase c{"cache", 1500, 1100, 7000, SourceFormat::Jpeg, 3, false, 11, 0, kFitSmaller, true};
    const fs::path map = WriteCaseMap(dir.Path(), c);
    for (int layer : {0, 1}) {
        std::map<std::string, std::string> tiles[2];
        for (bool wholeImage : {true, false}) {
            ConversionSettings s;
            s.levelCount = c.levels;
            s.dx = c.dx;
            s.ignoreBorder = false;
            MakeMapRequest request;
            request.target = MakeMapTarget::Cache;
            request.inFile = map;
            request.customLayer = static_cast<tiles::CustomLayer>(layer);
            const fs::path root = dir / (std::to_string(layer) + (wholeImage ? "whole" : "streamed"));
            request.folder = root;
            request.cacheFolder = root;
            request.cutFromWholeImage = wholeImage;
            ConversionProgress progress;
            const MakeMapResult r = MakeMap(request, s, progress);
            tiles[wholeImage ? 0 : 1] = FilesBelow(root);
            EXPECT_EQ(tiles[wholeImage ? 0 : 1].size(), static_cast<std::size_t>(r.tilesWritten));
        }
        EXPECT_FALSE(tiles[0].empty());
        EXPECT_TRUE(tiles[0] == tiles[1]) << "layer " << layer;
    }
}

TEST(StreamingCut, AnImageReadWholeThatTheMachineCannotHoldIsRefusedBeforeCutting)
{
    // A BMP (read whole) claiming a million pixels square: 3 TB.
    TempDir dir;
    MapSheet sheet;
    sheet.width = 1000000;
    sheet.height = 1000000;
    sheet.imageName = "map.bmp";
    test::WriteFile(dir / "huge.map", test::MapText(sheet));
    test::BmpLayout bmp;
    bmp.width = sheet.width;
    bmp.height = sheet.height;
    bmp.pixels = test::Bytes(64, 0x55);
    const test::Bytes bytes = test::BmpFile(bmp);
    test::WriteFile(dir / "map.bmp", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    MakeMapRequest request;
    request.inFile = dir / "huge.map";
    request.outFile = dir / "huge.qvm";
    ConversionProgress progress;
    try {
        MakeMap(request, ConversionSettings{}, progress);
        FAIL() << "no error";
    } catch (const Error& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Error on load: Cannot read image \"", 0), 0u) << text;
        EXPECT_NE(text.find("The image is too large for this machine: 1000000 x 1000000 pixels are read whole and "
                            "need 2861022 MB, the machine has "),
                  std::string::npos)
            << text;
    }
    EXPECT_FALSE(fs::exists(dir / "tmptiles"));
    EXPECT_FALSE(fs::exists(dir / "huge.qvm"));
}

} // namespace
} // namespace orvane::conversion
