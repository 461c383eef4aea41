/*
 * Tests decoding of map images through GDAL: real OziExplorer images are checked against PNG
 * windows made by gdal_translate, the whole-image decoder is checked against the row reader at one
 * and three threads, and the tests pin which names go to GDAL, what each damaged, empty, missing
 * or refused file reports, and how TIFF layouts written by GDAL become RGB. Each table-driven
 * suite takes its rows from a const array and names instances with test::CaseName, and
 * FirstDifference and ReadByRows serve all suites. Tests that need GDAL skip at run time when it
 * is absent, and the layout and driver-count tests compile only with ORVANE_WITH_GDAL.
 */
#include "image/GdalCodec.hpp"
#include "image/ImageRows.hpp"

#include "image/ImageCodecs.hpp"
#include "support/CaseName.hpp"
#include "support/OutputCapture.hpp"
#include "support/TempDir.hpp"
#include "util/Error.hpp"

#include <gtest/gtest.h>

#if ORVANE_WITH_GDAL
#include <cpl_string.h>
#include <gdal.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvane::image {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Every fixture image and reference PNG is read from the ozf folder under the test data root.
const fs::path kOzfData = fs::path(ORVANE_TEST_DATA) / "ozf";

/// Failure messages name a table row rather than dumping it.
template <class Row>
    requires requires(const Row& r)
    {
        // The requires clause limits this overload to row types with a `name` member, which covers
        // every case struct here, so gtest finds it by argument-dependent lookup and prints only
        // the row's name.
        r.name;
    }
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

// Gives the file's raw content for DecodeGdal and for patching; each char of the string becomes
// one byte.
Bytes ReadBytes(const fs::path& path)
{
    const std::string s = test::ReadFile(path);
    return Bytes(s.begin(), s.end());
}

void WriteBytes(const fs::path& path, const Bytes& bytes)
{
    // The cast only views the byte buffer as chars, so the file receives exactly these bytes.
    test::WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

/// The first pixel of `window` that differs from `whole` at (x0, y0) onwards,
/// as text; empty when every pixel matches.
std::string FirstDifference(const RgbImage& whole, std::int32_t x0, std::int32_t y0, const RgbImage& window)
{
    // The bounds check comes first so the row pointers below never leave `whole`; the east strip
    // at x0 1916 in the 2108-wide image, for example, may be at most 192 pixels wide.
    if (x0 + window.Width() > whole.Width() || y0 + window.Height() > whole.Height()) return "window outside the image";
    for (std::int32_t y = 0; y < window.Height(); ++y)
        for (std::int32_t x = 0; x < window.Width(); ++x) {
            // Rows hold packed RGB, three bytes per pixel, and `whole` is offset by the window's
            // corner: window pixel (0, 0) of the middle strip is compared with image pixel (0,
            // 960).
            const std::uint8_t* a = whole.Row(y0 + y) + 3 * (x0 + x);
            const std::uint8_t* b = window.Row(y) + 3 * x;
            if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2])
                return "pixel (" + std::to_string(x0 + x) + ", " + std::to_string(y0 + y) + ") is " +
                       std::to_string(a[0]) + "," + std::to_string(a[1]) + "," + std::to_string(a[2]) +
                       ", GDAL's translation has " + std::to_string(b[0]) + "," + std::to_string(b[1]) + "," +
                       std::to_string(b[2]);
        }
    // The empty result means a match, so EXPECT_EQ(..., "") prints the first mismatching pixel on
    // failure.
    return {};
}

// A macro rather than a function because GTEST_SKIP returns from the test body that expands it.
#define SKIP_WITHOUT_GDAL()                                                                                            \
    if (!GdalAvailable()) GTEST_SKIP() << "built without GDAL"

// ---- the real OziExplorer images against GDAL's own translation --------------

