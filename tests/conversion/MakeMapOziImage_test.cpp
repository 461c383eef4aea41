// Conversion of maps whose image is an OziExplorer .ozf2 (read through GDAL).

#include "conversion/MakeMap.hpp"

#include "conversion/MapFixture.hpp"
#include "image/GdalCodec.hpp"
#include "support/CaseName.hpp"
#include "support/OutputCapture.hpp"
#include "support/TempDir.hpp"
#include "util/Error.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace orvane::conversion {
namespace {

namespace fs = std::filesystem;
using test::MapSheet;
using test::TempDir;

// Folder of the OZF test images, under the test data root given by ORVANE_TEST_DATA.
const fs::path kOzfData = fs::path(ORVANE_TEST_DATA) / "ozf";

// Ignores every report and never asks to cancel, so each conversion runs to the end unless it
// throws.
class SilentProgress : public ConversionProgress {
public:
    void Datum(std::string_view) override {}
    void Label(std::string_view) override {}
    void TileCut(std::int64_t, std::int64_t, std::int32_t, std::int64_t, std::int64_t) override {}
    bool CancelRequested() override { return false; }
    void PauseBeforeBuild() override {}
};

/// World.ozf2's size, calibrated as a Mercator sheet; the image line names `imageName`.
MapSheet WorldSheet(const std::string& imageName)
{
    MapSheet sheet;
    sheet.width = 499;
    sheet.height = 250;
    // Pixels per degree, which MapText uses to place the calibration's corner points.
    sheet.ppd = 3000;
    sheet.imageName = imageName;
    return sheet;
}

/// Writes <dir>/world.map naming `imageName` and copies `image` beside it
/// under that name.
fs::path WriteWorldMap(const fs::path& dir, const std::string& imageName, const fs::path& image)
{
    fs::create_directories(dir);
    test::WriteFile(dir / "world.map", test::MapText(WorldSheet(imageName)));
    // copy_file throws if the target already exists, so each call needs a fresh folder; the test
    // gives the two maps separate subfolders.
    fs::copy_file(image, dir / imageName);
    return dir / "world.map";
}

// Both runs of a comparison use these settings, so a difference in output can only come from how
// the image was read.
MakeMapResult Convert(const fs::path& map, const fs::path& out)
{
    ConversionSettings settings;
    settings.levelCount = 2;
    settings.ignoreBorder = false;
    MakeMapRequest request;
    request.inFile = map;
    request.outFile = out;
    SilentProgress progress;
    return MakeMap(request, settings, progress);
}

TEST(MakeMapOziImage, PackageIsByteIdenticalToTheSameMapOnGdalsPng)
{
    // Skipped rather than failed without GDAL, since the .ozf2 image is read through GDAL.
    if (!image::GdalAvailable()) GTEST_SKIP() << "built without GDAL";
    TempDir dir;
    const fs::path ozfMap = WriteWorldMap(dir / "ozf", "World.ozf2", kOzfData / "World.ozf2");
    // The reference PNG is GDAL's own translation of World.ozf2 (tests/data/ozf/SOURCES.md).
    const fs::path pngMap = WriteWorldMap(dir / "png", "World.png", kOzfData / "World-ozf2.png");

    // Captures output during both conversions; neither may print anything.
    test::OutputCapture output;
    const MakeMapResult fromOzf = Convert(ozfMap, dir / "ozf" / "out" / "world.qvm");
    const MakeMapResult fromPng = Convert(pngMap, dir / "png" / "out" / "world.qvm");
    EXPECT_EQ(output.Text(), "");

    EXPECT_GT(fromOzf.tilesWritten, 0);
    // Equal counts and levels, then byte-equal .qvm and .qvo, show the .ozf2 decodes to the same
    // pixels as GDAL's PNG.
    EXPECT_EQ(fromOzf.tilesWritten, fromPng.tilesWritten);
    EXPECT_EQ(fromOzf.baseLevel, fromPng.baseLevel);
    for (const char* name : {"world.qvm", "world.qvo"}) {
        const std::string a = test::ReadFile(dir / "ozf" / "out" / name);
        const std::string b = test::ReadFile(dir / "png" / "out" / name);
        // Two empty files would compare equal, so emptiness is checked first.
        EXPECT_FALSE(a.empty()) << name;
        // EXPECT_TRUE on == keeps gtest from printing two whole package files on failure.
        EXPECT_TRUE(a == b) << name << " differs";
    }
}

// One refused image: the row's name, the file name the map points to, a function producing its
// bytes on each run, and the expected message.
struct BadImageCase {
    const char* name;
    const char* imageName;
    std::function<std::string()> bytes;
    /// The expected text with GDAL; {path} stands for the image's path.
    const char* withGdal;
};

// Overwrites three bytes near the start of World.ozf2 with 0xFF, expected to make GDAL refuse it
// as damaged.
std::string CorruptedOzf2()
{
    std::string bytes = test::ReadFile(kOzfData / "World.ozf2");
    bytes[6] = bytes[8] = bytes[10] = '\xFF'; // as the imageio-ozf project's Corrupted.ozf2
    return bytes;
}

// With GDAL, the damaged .ozf2 reaches GDAL's driver and gets a load error naming its path; the
// other two rows get the long "Unknown file type" text, whatever their bytes.
const BadImageCase kBadImages[] = {
    {"damaged_ozf2", "World.ozf2", CorruptedOzf2,
     "Error on load: Cannot read image \"{path}\": Invalid OZF image: GDAL's OziExplorer driver does not recognise "
     "it (not an OZF2 or OZF3 image, or its header is damaged)"},
    {"ozf4_name", "World.ozf4", CorruptedOzf2,
     "Only JPG, GIF, BMP, PNG map file supported! Unknown file type:World.ozf4\r\nSupported: JPG, JPEG, GIF, BMP, "
     "PNG, TIF, OZF2, OZF3, OZFX3 and the other raster formats GDAL reads"},
    {"not_an_image", "World.dat", [] { return std::string("These are notes, not a map image.\n"); },
     "Only JPG, GIF, BMP, PNG map file supported! Unknown file type:World.dat\r\nSupported: JPG, JPEG, GIF, BMP, "
     "PNG, TIF, OZF2, OZF3, OZFX3 and the other raster formats GDAL reads"},
};

/// Failure messages name a table row rather than dumping it.
void PrintTo(const BadImageCase& row, std::ostream* os)
{
    *os << row.name;
}

class BadImageTest : public ::testing::TestWithParam<BadImageCase> {};

TEST_P(BadImageTest, RefusesWithoutOutputOrPrinting)
{
    const auto& c = GetParam();
    TempDir dir;
    test::WriteFile(dir / "world.map", test::MapText(WorldSheet(c.imageName)));
    test::WriteFile(dir / c.imageName, c.bytes());
    test::OutputCapture output;
    std::optional<std::string> message;
    try {
        // The result is discarded: a successful run leaves message empty and the assertion below
        // fails with "converted".
        Convert(dir / "world.map", dir / "out" / "world.qvm");
    } catch (const Error& e) {
        message = e.what();
    }
    EXPECT_EQ(output.Text(), "");
    ASSERT_TRUE(message.has_value()) << "converted";
    if (image::GdalAvailable()) {
        std::string expected = c.withGdal;
        // 6 is the length of "{path}"; only its first occurrence is replaced with the image's full
        // path.
        if (const auto at = expected.find("{path}"); at != std::string::npos)
            expected.replace(at, 6, (dir / c.imageName).string());
        EXPECT_EQ(*message, expected);
    } else {
        // Without GDAL the type is refused before the image is looked up.
        EXPECT_EQ(*message,
                  std::string("Only JPG, GIF, BMP, PNG map file supported! Unknown file type:") + c.imageName);
    }
    // Neither package file may be left, and tmptiles, if it was made, must hold nothing.
    EXPECT_FALSE(fs::exists(dir / "out" / "world.qvm"));
    EXPECT_FALSE(fs::exists(dir / "out" / "world.qvo"));
    EXPECT_TRUE(!fs::exists(dir / "out" / "tmptiles") || fs::is_empty(dir / "out" / "tmptiles"));
}

INSTANTIATE_TEST_SUITE_P(Rows, BadImageTest, ::testing::ValuesIn(kBadImages), test::CaseName{});

} // namespace
} // namespace orvane::conversion
