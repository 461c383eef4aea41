// MBTiles on the command line, checked with the readers people use: GDAL's
// MBTiles driver and the sqlite3 shell read what `orvane convert` writes;
// packages go to MBTiles and back unchanged; an MBTiles file GDAL made from
// a GeoTIFF becomes a package with its tiles at the right places.

#include "cli/CliRunner.hpp"
#include "conversion/MapFixture.hpp"
#include "conversion/MapPackage.hpp"
#include "image/ImageCodecs.hpp"
#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::cli {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunOrvane;
using test::RunResult;
using test::RunShell;
using test::ShellQuote;
using test::TempDir;

/// Skips the test when a reader the test checks with is missing
/// (scripts/install-deps.sh installs them).
#define REQUIRE_PROGRAM(name)                                                                                          \
    if (std::system("command -v " name " >/dev/null 2>&1") != 0) GTEST_SKIP() << name " is not installed"

// Same expansion as in the info tests: every '@' becomes the folder path.
std::string InDir(std::string_view text, const fs::path& dir)
{
    std::string out;
    for (char c : text) out += c == '@' ? dir.string() : std::string(1, c);
    return out;
}

/// The sheet of the conversion tests: 1200 x 900 pixels at 7000 px/deg
/// around Moscow, base level 14.
fs::path WriteSheet(const TempDir& dir)
{
    // Tile counts in the expected outputs, such as 33 at three levels or 6 at one, rest on
    // test::MapSheet{} staying as it is.
    return test::WriteMap(dir.Path(), "sheet", test::MapSheet{});
}