struct ReferenceCase {
    const char* name;
    const char* image;
    std::int32_t width, height;
    const char* reference; // PNG of a window of the image, made by gdal_translate (see tests/data/ozf/SOURCES.md)
    std::int32_t x0, y0;   // the window's top-left corner
};

// A case whose corner is (0, 0) and whose reference has the image's full size compares the whole
// image; the strips cover one column band and one row band of the larger image.
const ReferenceCase kReferenceCases[] = {
    {"ozf2_whole", "World.ozf2", 499, 250, "World-ozf2.png", 0, 0},
    {"ozf3_east_strip_full_height", "World.ozf3", 2108, 2048, "World-ozf3-east.png", 1916, 0},
    {"ozf3_middle_strip_full_width", "World.ozf3", 2108, 2048, "World-ozf3-middle.png", 0, 960},
};

class ReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

// The same file is decoded by path, with the bare name choosing the decoder, and from memory with
// only the OZI driver, and both must match the reference and each other.
TEST_P(ReferenceTest, DecodesToGdalsTranslationToPng)
{
    SKIP_WITHOUT_GDAL();
    const auto& c = GetParam();
    const RgbImage reference = DecodeImageFile(kOzfData / c.reference, ImageType::Png);
    // Capture starts before either decode, so any GDAL message printed by them fails the check
    // that follows.
    test::OutputCapture output;
    const RgbImage fromFile = DecodeMapImageFile(kOzfData / c.image, c.image);
    const RgbImage fromMemory = DecodeGdal(ReadBytes(kOzfData / c.image), GdalDrivers::Ozi);
    EXPECT_EQ(output.Text(), "");
    ASSERT_EQ(fromFile.Width(), c.width);
    ASSERT_EQ(fromFile.Height(), c.height);
    EXPECT_EQ(FirstDifference(fromFile, c.x0, c.y0, reference), "");
    // Sizes are asserted before pixels so a size mismatch stops here rather than showing up as a
    // pixel difference.
    ASSERT_EQ(fromMemory.SizeBytes(), fromFile.SizeBytes());
    EXPECT_EQ(FirstDifference(fromMemory, 0, 0, fromFile), "");
}

/// Every row through the row reader, in bands of uneven heights.
RgbImage ReadByRows(ImageRowSource& rows)
{
    RgbImage image(rows.Width(), rows.Height());
    // Band heights run 1, 6, 11, ... 41, then 9, 14, ... since each next step is step % 37 + 5, so
    // band edges fall on uneven rows; for 250 rows the bands start at 0, 1, 7, 18, 34, 55, 81,
    // 112, 148, 189, 198, 212 and 231.
    for (std::int32_t y = 0, step = 1; y < rows.Height(); y += step, step = step % 37 + 5) {
        // Clamps the last band to the rows left: at y 231 of 250 the 24-row step becomes 19.
        step = std::min(step, rows.Height() - y);
        rows.ReadRows(image.Row(y), step);
    }
    return image;
}

TEST_P(ReferenceTest, RowReaderGivesTheWholeDecodersPixels)
{
    SKIP_WITHOUT_GDAL();
    const auto& c = GetParam();
    test::OutputCapture output;
    const RgbImage whole = DecodeMapImageFile(kOzfData / c.image, c.image);
    // Blocks decoded in bands by several threads give the same rows.
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        // One and three threads must give identical rows, so splitting the decode across threads
        // cannot change a pixel.
        const auto rows = OpenMapImageRows(kOzfData / c.image, c.image, kNoPixelLimit, threads);
        // For these OZF files the reader must report that it does not hold the whole image, so
        // this test runs the streaming path, not a copy of the whole decode.
        EXPECT_FALSE(rows->HoldsWholeImage());
        const RgbImage streamed = ReadByRows(*rows);
        ASSERT_EQ(streamed.SizeBytes(), whole.SizeBytes());
        EXPECT_EQ(FirstDifference(streamed, 0, 0, whole), "");
    }
    EXPECT_EQ(output.Text(), "");
}

