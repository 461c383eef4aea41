/*
 * Builds map packages in a temporary folder and merges them with AssembleMaps, which writes one
 * output in both the internal (.qvm) and external (.qvo) layouts. Inputs come from
 * MapPackageWriter, plus raw records for tile kinds and malformed files the writer never produces;
 * outputs are read back through MapPackageReader. Table rows fix which copy of a place wins, which
 * file names count as inputs, the header's centre and start level, and the exact error texts.
 * Failures, cancellation and inputs replaced between the run's two walks must leave an earlier
 * output unchanged byte for byte, with no temporary file behind.
 */
#include "conversion/AssembleMaps.hpp"

#include "support/CaseName.hpp"
#include "support/TempDir.hpp"
#include "util/Error.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::conversion {
namespace {

namespace fs = std::filesystem;

struct Tile {
    std::int32_t x;
    std::int32_t y;
    std::int32_t level;
    std::string data; // tells the copies of a tile apart

    // Equality covers the data too, so a comparison shows which copy of a place was kept.
    bool operator==(const Tile&) const = default;
};

// Lets GoogleTest print a Tile in failure messages as its place and data.
void PrintTo(const Tile& t, std::ostream* os)
{
    *os << "(" << t.x << "," << t.y << "," << t.level << ") " << t.data;
}

// One source package; WritePackage writes it as stem.qvm and stem.qvo.
struct Package {
    const char* stem;
    PackageHeaderInfo header;
    std::vector<Tile> tiles;
};

// Tile (100, 200, 10) is in both a and b; c holds one tile twice.
const Package kPackages[] = {
    {"a", {55.5, 37.25, 7}, {{100, 200, 10, "A-100-200"}, {1, 2, 3, "A-1-2"}}},
    {"b", {10.0, 20.0, 5}, {{100, 200, 10, "B-100-200"}, {5, 5, 5, "B-5-5"}}},
    {"c", {1.0, 2.0, 9}, {{7, 7, 7, "C-first"}, {8, 8, 8, "C-8"}, {7, 7, 7, "C-second"}}},
    // 55.02 is stored as 55 deg 1 min.
    {"d", {55.02, 37.25, 4}, {{0, 0, 1, "D"}}},
    {"empty", {12.5, 30.0, 3}, {}},
};

// Four bytes, most significant first: 3 becomes 00 00 00 03.
std::string Be32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

/// An internal-map record written byte by byte, for what the writer never writes.
std::string Record(std::int32_t x, std::int32_t y, std::int32_t level, std::uint8_t kind, std::uint32_t size)
{
    // A record is 17 bytes: x, y and level as Be32, one kind byte, then the data size; the data
    // follow the record. With the 9-byte header, one record and 3 data bytes make a 29-byte file.
    return Be32(static_cast<std::uint32_t>(x)) + Be32(static_cast<std::uint32_t>(y)) +
           Be32(static_cast<std::uint32_t>(level)) + std::string(1, static_cast<char>(kind)) + Be32(size);
}

std::string Header(std::uint32_t count)
{
    // Five fixed bytes and then the tile count, 9 bytes in all.
    return std::string("\x01\x00\x02\x00\x06", 5) + Be32(count);
}

/// Replaces each "@" with the folder.
std::string InDir(std::string_view text, const fs::path& dir)
{
    std::string out;
    for (char c : text) out += c == '@' ? dir.string() : std::string(1, c);
    return out;
}

void WritePackage(const fs::path& dir, const Package& p)
{
    // The tile count is declared before any tile is added. Finish writes both layouts, which
    // WriteInputs relies on when it copies a.qvo.
    MapPackageWriter writer(dir / (std::string(p.stem) + ".qvm"), p.header, static_cast<std::uint32_t>(p.tiles.size()));
    for (const Tile& t : p.tiles)
        writer.AddTile(t.x, t.y, t.level,
                       std::span(reinterpret_cast<const std::uint8_t*>(t.data.data()), t.data.size()));
    writer.Finish();
}

/// The source packages in both layouts, the same files under other names
/// and letter cases, and one package with tile kinds the writer never writes.
void WriteInputs(const fs::path& dir)
{
    for (const Package& p : kPackages) WritePackage(dir, p);
    // Copies under upper-case and mixed-case names show that the extension is matched in any
    // letter case. a.map and a, which has no extension, hold valid package bytes but must still be
    // skipped.
    fs::copy_file(dir / "b.qvm", dir / "B.QVM");
    fs::copy_file(dir / "a.qvo", dir / "A.QvO");
    fs::copy_file(dir / "a.qvm", dir / "a.map");
    fs::copy_file(dir / "a.qvm", dir / "a");
    test::WriteFile(dir / "notes.txt", "not a package");
    // Three records at one place: kind 2, kind 7, and kind 7 again. Only the two kind-7 records
    // share an identity, so two of the three survive.
    test::WriteFile(dir / "kinds.qvm", Header(3) + Record(3, 3, 3, 2, 2) + "K2" + Record(3, 3, 3, 7, 2) + "K7" +
                                           Record(3, 3, 3, 7, 3) + "K7b");
}

struct Contents {
    PackageHeader header;
    std::vector<Tile> tiles;
};

// Returns the header and every tile with its data in file order, so comparisons check order as
// well as contents.
Contents ReadPackage(const fs::path& file, PackageLayout layout)
{
    MapPackageReader reader(file, layout);
    Contents c{reader.Header(), {}};
    for (std::size_t i = 0; i < reader.Tiles().size(); ++i) {
        const PackageTile& t = reader.Tiles()[i];
        EXPECT_EQ(t.kind, kPackageTileKind);
        const auto data = reader.ReadTileData(i);
        c.tiles.push_back({t.x, t.y, t.level, std::string(data.begin(), data.end())});
    }
    return c;
}

// A missing folder gives an empty list; sorting makes the result independent of directory order.
std::vector<std::string> FilesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using HeaderBytes = std::array<int, 5>; // latitude deg, min, longitude deg, min, start level

HeaderBytes BytesOf(const PackageHeader& h)
{
    // Gathers the five header fields into one array, so a row checks them in a single comparison.
    return {h.latDegrees, h.latMinutes, h.lonDegrees, h.lonMinutes, h.startLevel};
}

// ---- assembling --------------------------------------------------------------

struct AssembleCase {
    const char* name;
    std::vector<const char*> inputs;
    std::vector<Tile> tiles; // the output, in order
    std::uint64_t total;     // entries read
    HeaderBytes header;
};

// In earlier_input_wins, a and b both hold (100, 200, 10); a comes first, so of 4 entries read, 3
// are kept. The centre comes from the last input read, and the start level is the lowest among the
// inputs read. a is {55.5, 37.25, 7} and b is {10.0, 20.0, 5}, so a then b gives {10, 0, 20, 0,
// 5}, and b then a gives {55, 30, 37, 15, 5}: 0.5 and 0.25 degrees become 30 and 15 minutes. With
// no input read, the header is all zero at level 1.
const AssembleCase kAssembleCases[] = {
    {"earlier_input_wins",
     {"a.qvm", "b.qvm"},
     {{100, 200, 10, "A-100-200"}, {1, 2, 3, "A-1-2"}, {5, 5, 5, "B-5-5"}},
     4,
     {10, 0, 20, 0, 5}},
    {"list_order_decides",
     {"b.qvm", "a.qvm"},
     {{100, 200, 10, "B-100-200"}, {5, 5, 5, "B-5-5"}, {1, 2, 3, "A-1-2"}},
     4,
     {55, 30, 37, 15, 5}},
    {"earlier_record_in_one_file_wins", {"c.qvm"}, {{7, 7, 7, "C-first"}, {8, 8, 8, "C-8"}}, 3, {1, 0, 2, 0, 9}},
    {"same_file_twice", {"a.qvm", "a.qvm"}, {{100, 200, 10, "A-100-200"}, {1, 2, 3, "A-1-2"}}, 4, {55, 30, 37, 15, 7}},
    {"internal_and_external_of_one_package",
     {"a.qvm", "a.qvo"},
     {{100, 200, 10, "A-100-200"}, {1, 2, 3, "A-1-2"}},
     4,
     {55, 30, 37, 15, 7}},
    {"external_map", {"b.qvo"}, {{100, 200, 10, "B-100-200"}, {5, 5, 5, "B-5-5"}}, 2, {10, 0, 20, 0, 5}},
    {"other_extensions_ignored",
     {"notes.txt", "a.map", "a", "b.qvm", "missing.qvp"},
     {{100, 200, 10, "B-100-200"}, {5, 5, 5, "B-5-5"}},
     2,
     {10, 0, 20, 0, 5}},
    {"extension_in_any_letter_case",
     {"B.QVM", "A.QvO"},
     {{100, 200, 10, "B-100-200"}, {5, 5, 5, "B-5-5"}, {1, 2, 3, "A-1-2"}},
     4,
     {55, 30, 37, 15, 5}},
    {"centre_encoded_again_by_truncation", {"d.qvm"}, {{0, 0, 1, "D"}}, 1, {55, 0, 37, 15, 4}},
    {"package_of_no_tiles", {"empty.qvm"}, {}, 0, {12, 30, 30, 0, 3}},
    {"last_input_read_gives_the_centre_even_without_tiles",
     {"a.qvm", "empty.qvo"},
     {{100, 200, 10, "A-100-200"}, {1, 2, 3, "A-1-2"}},
     2,
     {12, 30, 30, 0, 3}},
    {"no_input_read", {"notes.txt"}, {}, 0, {0, 0, 0, 0, 1}},
    {"empty_list", {}, {}, 0, {0, 0, 0, 0, 1}},
    {"kind_is_part_of_a_tiles_identity", {"kinds.qvm"}, {{3, 3, 3, "K2"}, {3, 3, 3, "K7"}}, 3, {1, 0, 2, 0, 6}},
};

class AssembleTest : public ::testing::TestWithParam<AssembleCase> {};

TEST_P(AssembleTest, WritesTheKeptTilesInBothLayouts)
{
    const AssembleCase& row = GetParam();
    test::TempDir dir;
    WriteInputs(dir.Path());
    // This guard shows the writer stored 1 minute. The row centre_encoded_again_by_truncation
    // expects 0 minutes, so it tests the assembly's own encoding of the centre, not the writer's.
    ASSERT_EQ(ReadPackage(dir / "d.qvm", PackageLayout::Internal).header.latMinutes, 1);
    std::vector<fs::path> inputs;
    // Only names ending in .qvm or .qvo, in any letter case, are read. notes.txt, a.map, a and the
    // absent missing.qvp are passed over without an error.
    for (const char* name : row.inputs) inputs.push_back(dir / name);
    // The output folder does not exist yet; the assembly creates it.
    const fs::path out = dir / "out" / "merged.qvm";

    const AssembleResult r = AssembleMaps(inputs, out);

    // keptTiles counts the tiles written; totalTiles counts every entry read, duplicates included.
    EXPECT_EQ(r.keptTiles, row.tiles.size());
    EXPECT_EQ(r.totalTiles, row.total);
    // One run writes merged.qvm and merged.qvo side by side, with the same header and tiles.
    for (const auto layout : {PackageLayout::Internal, PackageLayout::External}) {
        const fs::path file =
            layout == PackageLayout::Internal ? dir / "out" / "merged.qvm" : dir / "out" / "merged.qvo";
        SCOPED_TRACE(file.string());
        const Contents c = ReadPackage(file, layout);
        EXPECT_EQ(BytesOf(c.header), row.header);
        EXPECT_EQ(c.header.tileCount, row.tiles.size());
        EXPECT_EQ(c.tiles, row.tiles);
    }
    // Tiles go straight from the inputs into the output: no temporary tile,
    // no scratch file is left, nor a folder for them.
    EXPECT_EQ(FilesIn(dir / "out"), (std::vector<std::string>{"merged.qvm", "merged.qvo"}));
}

INSTANTIATE_TEST_SUITE_P(Rows, AssembleTest, ::testing::ValuesIn(kAssembleCases), test::CaseName{});

TEST(AssembleMaps, KeepsNoStateBetweenRuns)
{
    test::TempDir dir;
    WriteInputs(dir.Path());
    AssembleMaps({dir / "a.qvm"}, dir / "first.qvm");
    // This run reads nothing, so its header must be the default {0, 0, 0, 0, 1}, not a's centre
    // left over from the first run.
    const AssembleResult r = AssembleMaps({dir / "notes.txt"}, dir / "second.qvm");
    EXPECT_EQ(r.totalTiles, 0u);
    EXPECT_EQ(BytesOf(ReadPackage(dir / "second.qvo", PackageLayout::External).header), (HeaderBytes{0, 0, 0, 0, 1}));
}

TEST(AssembleMaps, MayOverwriteOneOfItsInputs)
{
    test::TempDir dir;
    WriteInputs(dir.Path());
    // b.qvm is the output while b.qvo of the same package is an input. The merged tiles are a's
    // two, then b's (5, 5, 5), since a's copy of (100, 200, 10) wins.
    AssembleMaps({dir / "a.qvm", dir / "b.qvo"}, dir / "b.qvm");
    const std::vector<Tile> merged = {{100, 200, 10, "A-100-200"}, {1, 2, 3, "A-1-2"}, {5, 5, 5, "B-5-5"}};
    EXPECT_EQ(ReadPackage(dir / "b.qvo", PackageLayout::External).tiles, merged);
    EXPECT_EQ(ReadPackage(dir / "b.qvm", PackageLayout::Internal).tiles, merged);
}

// ---- failures ----------------------------------------------------------------

struct FailureCase {
    const char* name;
    std::vector<const char*> inputs;
    const char* badFile; // written with badBytes; nullptr for none
    std::string badBytes;
    const char* error; // exact text; "@" is the folder
};

// Every failure message ends with this sentence after the cause.
const char* const kStopped = "\nThe assembly stopped before writing its output; no output file was changed.";

// Header(2) plus one 17-byte record and "abc" is 29 bytes, so record 2 would end at 29 + 17 = 46.
// A declared size of 100 starts at byte 26 and would end at 126. 0x04000001 is one byte over the
// 64 MiB limit. In the external layout an index entry takes 21 bytes, so in a 30-byte file entry 2
// would end at 9 + 2 × 21 = 51. b.qvm comes first in each list, so a bad later input still stops
// the run.
const FailureCase kFailureCases[] = {
    {"missing_input",
     {"b.qvm", "missing.qvm"},
     nullptr,
     "",
     "Cannot open file \"@/missing.qvm\": No such file or directory"},
    {"header_cut_short",
     {"b.qvm", "bad.qvm"},
     "bad.qvm",
     "\x01\x02\x03\x04\x05",
     "Malformed map package \"@/bad.qvm\": the 9-byte header is cut short (the file has 5 bytes)."},
    {"count_runs_past_the_end",
     {"b.qvm", "bad.qvm"},
     "bad.qvm",
     Header(2) + Record(1, 1, 1, 2, 3) + "abc",
     "Malformed map package \"@/bad.qvm\": tile record 2 of 2 runs past the end of the file "
     "(it would end at byte 46, the file has 29 bytes)."},
    {"size_runs_past_the_end",
     {"b.qvm", "bad.qvm"},
     "bad.qvm",
     Header(1) + Record(1, 1, 1, 2, 100) + "abc",
     "Malformed map package \"@/bad.qvm\": the 100 data bytes of tile record 1 run past the end of the file "
     "(they would end at byte 126, the file has 29 bytes)."},
    {"size_over_64_mib",
     {"b.qvm", "bad.qvm"},
     "bad.qvm",
     Header(1) + Record(1, 1, 1, 2, 0x04000001) + "abc",
     "Malformed map package \"@/bad.qvm\": tile record 1 declares 67108865 data bytes, "
     "more than the 67108864 bytes (64 MiB) a tile may hold."},
    {"truncated_index",
     {"b.qvm", "bad.qvo"},
     "bad.qvo",
     Header(3) + Record(1, 1, 1, 2, 0) + Be32(0),
     "Malformed map package \"@/bad.qvo\": index entry 2 of 3 runs past the end of the file "
     "(it would end at byte 51, the file has 30 bytes)."},
};

class AssembleFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AssembleFailureTest, StopsBeforeTheOutputAndCleansUp)
{
    const FailureCase& row = GetParam();
    test::TempDir dir;
    WriteInputs(dir.Path());
    const fs::path out = dir / "out.qvm";
    // An earlier run's output, whose bytes must survive the failed run.
    AssembleMaps({dir / "a.qvm"}, out); // an earlier run's output
    const std::string qvmBefore = test::ReadFile(dir / "out.qvm");
    const std::string qvoBefore = test::ReadFile(dir / "out.qvo");
    // missing_input writes nothing, so missing.qvm stays absent.
    if (row.badFile != nullptr) test::WriteFile(dir / row.badFile, row.badBytes);
    std::vector<fs::path> inputs;
    for (const char* name : row.inputs) inputs.push_back(dir / name);

