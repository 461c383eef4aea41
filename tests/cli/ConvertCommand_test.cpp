/*
 * Runs the convert, export-gm and import-map commands on a map sheet that the fixture writes into
 * a temporary folder. The tests check exit codes, report text, quiet mode and where packages or
 * cache tiles land. A parameter table covers bad arguments and inputs, each with its exit code and
 * a piece of the expected error text.
 */
#include "cli/CliRunner.hpp"
#include "conversion/MapFixture.hpp"
#include "conversion/MapPackage.hpp"
#include "support/CaseName.hpp"

#include <gtest/gtest.h>

namespace orvane::cli {
namespace {

namespace fs = std::filesystem;
using test::RunOrvane;
using test::TempDir;

TEST(ConvertCommand, ConvertsAndReportsTheLevels)
{
    TempDir dir;
    const fs::path map = test::WriteMap(dir.Path(), "sheet", test::MapSheet{});
    // Two levels and two threads; the out/ folder is not created beforehand.
    const auto r = RunOrvane(dir, {"convert", "--levels", "2", "--no-ignore-border", "--threads", "2", map.string(),
                                   (dir / "out" / "sheet.qvm").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With --levels 2 the report runs from the sheet's level 14 down to 13.
    EXPECT_NE(r.out.find("Used levels from 14 to 13; "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("When correcting map offset you must use M=14"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, ""); // no progress bar when standard error is not a terminal
    // The .qvo is opened with the External layout, while the .qvm only has to exist.
    const conversion::MapPackageReader pkg(dir / "out" / "sheet.qvo", conversion::PackageLayout::External);
    EXPECT_GT(pkg.Header().tileCount, 0u);
    EXPECT_TRUE(fs::exists(dir / "out" / "sheet.qvm"));
}

TEST(ConvertCommand, CacheTargetsWriteTilesWhereAsked)
{
    TempDir dir;
    const fs::path map = test::WriteMap(dir.Path(), "sheet", test::MapSheet{});
    // export-gm writes tiles below GoogleMV/Cache/mt/<level>, here 14 for a single level.
    auto gm =
        RunOrvane(dir, {"export-gm", "--levels", "1", "--no-ignore-border", map.string(), (dir / "GoogleMV").string()});
    ASSERT_EQ(gm.exitCode, 0) << gm.err;
    EXPECT_TRUE(fs::is_directory(dir / "GoogleMV" / "Cache" / "mt" / "14"));

    // The cache folder comes from --cache, else from ORVANE_CACHE.
    auto layer1 = RunOrvane(dir, {"import-map", "--layer", "1", "--cache", (dir / "c1").string(), "--levels", "1",
                                  "--no-ignore-border", map.string()});
    ASSERT_EQ(layer1.exitCode, 0) << layer1.err;
    // Layer 1 writes below MP/SUR and layer 2 below MP/MAP in the chosen cache folder.
    EXPECT_TRUE(fs::is_directory(dir / "c1" / "MP" / "SUR" / "14"));
    auto layer2 = RunOrvane(dir, {"import-map", "--layer", "2", "--levels", "1", "--no-ignore-border", map.string()},
                            {"ORVANE_CACHE=" + (dir / "c2").string()});
    ASSERT_EQ(layer2.exitCode, 0) << layer2.err;
    EXPECT_TRUE(fs::is_directory(dir / "c2" / "MP" / "MAP" / "14"));
}

TEST(ConvertCommand, QuietPrintsOnlyErrors)
{
    TempDir dir;
    const fs::path map = test::WriteMap(dir.Path(), "sheet", test::MapSheet{});
    const std::vector<std::string> sheet = {"--levels", "1", "--no-ignore-border", map.string()};
    // Takes args by value and appends the tail, so each command line is the command and its quiet
    // flag, then the sheet options and the output.
    const auto with = [&](std::vector<std::string> args, const std::vector<std::string>& tail) {
        args.insert(args.end(), tail.begin(), tail.end());
        return args;
    };
    for (const auto& args : {with({"convert", "--quiet"}, with(sheet, {(dir / "a.qvm").string()})),
                             with({"export-gm", "-q"}, with(sheet, {(dir / "GoogleMV").string()})),
                             with({"import-map", "-q", "--layer", "1", "--cache", (dir / "c").string()}, sheet)}) {
        SCOPED_TRACE(args[0]);
        const auto r = RunOrvane(dir, args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    // A missing source map must still report an error under --quiet, while standard output stays
    // empty.
    const auto failed = RunOrvane(dir, {"convert", "--quiet", (dir / "none.map").string(), (dir / "b.qvm").string()});
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(failed.err, "");
}

struct CliCase {
    const char* name;
    std::vector<std::string> args; // "@" stands for the folder with sheet.map
    int exitCode;
    const char* err; // text standard error must contain
};

// In image_above_the_pixel_cap the sheet image is 1200 x 900 = 1,080,000 pixels, one above the
// 1,079,999 cap, so it fails with 1. Argument errors such as pixel_cap_zero exit with 2.
const CliCase kCliCases[] = {
    {"missing_image",
     {"convert", "@/noimage.map", "@/o.qvm"},
     1,
     "Error on load: Can' find map image: gone.png or gone.png\n"},
    {"missing_map", {"convert", "@/nothing.map", "@/o.qvm"}, 1, "nothing.map"},
    {"levels_out_of_range",
     {"convert", "--levels", "9", "@/sheet.map", "@/o.qvm"},
     2,
     "option --levels takes a whole number from 1 to 6, not \"9\""},
    {"quality_not_a_number", {"convert", "--quality", "high", "@/sheet.map", "@/o.qvm"}, 2, "--quality"},
    {"missing_output", {"convert", "@/sheet.map"}, 2, "expected SOURCE and OUTPUT"},
    {"unknown_option", {"convert", "--fast", "@/sheet.map", "@/o.qvm"}, 2, "unknown option --fast"},
    {"image_above_the_pixel_cap",
     {"convert", "--max-pixels", "1079999", "@/sheet.map", "@/o.qvm"},
     1,
     "1200 x 900 pixels exceeds the limit of 1079999 pixels"},
    {"pixel_cap_zero",
     {"convert", "--max-pixels", "0", "@/sheet.map", "@/o.qvm"},
     2,
     "option --max-pixels takes a whole number of pixels from 1, not \"0\""},
    {"import_without_layer", {"import-map", "@/sheet.map"}, 2, "--layer 1|2 is required"},
    {"unknown_command", {"transmogrify"}, 2, "unknown command"},
};

class ConvertCliTest : public ::testing::TestWithParam<CliCase> {};

TEST_P(ConvertCliTest, FailsWithCodeAndMessage)
{
    const auto& c = GetParam();
    TempDir dir;
    test::WriteMap(dir.Path(), "sheet", test::MapSheet{});
    test::MapSheet gone;
    gone.imageName = "gone.png";
    // noimage.map is the default sheet pointing at gone.png, an image never written.
    test::WriteFile(dir / "noimage.map", test::MapText(gone));
    std::vector<std::string> args;
    // Only arguments starting with "@" are rewritten, so "@/o.qvm" becomes the temporary folder's
    // path followed by "/o.qvm".
    for (const auto& a : c.args) args.push_back(a[0] == '@' ? dir.Path().string() + a.substr(1) : a);
    const auto r = RunOrvane(dir, args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // A substring match: the row's text may sit anywhere in standard error.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    // No failing case may leave an output file behind.
    EXPECT_FALSE(fs::exists(dir / "o.qvm"));
}

INSTANTIATE_TEST_SUITE_P(Rows, ConvertCliTest, ::testing::ValuesIn(kCliCases), test::CaseName{});

} // namespace
} // namespace orvane::cli