// Each instance is named after its row's `name` field.
INSTANTIATE_TEST_SUITE_P(Rows, ReferenceTest, ::testing::ValuesIn(kReferenceCases), test::CaseName{});

// World.ozf3 has 2108 x 2048 = 4317184 pixels, so a limit one below must refuse it and a limit
// equal to the count must let it through: the limit is inclusive.
TEST(GdalCodec, PixelLimitIsCheckedBeforeReading)
{
    SKIP_WITHOUT_GDAL();
    const fs::path path = kOzfData / "World.ozf3";
    try {
        DecodeMapImageFile(path, "World.ozf3", 2108 * 2048 - 1);
        FAIL() << "decoded past the limit";
    } catch (const Error& e) {
        // The message quotes the image's size and the limit; it comes from DecodeMapImageFile,
        // which raises it in place of a decoded image.
        EXPECT_EQ(std::string(e.what()), "Cannot read image \"" + path.string() +
                                             "\": The image is too large: 2108 x 2048 pixels exceeds the limit of "
                                             "4317183 pixels");
    }
    EXPECT_EQ(DecodeMapImageFile(path, "World.ozf3", 2108 * 2048).Width(), 2108);
}

// ---- which names go to GDAL --------------------------------------------------

struct NameCase {
    const char* name;
    const char* bareName;
    bool ozi;
};

// Only the ozf2, ozf3 and ozfx3 extensions count, in any letter case; ozf4, a bare .ozf, a name
// without a dot and a .ozf2 followed by a further backslash-separated part are not OZI names.
const NameCase kNameCases[] = {
    {"ozf2", "World.ozf2", true},
    {"ozf3_upper", "WORLD.OZF3", true},
    {"ozfx3_mixed_case", "a.OzfX3", true},
    {"ozf4", "a.ozf4", false},
    {"ozf_alone", "a.ozf", false},
    {"no_extension", "ozf2", false},
    {"dot_in_folder_only", "maps.ozf2\\scan", false},
};

class OziNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(OziNameTest, KnowsTheOziExtensions)
{
    EXPECT_EQ(IsOziImageName(GetParam().bareName), GetParam().ozi);
    // Our own decoders know none of them; only GDAL may read them.
    EXPECT_EQ(ImageTypeFromExtension(GetParam().bareName), ImageType::Unknown);
    // Whether such a name is readable follows whether GDAL is built in, for the names that are not
    // OZI names as well.
    EXPECT_EQ(MapImageTypeReadable(GetParam().bareName), GdalAvailable());
}

INSTANTIATE_TEST_SUITE_P(Rows, OziNameTest, ::testing::ValuesIn(kNameCases), test::CaseName{});

TEST(MapImageType, OurOwnTypesStayWithOurDecoders)
{
    // Upper-case extensions and .tif are readable in every build.
    for (const char* name : {"a.jpg", "a.JPEG", "a.bmp", "a.gif", "a.png", "a.tif"})
        EXPECT_TRUE(MapImageTypeReadable(name)) << name;
    // A PNG named .png is read by our decoder even when GDAL is not built in.
    test::TempDir dir;
    const RgbImage reference = DecodeImageFile(kOzfData / "World-ozf2.png", ImageType::Png);
    // The copy's name ends in .png so the name given to DecodeMapImageFile picks our PNG decoder.
    fs::copy_file(kOzfData / "World-ozf2.png", dir / "w.png");
    EXPECT_EQ(FirstDifference(DecodeMapImageFile(dir / "w.png", "w.png"), 0, 0, reference), "");
}