    std::string error = "(no error)";
    try {
        AssembleMaps(inputs, out);
    } catch (const Error& e) {
        error = e.what();
    }

    EXPECT_EQ(error, InDir(row.error, dir.Path()) + kStopped);
    EXPECT_EQ(test::ReadFile(dir / "out.qvm"), qvmBefore);
    EXPECT_EQ(test::ReadFile(dir / "out.qvo"), qvoBefore);
    // Neither a .qvp file nor a tmptiles folder may appear beside the output.
    EXPECT_FALSE(fs::exists(dir / "out.qvp"));
    EXPECT_FALSE(fs::exists(dir / "tmptiles"));
}

TEST(AssembleMaps, CancelLeavesTheEarlierPackageAndNoTemporaryFile)
{
    test::TempDir dir;
    WriteInputs(dir.Path());
    AssembleMaps({dir / "a.qvm"}, dir / "out.qvm");
    const std::string before = test::ReadFile(dir / "out.qvm") + test::ReadFile(dir / "out.qvo");
    // Every check point: while choosing the tiles, while copying them into
    // the output and while completing the external map.
    for (int cancelAt = 1; cancelAt <= 11; ++cancelAt) {
        SCOPED_TRACE(cancelAt);
        int checks = 0;
        // The check returns true on its cancelAt-th call, so each pass of the loop cancels one
        // check point later than the pass before.
        EXPECT_THROW(
            AssembleMaps({dir / "b.qvm", dir / "c.qvo"}, dir / "out.qvm", [&] { return ++checks >= cancelAt; }),
            Cancelled);
        // Both output files are compared as one string, so a cancelled run may change neither.
        EXPECT_TRUE(test::ReadFile(dir / "out.qvm") + test::ReadFile(dir / "out.qvo") == before);
        EXPECT_FALSE(fs::exists(dir / "out.qvp"));
        // No work file with ".tmp-" in its name may stay in the folder.
        for (const std::string& name : FilesIn(dir.Path())) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, AssembleFailureTest, ::testing::ValuesIn(kFailureCases), test::CaseName{});

// ---- inputs read twice ---------------------------------------------------------

// The tiles are chosen in one walk over the inputs and copied in a second.
// An input kept open between the walks is read as it was opened, even when
// a new file replaces it; one opened again (more inputs than the run keeps
// open) that differs must fail the output rather than put other tiles into
// it than were chosen.
struct ChangedInputCase {
    const char* name;
    int changed;           // the input replaced between the walks; -1 for none
    std::vector<Tile> now; // what it then holds
    // Whether the run must end with the changed-input error.
    bool fails;
};

// Input 0 is among the inputs kept open, so its replacement goes unseen and the expected output
// stands. Inputs 78 and 79 are opened again and the change is caught. 79 gets another tile, or its
// own tile plus one more; 78 is emptied.
const ChangedInputCase kChangedInputCases[] = {
    {"unchanged", -1, {}, false},
    {"input_kept_open_replaced", 0, {{9, 9, 9, "other"}}, false},
    {"input_opened_again_other_tile", 79, {{9, 9, 9, "other"}}, true},
    {"input_opened_again_more_tiles", 79, {{79, 0, 8, "P79"}, {9, 9, 9, "other"}}, true},
    {"input_opened_again_fewer_tiles", 78, {}, true},
};

class AssembleChangedInputTest : public ::testing::TestWithParam<ChangedInputCase> {};

TEST_P(AssembleChangedInputTest, FailsTheOutputWhenAnInputChangesBetweenTheWalks)
{
    const ChangedInputCase& row = GetParam();
    test::TempDir dir;
    // 80 packages of one tile each; every tenth repeats the place of the
    // tile before it, so the earlier copy wins across files.
    std::vector<fs::path> inputs;
    std::vector<Tile> expected;
    std::vector<std::string> stems;
    for (int i = 0; i < 80; ++i) stems.push_back("p" + std::to_string(i));
    for (int i = 0; i < 80; ++i) {
        // Tile i sits at x = i, except when i ends in 9. p9 sits at x 8 like p8, so p8's tile wins
        // and p9's is dropped, leaving 72 of the 80 tiles expected.
        const Tile tile{i % 10 == 9 ? i - 1 : i, 0, 8, "P" + std::to_string(i)};
        WritePackage(dir.Path(), {stems[static_cast<std::size_t>(i)].c_str(), {1, 2, 3}, {tile}});
        // Even inputs are read in the internal layout and odd ones in the external layout.
        inputs.push_back(dir / (stems[static_cast<std::size_t>(i)] + (i % 2 == 0 ? ".qvm" : ".qvo")));
        if (i % 10 != 9) expected.push_back(tile);
    }
    // The second walk has begun once the output's work files exist.
    bool replaced = false;
    // Passed as the cancel check, it never cancels. On the first call that finds a "merged.tmp-"
    // work file, it rewrites the chosen input once, between the two walks.
    const auto replaceDuringCopy = [&] {
        if (row.changed < 0 || replaced) return false;
        for (const std::string& name : FilesIn(dir.Path()))
            if (name.find("merged.tmp-") != std::string::npos) replaced = true;
        if (replaced)
            WritePackage(dir.Path(), {stems[static_cast<std::size_t>(row.changed)].c_str(), {1, 2, 3}, row.now});
        return false;
    };

    std::string error = "(no error)";
    try {
        AssembleMaps(inputs, dir / "merged.qvm", replaceDuringCopy);
    } catch (const Error& e) {
        error = e.what();
    }

    // Shows the work files were seen, so the rewrite really came during the run.
    EXPECT_EQ(replaced, row.changed >= 0);
    if (!row.fails) {
        EXPECT_EQ(error, "(no error)");
        EXPECT_EQ(ReadPackage(dir / "merged.qvm", PackageLayout::Internal).tiles, expected);
        EXPECT_EQ(ReadPackage(dir / "merged.qvo", PackageLayout::External).tiles, expected);
        return;
    }
    // The error names the changed input by the path it was passed as.
    const fs::path changed = inputs[static_cast<std::size_t>(row.changed)];
    EXPECT_EQ(error, "The input \"" + changed.string() +
                         "\" changed while the maps were assembled; assemble again\r\n"
                         "The package was not written: no " +
                         (dir / "merged.qvm").string() + " or " + (dir / "merged.qvo").string() + " was left behind.");
    // 80 packages of two files each make 160, so no merged output or work file is left.
    EXPECT_EQ(FilesIn(dir.Path()).size(), 2u * 80u);
}

INSTANTIATE_TEST_SUITE_P(Rows, AssembleChangedInputTest, ::testing::ValuesIn(kChangedInputCases), test::CaseName{});

} // namespace
} // namespace orvane::conversion