TEST(MBTilesCommand, GdalAndSqliteReadTheConvertedFile)
{
    REQUIRE_PROGRAM("gdalinfo");
    REQUIRE_PROGRAM("sqlite3");
    TempDir dir;
    const fs::path map = WriteSheet(dir);
    // The out folder does not exist yet and convert creates it; the .mbtiles extension selects the
    // MBTiles output.
    RunResult r = RunOrvane(dir, {"convert", "--levels", "3", "--no-ignore-border", map.string(),
                                  (dir / "out" / "sheet.mbtiles").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, InDir("Used levels from 14 to 12; 33 tiles written\n"
                           "When correcting map offset you must use M=14\n"
                           "Wrote @/out/sheet.mbtiles\n",
                           dir.Path()));

    r = RunShell(dir, "sqlite3 " + ShellQuote((dir / "out" / "sheet.mbtiles").string()) + " 'PRAGMA integrity_check'");
    EXPECT_EQ(r.out, "ok\n") << r.err;

    // Driver, finest zoom, number of coarser zooms, and the extent (west
    // south east north) as GDAL reads them.
    r = RunShell(dir, "gdalinfo -json " + ShellQuote((dir / "out" / "sheet.mbtiles").string()) +
                          " | /usr/bin/python3 -c 'import json, sys; d = json.load(sys.stdin); "
                          "c = d[\"wgs84Extent\"][\"coordinates\"][0]; "
                          "print(d[\"driverShortName\"], d[\"metadata\"][\"\"][\"ZOOM_LEVEL\"], "
                          "len(d[\"bands\"][0][\"overviews\"]), c[0][0], c[1][1], c[2][0], c[0][1])'");
    // The script prints seven space-separated fields: driver, ZOOM_LEVEL, overview count, then
    // west, south, east and north taken from the extent polygon's corners, read back below in that
    // order.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream in(r.out);
    std::string driver;
    int zoom = 0, overviews = 0;
    double west = 0, south = 0, east = 0, north = 0;
    in >> driver >> zoom >> overviews >> west >> south >> east >> north;
    // MBTiles zooms are one below package levels, so levels 14 to 12 give a base zoom of 13 and
    // two overviews.
    EXPECT_EQ(driver, "MBTiles");
    EXPECT_EQ(zoom, 13);     // level 14
    EXPECT_EQ(overviews, 2); // zooms 12 and 11
    // The map's corners lie inside the extent, which reaches at most one
    // tile of the coarsest level (12) beyond them.
    const test::MapFrame frame = test::FrameOf(test::MapSheet{});
    // A zoom-11 tile (level 12) spans 360 / 2^11 = 0.17578125 degrees of longitude. Used for
    // latitude too, it is a looser bound, since a Web Mercator tile near Moscow covers fewer
    // degrees north to south.
    const double tileLon = 360.0 / 2048;
    EXPECT_LE(west, frame.west);
    EXPECT_GE(west, frame.west - tileLon);
    EXPECT_GE(east, frame.east);
    EXPECT_LE(east, frame.east + tileLon);
    EXPECT_LE(south, frame.south);
    EXPECT_GE(south, frame.south - tileLon);
    EXPECT_GE(north, frame.north);
    EXPECT_LE(north, frame.north + tileLon);
}

TEST(MBTilesCommand, PackageToMBTilesAndBackIsTheSamePackage)
{
    TempDir dir;
    const fs::path map = WriteSheet(dir);
    ASSERT_EQ(RunOrvane(dir, {"convert", "--quiet", "--levels", "2", "--no-ignore-border", map.string(), (dir / "p.qvm").string()}).exitCode,
              0);
    // `assemble` takes the output first and the inputs after it; here the input is the external
    // .qvo written alongside p.qvm.
    RunResult r = RunOrvane(dir, {"assemble", (dir / "m.mbtiles").string(), (dir / "p.qvo").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, InDir("Assembled map contains 29 of total 29 map tiles.\nWrote @/m.mbtiles\n", dir.Path()));
    // A bare output name yields back.qvm and back.qvo, compared byte for byte with the originals.
    r = RunOrvane(dir, {"assemble", (dir / "back").string(), (dir / "m.mbtiles").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Tiles, their order and the header: a converted package comes back whole.
    EXPECT_TRUE(ReadFile(dir / "back.qvm") == ReadFile(dir / "p.qvm"));
    EXPECT_TRUE(ReadFile(dir / "back.qvo") == ReadFile(dir / "p.qvo"));
}

TEST(MBTilesCommand, AnMBTilesFileMadeByGdalBecomesAPackage)
{
    REQUIRE_PROGRAM("gdal_translate");
    TempDir dir;
    // 512 x 512 pixels over tiles 619..620 x 320..321 of zoom 10 (level 11):
    // GDAL cuts them at zoom 10, one image pixel to one tile pixel.
    image::RgbImage img(512, 512);
    // Each row holds 512 × 3 bytes, one RGB triple per pixel; the pattern changes along both axes
    // and wraps modulo 256 on the cast, so neighbouring tiles differ.
    for (std::int32_t y = 0; y < 512; ++y)
        for (std::int32_t x = 0; x < 512 * 3; ++x) img.Row(y)[x] = static_cast<std::uint8_t>(x * 7 + y * 3 + 1);
    const auto png = image::EncodePng(img);
    test::WriteFile(dir / "scan.png", std::string(png.begin(), png.end()));
    // Half the width of the EPSG:3857 world in metres. Zoom 10 is 1024 tiles across, so one tile
    // is 2 × half / 1024 metres wide.
    const double half = 20037508.342789244;
    const double tile = 2 * half / 1024;
    std::ostringstream extent;
    extent.precision(17);
    // Corners for -a_ullr: the upper left is column 619, row 320 counted down from the north edge,
    // and the lower right is column 621, row 322. That gives two tiles each way and 256 image
    // pixels per tile, and 17 digits keep the corners exact through the text.
    extent << -half + 619 * tile << " " << half - 320 * tile << " " << -half + 621 * tile << " "
           << half - 322 * tile;
    // The first gdal_translate attaches projection and corners as a GeoTIFF and the second writes
    // MBTiles; cd keeps both relative names inside the folder.
    RunResult r = RunShell(dir, "cd " + ShellQuote(dir.Path().string()) +
                                    " && gdal_translate -q -of GTiff -a_srs EPSG:3857 -a_ullr " + extent.str() +
                                    " scan.png scan.tif && gdal_translate -q -of MBTiles scan.tif gdal.mbtiles");
    ASSERT_EQ(r.exitCode, 0) << r.err;

    r = RunOrvane(dir, {"assemble", (dir / "from-gdal.qvm").string(), (dir / "gdal.mbtiles").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunOrvane(dir, {"info", (dir / "from-gdal.qvm").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Keeps only tile record lines, which ": x=" tells apart from "tile count:", and cuts each to
    // its place plus the last word, e.g. "tile 1: x=619 y=320 level=11 kind=… PNG" gives "x=619
    // y=320 level=11 PNG".
    std::vector<std::string> places;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("tile ", 0) == 0 && line.find(": x=") != std::string::npos)
            places.push_back(line.substr(line.find("x="), line.find(" kind=") - line.find("x=")) + " " +
                             line.substr(line.rfind(' ') + 1));
    // Zoom 10 appears as level 11, and y equals the north-down row used in the corners above.
    EXPECT_EQ(places, (std::vector<std::string>{"x=619 y=320 level=11 PNG", "x=620 y=320 level=11 PNG",
                                                "x=619 y=321 level=11 PNG", "x=620 y=321 level=11 PNG"}));
    EXPECT_NE(r.out.find("start level: 11\n"), std::string::npos) << r.out;
}

TEST(MBTilesCommand, InfoPrintsMetadataAndTilesAsStoredAndInOurGrid)
{
    TempDir dir;
    {
        conversion::MapPackageWriter writer(dir / "p.qvm", {55.75, 37.6, 2}, 2);
        writer.AddTile(1, 0, 2, std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0});
        writer.AddTile(3, 2, 3, std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0});
        writer.Finish();
    }
    ASSERT_EQ(RunOrvane(dir, {"assemble", (dir / "m.mbtiles").string(), (dir / "p.qvm").string()}).exitCode, 0);
    RunResult r = RunOrvane(dir, {"info", (dir / "m.mbtiles").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The stored rows count from the south, row = 2^zoom − 1 − y: y=2 at zoom 2 gives 4 − 1 − 2 =
    // 1, and y=0 at zoom 1 gives 2 − 1 − 0 = 1.
    EXPECT_EQ(r.out, InDir("file: @/m.mbtiles\n"
                           "kind: MBTiles\n"
                           "metadata name: m\n"
                           "metadata format: jpg\n"
                           "metadata bounds: 0,-66.51326044311186,180,85.05112877980659\n"
                           "metadata center: 37.6,55.75,1\n"
                           "metadata minzoom: 1\n"
                           "metadata maxzoom: 2\n"
                           "metadata type: baselayer\n"
                           "metadata version: 1\n"
                           "metadata scheme: tms\n"
                           "metadata description: Assembled by Orvane Studio from 1 map\n"
                           "tile count: 2\n"
                           "levels: 2 to 3 (zoom 1 to 2)\n"
                           "tile 1: x=3 y=2 level=3 column=3 row=1 zoom=2 size=9 PNG\n"
                           "tile 2: x=1 y=0 level=2 column=1 row=1 zoom=1 size=4 JPEG\n",
                           dir.Path()));
    r = RunOrvane(dir, {"info", "--json", (dir / "m.mbtiles").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The JSON form is checked only at its head and its last tile, by substring.
    EXPECT_NE(r.out.find("  \"kind\": \"mbtiles\",\n  \"metadata\": {\n    \"name\": \"m\",\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("    {\"x\": 1, \"y\": 0, \"level\": 2, \"column\": 1, \"row\": 1, \"zoom\": 1, \"size\": 4, "
                         "\"format\": \"JPEG\"}\n  ]\n}\n"),
              std::string::npos)
        << r.out;
}

struct FormatCase {
    const char* name;
    std::vector<std::string> args; // "@" is the folder, which holds sheet.map and p.qvm
    int exitCode;
    const char* out;        // exact standard output
    const char* err;        // text standard error must contain ("" = must be empty)
    const char* written;    // a file that must exist afterwards, or ""
};

// compile_format_disagrees expects the format message although plan.mapp is never written, so that
// check comes before any input is read.
const FormatCase kFormatCases[] = {
    {"format_names_the_kind_of_a_bare_name",
     {"convert", "--levels", "1", "--format", "mbtiles", "@/sheet.map", "@/out/bare"},
     0,
     "Used levels from 14 to 14; 6 tiles written\nWhen correcting map offset you must use M=14\nWrote "
     "@/out/bare.mbtiles\n",
     "",
     "@/out/bare.mbtiles"},
    {"extension_and_format_disagree",
     {"convert", "--format", "mbtiles", "@/sheet.map", "@/out/x.qvm"},
     2,
     "",
     "orvane convert: The output \"@/out/x.qvm\" names a map package (.qvm / .qvo) by its extension, but an "
     "MBTiles file (.mbtiles) was asked for.",
     ""},
    {"unknown_format", {"assemble", "--format", "zip", "@/out/x", "@/p.qvm"}, 2, "",
     "option --format takes qvm or mbtiles, not \"zip\"", ""},
    {"assemble_to_a_named_kind",
     {"assemble", "--format", "mbtiles", "@/out/all", "@/p.qvm"},
     0,
     "Assembled map contains 1 of total 1 map tiles.\nWrote @/out/all.mbtiles\n",
     "",
     "@/out/all.mbtiles"},
    {"output_would_replace_an_input",
     {"assemble", "@/p.mbtiles", "@/p.qvm", "@/p.MBTILES", "@/p.mbtiles"},
     2,
     "",
     "OUTPUT \"@/p.mbtiles\" would replace the input \"@/p.mbtiles\"",
     ""},
    {"compile_format_disagrees", {"compile", "--format", "qvm", "@/plan.mapp", "@/out/x.mbtiles"}, 2, "",
     "names an MBTiles file (.mbtiles) by its extension, but a map package (.qvm / .qvo) was asked for.", ""},
};

class MBTilesFormatOption : public ::testing::TestWithParam<FormatCase> {};

// Every row gets the same folder: sheet.map from WriteSheet and the one-tile package p.qvm.
TEST_P(MBTilesFormatOption, ChoosesOrRefuses)
{
    const FormatCase& c = GetParam();
    TempDir dir;
    WriteSheet(dir);
    {
        conversion::MapPackageWriter writer(dir / "p.qvm", {55.75, 37.6, 2}, 1);
        writer.AddTile(1, 0, 2, std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0});
        writer.Finish();
    }
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(InDir(a, dir.Path()));
    const RunResult r = RunOrvane(dir, args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, InDir(c.out, dir.Path()));
    if (std::string(c.err).empty()) {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_NE(r.err.find(InDir(c.err, dir.Path())), std::string::npos) << r.err;
    }
    if (*c.written != '\0') {
        EXPECT_TRUE(fs::exists(InDir(c.written, dir.Path())));
    }
    // A refused command must leave no out folder, so its checks run before any output directory is
    // made.
    if (c.exitCode != 0) {
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, MBTilesFormatOption, ::testing::ValuesIn(kFormatCases), test::CaseName{});

// Builds an MBTiles file by hand with an empty metadata table and three zoom-1 tiles, two of which
// the expected output counts as neither JPEG nor PNG. Assembly still succeeds with the one left
// and reports the dropped tiles on standard error.
TEST(MBTilesCommand, AssemblySaysWhichTilesWereNoImages)
{
    REQUIRE_PROGRAM("sqlite3");
    TempDir dir;
    const RunResult made = RunShell(
        dir, "sqlite3 " + ShellQuote((dir / "f.mbtiles").string()) +
                 " \"CREATE TABLE metadata (name TEXT, value TEXT); CREATE TABLE tiles (zoom_level INTEGER,"
                 " tile_column INTEGER, tile_row INTEGER, tile_data BLOB);"
                 " INSERT INTO tiles VALUES (1, 0, 0, x'FFD8FFE0'), (1, 1, 0, x'52494646'), (1, 1, 1, NULL);\"");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const RunResult r = RunOrvane(dir, {"assemble", (dir / "out.qvm").string(), (dir / "f.mbtiles").string()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, InDir("2 tiles of the inputs held neither a JPEG nor a PNG image and were left out (the first "
                           "in \"@/f.mbtiles\").\n",
                           dir.Path()));
    EXPECT_EQ(r.out, InDir("Assembled map contains 1 of total 1 map tiles.\nWrote @/out.qvm and @/out.qvo\n",
                           dir.Path()));
}

} // namespace
} // namespace orvane::cli