TEST(MapImageType, WithoutGdalOziImagesAreRefusedWithTheUnknownTypeText)
{
    // The reverse of SKIP_WITHOUT_GDAL: this test runs only in builds without GDAL.
    if (GdalAvailable()) GTEST_SKIP() << "built with GDAL";
    try {
        DecodeMapImageFile(kOzfData / "World.ozf2", "World.ozf2");
        FAIL() << "decoded without GDAL";
    } catch (const UnknownImageFormat& e) {
        // Without GDAL the refusal text ends at the file name; with GDAL, refusals append
        // kRefusalList, as the failure table expects.
        EXPECT_EQ(std::string(e.what()), "Only JPG, GIF, BMP, PNG map file supported! Unknown file type:World.ozf2");
    }
}

// ---- failures: clear errors, nothing printed ---------------------------------

constexpr const char* kRefusalList =
    "\r\nSupported: JPG, JPEG, GIF, BMP, PNG, TIF, OZF2, OZF3, OZFX3 and the other raster formats GDAL reads";
// Shared by the failure rows and the in-memory test, which expects it without the path prefix.
constexpr const char* kOziUnrecognised =
    "Invalid OZF image: GDAL's OziExplorer driver does not recognise it (not an OZF2 or OZF3 image, or its header "
    "is damaged)";

// bytes.at throws for an offset past the end, so a wrong offset fails the test rather than writing
// outside the buffer.
Bytes Patched(const char* file, std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes)
{
    Bytes bytes = ReadBytes(kOzfData / file);
    for (const auto& [offset, value] : changes) bytes.at(offset) = value;
    return bytes;
}

