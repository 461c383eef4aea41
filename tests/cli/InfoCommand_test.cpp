/*
 * Runs the `info` command against a package made by the package writer and checks the report for
 * each row of kInfoCases. Each test instance builds its own temporary folder holding pkg.qvm,
 * pkg.qvo and cut.qvm, which is a copy of pkg.qvm cut to 50 bytes. It then expands '@' in the
 * row's arguments and expected texts to that folder before comparing. Standard output must match
 * exactly, while standard error must be empty or contain the row's text.
 */
#include "cli/CliRunner.hpp"
#include "conversion/MapPackage.hpp"

#include "support/CaseName.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace orvane::cli {
namespace {

namespace fs = std::filesystem;

using test::RunOrvane;
using test::RunResult;

/// A package of three tiles (JPEG, PNG and unrecognised data) south of the
/// equator, written by the package writer in both layouts.
void WriteSamplePackage(const fs::path& outFile)
{
    using conversion::MapPackageWriter;
    const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0};
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0};
    // In every use of the writer in these tests, the last argument equals the number of tiles
    // added; a path without extension gives both pkg.qvm and pkg.qvo.
    MapPackageWriter writer(outFile, {-33.5, 37.25, 7}, 3);
    // Tiles are reported in the order added, and in the external layout their data follow one
    // another, so the offsets in kInfoCases are 0, 4 and 4 + 10 = 14.
    writer.AddTile(100, 200, 10, jpeg);
    writer.AddTile(0, 0, 1, png);
    // An empty tile is still recorded, reported with size 0 and format unknown.
    writer.AddTile(5, 6, 18, {});
    writer.Finish();
}

// Replaces every '@' with the folder path, so "@/pkg.qvm" in folder /tmp/t becomes
// "/tmp/t/pkg.qvm"; other characters are copied one by one, so expected text can hold no literal
// '@'.
std::string InDir(std::string_view text, const fs::path& dir)
{
    std::string out;
    for (char c : text) out += c == '@' ? dir.string() : std::string(1, c);
    return out;
}

struct InfoCase {
    const char* name;
    std::vector<std::string> args; // "@" is the folder holding pkg.qvm / pkg.qvo
    int exitCode;
    const char* out; // exact standard output
    const char* err; // text standard error must contain ("" = must be empty)
};

// In these rows, exit status 1 marks a package that cannot be opened or read and 2 a command-line
// misuse; the misuse rows give only a fragment of the message.
const InfoCase kInfoCases[] = {
    {"internal_text",
     {"info", "@/pkg.qvm"},
     0,
     "file: @/pkg.qvm\n"
     "layout: internal\n"
     "centre latitude: 226.766667 (bytes DF E2: 223 + 226/60)\n"
     "centre longitude: 37.250000 (bytes 25 0F: 37 + 15/60)\n"
     "start level: 7\n"
     "tile count: 3\n"
     "tile 1: x=100 y=200 level=10 kind=2 size=4 JPEG\n"
     "tile 2: x=0 y=0 level=1 kind=2 size=10 PNG\n"
     "tile 3: x=5 y=6 level=18 kind=2 size=0 unknown\n",
     ""},
    {"any_other_name_reads_the_external_map",
     {"info", "@/pkg.map"},
     0,
     "file: @/pkg.qvo\n"
     "layout: external\n"
     "centre latitude: 226.766667 (bytes DF E2: 223 + 226/60)\n"
     "centre longitude: 37.250000 (bytes 25 0F: 37 + 15/60)\n"
     "start level: 7\n"
     "tile count: 3\n"
     "data block start: 72\n"
     "tile 1: x=100 y=200 level=10 kind=2 size=4 offset=0 JPEG\n"
     "tile 2: x=0 y=0 level=1 kind=2 size=10 offset=4 PNG\n"
     "tile 3: x=5 y=6 level=18 kind=2 size=0 offset=14 unknown\n",
     ""},
    {"external_json",
     {"info", "--json", "@/pkg.qvo"},
     0,
     "{\n"
     "  \"file\": \"@/pkg.qvo\",\n"
     "  \"layout\": \"external\",\n"
     "  \"centre\": {\"latitude\": 226.76666666666668, \"longitude\": 37.25, \"bytes\": [223, 226, 37, 15]},\n"
     "  \"startLevel\": 7,\n"
     "  \"tileCount\": 3,\n"
     "  \"dataBlockStart\": 72,\n"
     "  \"tiles\": [\n"
     "    {\"x\": 100, \"y\": 200, \"level\": 10, \"kind\": 2, \"size\": 4, \"offset\": 0, \"format\": \"JPEG\"},\n"
     "    {\"x\": 0, \"y\": 0, \"level\": 1, \"kind\": 2, \"size\": 10, \"offset\": 4, \"format\": \"PNG\"},\n"
     "    {\"x\": 5, \"y\": 6, \"level\": 18, \"kind\": 2, \"size\": 0, \"offset\": 14, \"format\": \"unknown\"}\n"
     "  ]\n"
     "}\n",
     ""},
    {"truncated_package",
     {"info", "@/cut.qvm"},
     1,
     "",
     "Malformed map package \"@/cut.qvm\": the 10 data bytes of tile record 2 run past the end of the file "
     "(they would end at byte 57, the file has 50 bytes).\n"},
    {"missing_package", {"info", "@/none.qvm"}, 1, "", "Cannot open file \"@/none.qvm\": No such file or directory\n"},
    {"unknown_option", {"info", "--bogus", "@/pkg.qvm"}, 2, "", "unknown option --bogus"},
    {"no_package", {"info"}, 2, "", "expected one PACKAGE"},
};

class InfoCommandTest : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoCommandTest, PrintsPackageOrFails)
{
    const auto& c = GetParam();
    test::TempDir dir;
    WriteSamplePackage(dir / "pkg");
    // cut.qvm is made for every row, although only truncated_package reads it. The expected
    // message places tile record 2's 10 data bytes ending at byte 57, past the 50 kept.
    fs::copy_file(dir / "pkg.qvm", dir / "cut.qvm");
    fs::resize_file(dir / "cut.qvm", 50); // inside the second tile's data

    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(InDir(a, dir.Path()));
    const RunResult r = RunOrvane(dir, args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, InDir(c.out, dir.Path()));
    // An empty err means standard error must be empty; otherwise only containment is checked.
    if (*c.err == '\0') {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_NE(r.err.find(InDir(c.err, dir.Path())), std::string::npos) << r.err;
    }
}

// Each row becomes one test instance, named by test::CaseName.
INSTANTIATE_TEST_SUITE_P(Rows, InfoCommandTest, ::testing::ValuesIn(kInfoCases), test::CaseName{});

} // namespace
} // namespace orvane::cli