Bytes Text(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

struct FailureCase {
    const char* name;
    const char* bareName;
    std::function<Bytes()> bytes; // the file's content; none: no file at all
    bool refusal;                 // UnknownImageFormat, the refusal of the type
    /// The expected text; {path} stands for the file's path.
    std::string expected;
};

// Rows with `refusal` set must raise UnknownImageFormat; every other row expects a plain Error,
// and the missing file fails when it is opened, before any decoder runs.
const FailureCase kFailureCases[] = {
    // The two damaged files of the imageio-ozf project, as SOURCES.md says.
    {"corrupted_ozf2", "Corrupted.ozf2",
     [] {
         return Patched("World.ozf2", {{6, 0xFF}, {8, 0xFF}, {10, 0xFF}});
     },
     false, "Cannot read image \"{path}\": " + std::string(kOziUnrecognised)},
    {"short_ozf3", "Short.ozf3",
     [] {
         return Patched("World.ozf3", {{14, 0x93}});
     },
     false, "Cannot read image \"{path}\": " + std::string(kOziUnrecognised)},
    {"damaged_block", "Block.ozf2",
     [] {
         // Overwrites a run of bytes inside the file, so the header still opens and the failure
         // surfaces in a block read, with the driver's text passed on.
         Bytes b = ReadBytes(kOzfData / "World.ozf2");
         std::fill(b.begin() + 1100, b.begin() + 1400, std::uint8_t{0x55});
         return b;
     },
     false,
     "Cannot read image \"{path}\": Invalid OZF image: {path}, band 1: IReadBlock failed at X offset 2, Y offset 0"},
    {"ozf2_cut_short", "Cut.ozf2",
     [] {
         Bytes b = ReadBytes(kOzfData / "World.ozf2");
         b.resize(40000); // the block table at the end is gone
         return b;
     },
     false, "Cannot read image \"{path}\": " + std::string(kOziUnrecognised)},
    {"text_named_ozf2", "notes.ozf2", [] { return Text("These are notes, not a map image.\n"); }, false,
     "Cannot read image \"{path}\": " + std::string(kOziUnrecognised)},
    {"empty_ozfx3", "empty.ozfx3", [] { return Bytes{}; }, false,
     "Cannot read image \"{path}\": " + std::string(kOziUnrecognised)},
    {"ozf4_name", "World.ozf4", [] { return Text("OZF4 is no format anybody writes.\n"); }, true,
     "Only JPG, GIF, BMP, PNG map file supported! Unknown file type:World.ozf4" + std::string(kRefusalList)},
    // An unknown extension on a file a driver claims but cannot open: a damaged image, not an unknown type.
    {"ozf3_header_named_ozf4", "Short.ozf4",
     [] {
         return Patched("World.ozf3", {{14, 0x93}});
     },
     false, "Cannot read image \"{path}\": Invalid OZF image: GDAL's OZI driver cannot open it"},
    {"text_file", "readme.txt", [] { return Text("These are notes, not a map image.\n"); }, true,
     "Only JPG, GIF, BMP, PNG map file supported! Unknown file type:readme.txt" + std::string(kRefusalList)},
    // GDAL's virtual raster would open the files it names; its driver is not registered.
    {"virtual_raster", "world.vrt",
     [] {
         // The dataset names the real World.ozf2 by its full path, so the refusal shows the .vrt
         // name is refused even though its source is readable.
         return Text("<VRTDataset rasterXSize=\"499\" rasterYSize=\"250\"><VRTRasterBand dataType=\"Byte\" band=\"1\">"
                     "<SimpleSource><SourceFilename>" +
                     (kOzfData / "World.ozf2").string() +
                     "</SourceFilename><SourceBand>1</SourceBand></SimpleSource></VRTRasterBand></VRTDataset>\n");
     },
     true, "Only JPG, GIF, BMP, PNG map file supported! Unknown file type:world.vrt" + std::string(kRefusalList)},
    {"missing_ozf2", "missing.ozf2", nullptr, false, "Cannot open file \"{path}\": No such file or directory"},
};

// Replaces each {path} in `text`; the search resumes after the inserted path, so a path that
// itself contains {path} is not rescanned. Six is the length of {path}.
std::string WithPath(std::string text, const std::string& path)
{
    for (std::size_t at = text.find("{path}"); at != std::string::npos; at = text.find("{path}", at + path.size()))
        text.replace(at, 6, path);
    return text;
}

// setenv and unsetenv are POSIX; TearDown restores the environment for the tests that follow.
class FailureTest : public ::testing::TestWithParam<FailureCase> {
protected:
    // GDAL prints its debug lines when CPL_DEBUG is on in the environment,
    // unless the decoder turns them off.
    void SetUp() override { ::setenv("CPL_DEBUG", "ON", 1); }
    void TearDown() override { ::unsetenv("CPL_DEBUG"); }
};

TEST_P(FailureTest, FailsWithAClearMessageAndPrintsNothing)
{
    SKIP_WITHOUT_GDAL();
    const auto& c = GetParam();
    test::TempDir dir;
    const fs::path path = dir / c.bareName;
    // A row without a content function writes no file, which is how missing_ozf2 gets a path that
    // does not exist.
    if (c.bytes) WriteBytes(path, c.bytes());
    test::OutputCapture output;
    std::optional<std::string> message;
    // The UnknownImageFormat handler is listed first, and `refusal` records whether it was the one
    // that caught the exception.
    bool refusal = false;
    try {
        DecodeMapImageFile(path, c.bareName);
    } catch (const UnknownImageFormat& e) {
        message = e.what();
        refusal = true;
    } catch (const Error& e) {
        message = e.what();
    }
    const std::string printed = output.Text();
    ASSERT_TRUE(message.has_value()) << "decoded";
    EXPECT_EQ(*message, WithPath(c.expected, path.string()));
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(printed, "");
    // Nothing was written beside the image (no .aux.xml).
    std::size_t files = 0;
    // Counts every entry but the image; for the missing file nothing may exist at all.
    for (const auto& entry : fs::directory_iterator(dir.Path())) files += entry.path() != path ? 1 : 0;
    EXPECT_EQ(files, 0u);
}

TEST_P(FailureTest, RowReaderFailsWithTheSameMessage)
{
    SKIP_WITHOUT_GDAL();
    const auto& c = GetParam();
    test::TempDir dir;
    const fs::path path = dir / c.bareName;
    if (c.bytes) WriteBytes(path, c.bytes());
    test::OutputCapture output;
    std::optional<std::string> message;
    bool refusal = false;
    try {
        // The error may come from opening or from reading the rows; either one must carry the same
        // text as the whole decoder's.
        const auto rows = OpenMapImageRows(path, c.bareName, kNoPixelLimit, 3);
        ReadByRows(*rows);
    } catch (const UnknownImageFormat& e) {
        message = e.what();
        refusal = true;
    } catch (const Error& e) {
        message = e.what();
    }
    ASSERT_TRUE(message.has_value()) << "decoded";
    EXPECT_EQ(*message, WithPath(c.expected, path.string()));
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(output.Text(), "");
}

INSTANTIATE_TEST_SUITE_P(Rows, FailureTest, ::testing::ValuesIn(kFailureCases), test::CaseName{});

TEST(GdalCodec, FromMemoryAnUnknownFormatIsItsOwnError)
{
    SKIP_WITHOUT_GDAL();
    // With every driver allowed, bytes no driver recognises are an unknown type.
    EXPECT_THROW(DecodeGdal(Text("not an image"), GdalDrivers::Any), UnknownImageFormat);
    try {
        // With only the OZI driver, even empty bytes are a damaged OZF; the message has no "Cannot
        // read image" prefix because there is no path.
        DecodeGdal(Bytes{}, GdalDrivers::Ozi);
        FAIL() << "decoded nothing";
    } catch (const UnknownImageFormat&) {
        FAIL() << "an OZF that is not one is a damaged image, not an unknown type";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), kOziUnrecognised);
    }
}

#if ORVANE_WITH_GDAL

// ---- other raster layouts, written by GDAL as TIFF and named .tiff -----------

/// The value of sample `band` (0-based) at (x, y) in a fixture.
using SampleFn = std::function<double(int band, int x, int y)>;

// Each row describes a TIFF that GDAL writes, with its band count, sample type, creation options
// and palette, and the RGB the decoder must produce from it, or the error it must raise.
struct LayoutCase {
    const char* name;
    std::int32_t width, height;
    int bands;
    GDALDataType type;
    std::vector<const char*> options;    // GTiff creation options
    std::vector<GDALColorEntry> palette; // none: no colour table
    SampleFn sample;
    /// The expected RGB at (x, y); unused when `error` is set.
    std::function<std::array<int, 3>(int x, int y)> rgb;
    const char* error; // expected cause after "Cannot read image \"{path}\": "
};

// Gives 0 to 255, and the 50 per band makes the channels differ: Wave(1, 2, 3) is (14 + 39 + 50) %
// 256 = 103.
int Wave(int band, int x, int y)
{
    return (x * 7 + y * 13 + band * 50) % 256;
}

void WriteTiff(const fs::path& path, const LayoutCase& c)
{
    // This registers every GDAL driver in the test process, which is why the driver-count test
    // below runs in a fresh process.
    GDALAllRegister(); // the fixture's own use of GDAL
    char** options = nullptr;
    for (const char* option : c.options) options = CSLAddString(options, option);
    GDALDatasetH dataset =
        GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), c.width, c.height, c.bands, c.type, options);
    CSLDestroy(options);
    ASSERT_NE(dataset, nullptr);
    // One band at a time is filled as doubles, and GDALRasterIO converts them to the band's sample
    // type as it writes.
    std::vector<double> values(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
    for (int b = 0; b < c.bands; ++b) {
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                values[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) + static_cast<std::size_t>(x)] =
                    c.sample(b, x, y);
        // GDAL numbers bands from 1.
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, b + 1), GF_Write, 0, 0, c.width, c.height, values.data(),
                               c.width, c.height, GDT_Float64, 0, 0),
                  CE_None);
    }
    if (!c.palette.empty()) {
        // GDALSetRasterColorTable copies the table, so it is destroyed right after.
        GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
        for (std::size_t i = 0; i < c.palette.size(); ++i) GDALSetColorEntry(table, static_cast<int>(i), &c.palette[i]);
        GDALSetRasterColorTable(GDALGetRasterBand(dataset, 1), table);
        GDALDestroyColorTable(table);
    }
    // The file is complete only after closing, before the decoder opens it.
    GDALClose(dataset);
}

const LayoutCase kLayoutCases[] = {
    {"grey8",
     37,
     21,
     1,
     GDT_Byte,
     {},
     {},
     [](int b, int x, int y) { return Wave(b, x, y); },
     [](int x, int y) {
         // A single grey band becomes the same value in all three channels.
         return std::array{Wave(0, x, y), Wave(0, x, y), Wave(0, x, y)};
     },
     nullptr},
    {"grey8_alpha_dropped",
     37,
     21,
     2,
     GDT_Byte,
     {"ALPHA=YES"},
     {},
     [](int b, int x, int y) { return b == 1 ? 0 : Wave(b, x, y); },
     [](int x, int y) {
         // The alpha band is zero everywhere yet the colours are expected unchanged: alpha is
         // dropped, not applied.
         return std::array{Wave(0, x, y), Wave(0, x, y), Wave(0, x, y)};
     },
     nullptr},
    {"grey16_high_byte",
     37,
     21,
     1,
     GDT_UInt16,
     {},
     {},
     [](int b, int x, int y) { return Wave(b, x, y) * 256 + 255; },
     [](int x, int y) {
         // Only the high byte survives: Wave 103 is stored as 103 * 256 + 255 = 26623 and read
         // back as 103, so a low byte of 255 never rounds up.
         return std::array{Wave(0, x, y), Wave(0, x, y), Wave(0, x, y)};
     },
     nullptr},
    {"rgb8",
     37,
     21,
     3,
     GDT_Byte,
     {"PHOTOMETRIC=RGB"},
     {},
     [](int b, int x, int y) { return Wave(b, x, y); },
     [](int x, int y) {
         return std::array{Wave(0, x, y), Wave(1, x, y), Wave(2, x, y)};
     },
     nullptr},
    {"rgba8_alpha_dropped",
     37,
     21,
     4,
     GDT_Byte,
     {"PHOTOMETRIC=RGB", "ALPHA=YES"},
     {},
     [](int b, int x, int y) { return b == 3 ? 0 : Wave(b, x, y); },
     [](int x, int y) {
         return std::array{Wave(0, x, y), Wave(1, x, y), Wave(2, x, y)};
     },
     nullptr},
    {"rgb16_high_byte",
     37,
     21,
     3,
     GDT_UInt16,
     {"PHOTOMETRIC=RGB"},
     {},
     [](int b, int x, int y) { return Wave(b, x, y) * 256 + 128; },
     [](int x, int y) {
         // Each channel keeps its own high byte; the low byte of 128 is discarded as well.
         return std::array{Wave(0, x, y), Wave(1, x, y), Wave(2, x, y)};
     },
     nullptr},
    // Taller than one band of rows: 2000 rows of 2100 bytes, read in several bands.
    {"rgb8_tiled_several_bands",
     700,
     2000,
     3,
     GDT_Byte,
     {"PHOTOMETRIC=RGB", "TILED=YES", "BLOCKYSIZE=48"},
     {},
     [](int b, int x, int y) { return Wave(b, x, y); },
     [](int x, int y) {
         return std::array{Wave(0, x, y), Wave(1, x, y), Wave(2, x, y)};
     },
     nullptr},
    // Indices past the end of the colour table are black.
    {"palette_short_table",
     37,
     21,
     1,
     GDT_Byte,
     {},
     {{10, 20, 30, 255}, {200, 100, 50, 255}, {1, 2, 3, 0}},
     [](int, int x, int) { return x % 4; },
     [](int x, int) {
         // Indices 0 to 2 are in the three-entry table, and entry 2 keeps its colour though its
         // alpha is 0; index 3 is past the end and becomes black.
         switch (x % 4) {
         case 0: return std::array{10, 20, 30};
         case 1: return std::array{200, 100, 50};
         case 2: return std::array{1, 2, 3};
         default: return std::array{0, 0, 0};
         }
     },
     nullptr},
    {"float32_refused",
     5,
     4,
     1,
     GDT_Float32,
     {},
     {},
     [](int, int x, int) { return x * 0.5; },
     nullptr,
     "Invalid GTiff image: unsupported sample type Float32"},
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, BecomesRgb)
{
    const auto& c = GetParam();
    test::TempDir dir;
    const fs::path path = dir / "image.tiff"; // .tiff is not our TIFF decoder's .tif
    WriteTiff(path, c);
    // Error rows check only the message and end the test.
    if (c.error != nullptr) {
        try {
            DecodeMapImageFile(path, "image.tiff");
            FAIL() << "decoded";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot read image \"" + path.string() + "\": " + c.error);
        }
        return;
    }
    const RgbImage image = DecodeMapImageFile(path, "image.tiff");
    ASSERT_EQ(image.Width(), c.width);
    ASSERT_EQ(image.Height(), c.height);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const std::uint8_t* p = image.Row(y) + 3 * x;
            const auto want = c.rgb(x, y);
            // ASSERT stops at the first wrong pixel rather than reporting thousands.
            ASSERT_TRUE(p[0] == want[0] && p[1] == want[1] && p[2] == want[2])
                << "pixel (" << x << ", " << y << ") is " << int{p[0]} << "," << int{p[1]} << "," << int{p[2]}
                << ", expected " << want[0] << "," << want[1] << "," << want[2];
        }
}

TEST_P(LayoutTest, RowReaderGivesTheWholeDecodersPixels)
{
    const auto& c = GetParam();
    test::TempDir dir;
    const fs::path path = dir / "image.tiff";
    WriteTiff(path, c);
    if (c.error != nullptr) {
        try {
            OpenMapImageRows(path, "image.tiff");
            FAIL() << "opened";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot read image \"" + path.string() + "\": " + c.error);
        }
        return;
    }
    const RgbImage whole = DecodeMapImageFile(path, "image.tiff");
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        const auto rows = OpenMapImageRows(path, "image.tiff", kNoPixelLimit, threads);
        const RgbImage streamed = ReadByRows(*rows);
        ASSERT_EQ(streamed.SizeBytes(), whole.SizeBytes());
        EXPECT_EQ(FirstDifference(streamed, 0, 0, whole), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LayoutTest, ::testing::ValuesIn(kLayoutCases), test::CaseName{});

// ---- GDAL is set up only when an image needs it ------------------------------

TEST(GdalCodecDeathTest, RegistersTheDriversOnlyForTheFirstImageThatNeedsThem)
{
    // A fresh process: the test binary run again for this test alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells which check failed: 1, drivers were already registered; 2, decoding a
    // PNG registered them; 3, the OZI driver was missing after an OZF; 4, the VRT or WMS driver
    // was registered.
    EXPECT_EXIT(
        {
            if (GDALGetDriverCount() != 0) std::exit(1);
            DecodeMapImageFile(kOzfData / "World-ozf2.png", "World-ozf2.png");
            if (GDALGetDriverCount() != 0) std::exit(2);
            DecodeMapImageFile(kOzfData / "World.ozf2", "World.ozf2");
            if (GDALGetDriverByName("OZI") == nullptr) std::exit(3);
            if (GDALGetDriverByName("VRT") != nullptr || GDALGetDriverByName("WMS") != nullptr) std::exit(4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

#endif // ORVANE_WITH_GDAL

} // namespace
} // namespace orvane::image
