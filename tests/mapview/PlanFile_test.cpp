#include "mapview/PlanFile.hpp"
#include "mapview/RegionSize.hpp"

#include "support/CaseName.hpp"
#include "support/TempDir.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::mapview {
namespace {

namespace fs = std::filesystem;

// Writes v as four bytes, lowest first, from its unsigned bit pattern. For example, Le32(-1) gives
// four 0xFF bytes and Le32(296) gives 0x28, 0x01, 0, 0.
std::string Le32(std::int32_t v)
{
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    return out;
}

// Copies the encoder's byte array into a string, so records can be joined with Le32 fields and
// compared as whole files.
std::string RecordBytes(const CompileRegion& r)
{
    const auto bytes = EncodeCompileRegion(r);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Shared record for the save and load tests. Its caption equals the one MakeCompileRegion builds
// for these edges at level 13 with map type 2, which the round-trip test below checks.
const CompileRegion kMoscow{55.8, 37.5, 55.7, 37.7, 13, 2, "13/9:Google Map"};

// ---- the record --------------------------------------------------------------

TEST(CompileRegionRecord, LaysOutFieldsLittleEndianWithZeroPadding)
{
    // Doubles chosen for short bit patterns: 1.0, -2.0, 0.5, 256.0.
    const CompileRegion r{1.0, -2.0, 0.5, 256.0, -2, 0xAB, "ab"};
    // Bytes after the caption stay zero, so the encoder must zero-fill the unused characters and
    // the padding.
    std::string expected(kCompileRegionSize, '\0');
    const char head[] = "\x00\x00\x00\x00\x00\x00\xF0\x3F" // top 1.0
                        "\x00\x00\x00\x00\x00\x00\x00\xC0" // left -2.0
                        "\x00\x00\x00\x00\x00\x00\xE0\x3F" // bottom 0.5
                        "\x00\x00\x00\x00\x00\x00\x70\x40" // right 256.0
                        "\xFE\xFF\xFF\xFF"                 // level -2
                        "\xAB\x00\x00\x00"                 // map type, padding
                        "\x02"                             // caption length
                        "ab";
    // sizeof head counts the literal's closing zero, which is left out. memcpy also copies the
    // zero bytes inside the literal, where a string-based copy would stop at the first one.
    std::memcpy(expected.data(), head, sizeof head - 1);
    EXPECT_EQ(RecordBytes(r), expected);
    // Decoding the encoded record must give back an equal region.
    EXPECT_EQ(DecodeCompileRegion(EncodeCompileRegion(r)), r);
}

TEST(CompileRegionRecord, CaptionIsStoredInCodePage1251)
{
    // The caption has four ASCII characters and six Cyrillic ones, each stored as one byte of the
    // code page. So the length byte at offset 40 is 10, and the characters begin at offset 41.
    const CompileRegion r{1, 2, 0, 3, 4, 5, "4/1:Регион"};
    const std::string bytes = RecordBytes(r);
    EXPECT_EQ(bytes[40], '\x0A');
    EXPECT_EQ(bytes.substr(41, 10), "4/1:\xD0\xE5\xE3\xE8\xEE\xED");
    // The decoder converts the code-page bytes back to UTF-8, so the caption compares equal to the
    // original.
    EXPECT_EQ(DecodeCompileRegion(EncodeCompileRegion(r)).caption, r.caption);
}

// One row of the decoder-limit test: the record is cut to recordSize bytes and its length byte is
// set to lengthByte.
struct CaptionCase {
    const char* name;
    std::size_t recordSize; // bytes the decoder receives
    std::uint8_t lengthByte;
    std::size_t captionSize; // caption bytes read back
};

// In short_record_stops_its_caption, the 45 bytes hold only offsets 41 to 44 of the characters
// area, so 4 of the 10 announced characters come back.
const CaptionCase kCaptionCases[] = {
    {"full_record", 296, 10, 10},
    // The characters area holds 250: a longer length stops there.
    {"length_255_reads_250", 296, 255, 250},
    // A short record has no bytes past its end to give.
    {"short_record_stops_its_caption", 45, 10, 4},
    {"record_without_caption_bytes", 40, 10, 0},
    {"empty_record", 0, 0, 0},
};

class CaptionLengthTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionLengthTest, NeverReadsPastTheCharacters)
{
    const auto& c = GetParam();
    // Encoding a region with an empty caption gives a full-size record with level 5 at offset 32.
    // The loop then fills every byte after the length byte with 'x', so the decoded caption's
    // length shows how many bytes were read.
    auto bytes = EncodeCompileRegion({1, 2, 3, 4, 5, 6, ""});
    bytes[40] = c.lengthByte;
    for (std::size_t i = 41; i < bytes.size(); ++i) bytes[i] = 'x';
    const CompileRegion r = DecodeCompileRegion(std::span(bytes).first(c.recordSize));
    EXPECT_EQ(r.caption, std::string(c.captionSize, 'x'));
    // Level 5 lies within the first 40 bytes, so every row that keeps them decodes it. Only the
    // empty record is shorter, and it must decode to a default region.
    if (c.recordSize >= 40) EXPECT_EQ(r.level, 5);
    else EXPECT_EQ(r, CompileRegion{});
}

INSTANTIATE_TEST_SUITE_P(Rows, CaptionLengthTest, ::testing::ValuesIn(kCaptionCases), test::CaseName{});

TEST(CompileRegionRecord, EncoderCutsCaptionTo250)
{
    // 300 characters exceed the 250-byte characters area, so only the first 250 survive the round
    // trip.
    const CompileRegion r{0, 0, 0, 0, 1, 1, std::string(300, 'c')};
    EXPECT_EQ(DecodeCompileRegion(EncodeCompileRegion(r)).caption, std::string(250, 'c'));
}

// ---- plan files --------------------------------------------------------------

TEST(PlanFile, SavedPlanLoadsWithTheSameCaptionsAndSizes)
{
    test::TempDir dir;
    const std::vector<CompileRegion> regions = {
        MakeCompileRegion({55.8, 37.5, 55.7, 37.7}, 13, 2, LayerName(2)),
        MakeCompileRegion({60, 30, 59.5, 31}, 9, 5, LayerName(5)),
        MakeCompileRegion({1, -1, -1, 1}, 18, 9, LayerName(9)),
    };
    // SavePlan replaces the given extension with .mapp and returns the path it actually wrote.
    const fs::path written = SavePlan(dir / "trip.qvm", regions);
    EXPECT_EQ(written, dir / "trip.mapp");

    const std::string bytes = test::ReadFile(written);
    // The expected file is count 3, then each of the three records preceded by its size, 296.
    EXPECT_EQ(bytes, Le32(3) + Le32(296) + RecordBytes(regions[0]) + Le32(296) + RecordBytes(regions[1]) + Le32(296) +
                         RecordBytes(regions[2]));

    std::vector<CompileRegion> loaded;
    LoadPlan(written, loaded);
    ASSERT_EQ(loaded, regions);
    // Each loaded caption must match the one rebuilt from its edges, level and layer name. This
    // ties the stored tile count to what UpdateRegionSize computes.
    for (const auto& r : loaded) {
        const auto size = UpdateRegionSize({r.topLat, r.leftLon, r.bottomLat, r.rightLon}, r.level);
        EXPECT_EQ(RegionCaption(r.level, size.tileCountText, LayerName(r.mapType)), r.caption);
    }
    EXPECT_EQ(loaded[0].caption, "13/9:Google Map");
}

TEST(PlanFile, SaveReplacesAnExistingPlanAndLeavesNoScratchFile)
{
    test::TempDir dir;
    // The existing contents must be overwritten, not appended to.
    test::WriteFile(dir / "p.mapp", "old contents");
    SavePlan(dir / "p.mapp", std::vector{kMoscow});
    EXPECT_EQ(test::ReadFile(dir / "p.mapp"), Le32(1) + Le32(296) + RecordBytes(kMoscow));
    std::size_t files = 0;
    // Counts every entry except the plan itself; a scratch file left behind by the save would make
    // the count nonzero.
    for (const auto& entry : fs::directory_iterator(dir.Path())) files += entry.path().filename() != "p.mapp" ? 1 : 0;
    EXPECT_EQ(files, 0u);
}

TEST(PlanFile, SaveReplacesALinkAtTheNameAndLeavesItsTargetAlone)
{
    test::TempDir dir;
    test::WriteFile(dir / "victim.txt", "someone else's file");
    // Before the save, the plan's name is a symbolic link to another file.
    fs::create_symlink(dir / "victim.txt", dir / "p.mapp");
    SavePlan(dir / "p.mapp", std::vector{kMoscow});
    EXPECT_EQ(test::ReadFile(dir / "victim.txt"), "someone else's file");
    // The save replaces the link with a regular file instead of writing through it, so the link's
    // target keeps its contents.
    EXPECT_FALSE(fs::is_symlink(dir / "p.mapp"));
    EXPECT_EQ(test::ReadFile(dir / "p.mapp"), Le32(1) + Le32(296) + RecordBytes(kMoscow));
}

struct UnreadableCase {
    const char* name;
    const char* path; // "": a file of the test beyond the size limit; "dir": the test's folder
};

// "/dev/zero" is used as named. "dir" becomes the test's folder, and "" becomes a sparse file one
// byte over kMaxPlanFileBytes that must be refused by its size alone.
const UnreadableCase kUnreadableCases[] = {
    {"EndlessDevice", "/dev/zero"},
    {"Folder", "dir"},
    {"LargerThanAnyPlan", ""},
};

class UnreadablePlanTest : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadablePlanTest, IsRefusedBeforeItIsRead)
{
    const UnreadableCase& c = GetParam();
    test::TempDir dir;
    fs::path path = c.path;
    std::string expected = msg::NotARegularFile(path.string());
    if (std::string_view(c.path) == "dir") {
        path = dir.Path();
        expected = msg::NotARegularFile(path.string());
    } else if (path.empty()) {
        path = dir / "huge.mapp";
        test::WriteFile(path, Le32(1));
        fs::resize_file(path, kMaxPlanFileBytes + 1); // sparse: nothing is written
        expected = msg::FileTooLarge(path.string(), kMaxPlanFileBytes);
    }
    std::vector<CompileRegion> regions = {kMoscow};
    try {
        LoadPlan(path, regions);
        FAIL() << "loaded";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
    // A refused file leaves the list given to LoadPlan as it was.
    EXPECT_EQ(regions, std::vector{kMoscow});
}

INSTANTIATE_TEST_SUITE_P(Rows, UnreadablePlanTest, ::testing::ValuesIn(kUnreadableCases), test::CaseName{});

TEST(PlanFile, SaveIntoAMissingFolderFailsNamingThePlan)
{
    test::TempDir dir;
    const fs::path target = dir / "no" / "p.mapp";
    try {
        SavePlan(target, std::vector{kMoscow});
        FAIL() << "saved";
    } catch (const Error& e) {
        // The message names the target path and gives the system's reason.
        EXPECT_EQ(std::string(e.what()), "Cannot write file \"" + target.string() + "\": No such file or directory");
    }
}

struct MalformedCase {
    const char* name;
    std::string bytes;
    const char* cause;
};

// In huge_count the count 2147483647 is taken as given, and the load fails at the first missing
// record size. record_size_297 is one byte over the largest allowed size. second_record_too_big
// shows the size check runs for every record, including after an earlier record was read.
const MalformedCase kMalformedCases[] = {
    {"zero_length", "", "the file is 0 bytes long, too short to hold the region count"},
    {"count_cut_short", std::string("\x01\x00\x00", 3), "the file is 3 bytes long, too short to hold the region count"},
    {"negative_count", Le32(-1), "the region count -1 is negative"},
    {"count_past_end", Le32(2) + Le32(296) + RecordBytes(kMoscow),
     "the file ends before the record size of region 2 of 2"},
    {"huge_count", Le32(0x7FFFFFFF), "the file ends before the record size of region 1 of 2147483647"},
    {"size_cut_short", Le32(1) + std::string("\x28\x01", 2), "the file ends before the record size of region 1 of 1"},
    {"truncated_record", Le32(1) + Le32(296) + RecordBytes(kMoscow).substr(0, 100),
     "the record of region 1 announces 296 bytes, but only 100 are left in the file"},
    {"record_size_297", Le32(1) + Le32(297) + RecordBytes(kMoscow) + "x",
     "region 1 announces a record of 297 bytes; a record holds 0 to 296 bytes"},
    {"negative_record_size", Le32(1) + Le32(-4) + RecordBytes(kMoscow),
     "region 1 announces a record of -4 bytes; a record holds 0 to 296 bytes"},
    {"second_record_too_big", Le32(2) + Le32(296) + RecordBytes(kMoscow) + Le32(1000) + std::string(1000, 'z'),
     "region 2 announces a record of 1000 bytes; a record holds 0 to 296 bytes"},
};

class MalformedPlanTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedPlanTest, IsRefusedAndTheListStays)
{
    const auto& c = GetParam();
    test::TempDir dir;
    const fs::path path = dir / "bad.mapp";
    test::WriteFile(path, c.bytes);
    // A distinct record whose survival shows that the failed load did not touch the list.
    const CompileRegion kept{1, 2, 3, 4, 5, 6, "kept"};
    std::vector<CompileRegion> regions = {kept};
    try {
        LoadPlan(path, regions);
        FAIL() << "loaded";
    } catch (const Error& e) {
        // Every format fault gives the same prefix naming the plan, followed by the row's cause.
        EXPECT_EQ(std::string(e.what()), "Cannot load plan \"" + path.string() + "\": " + c.cause);
    }
    EXPECT_EQ(regions, std::vector{kept});
}

INSTANTIATE_TEST_SUITE_P(Rows, MalformedPlanTest, ::testing::ValuesIn(kMalformedCases), test::CaseName{});

TEST(PlanFile, MissingFileReportsTheFileErrorAndTheListStays)
{
    test::TempDir dir;
    std::vector<CompileRegion> regions = {kMoscow};
    try {
        LoadPlan(dir / "none.mapp", regions);
        FAIL() << "loaded";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + (dir / "none.mapp").string() + "\": No such file or directory");
    }
    EXPECT_EQ(regions, std::vector{kMoscow});
}

struct AcceptedCase {
    const char* name;
    std::string bytes;
    std::vector<CompileRegion> regions;
};

// In record_of_edges_only, the first region's 32 bytes hold just the four edges, so its level, map
// type and caption decode as zero and empty. The second, full record still reads normally.
const AcceptedCase kAcceptedCases[] = {
    // An empty plan empties the list.
    {"count_zero", Le32(0), {}},
    {"bytes_after_the_last_record_ignored", Le32(1) + Le32(296) + RecordBytes(kMoscow) + "tail", {kMoscow}},
    // Shorter records fill what they hold; the rest reads as zeros.
    {"empty_record", Le32(1) + Le32(0), {CompileRegion{}}},
    {"record_of_edges_only",
     Le32(2) + Le32(32) + RecordBytes(kMoscow).substr(0, 32) + Le32(296) + RecordBytes(kMoscow),
     {CompileRegion{55.8, 37.5, 55.7, 37.7, 0, 0, ""}, kMoscow}},
};

class AcceptedPlanTest : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedPlanTest, ReplacesTheList)
{
    const auto& c = GetParam();
    test::TempDir dir;
    test::WriteFile(dir / "p.mapp", c.bytes);
    // The list starts with one entry, so each row shows that the load replaces the list rather
    // than appending to it.
    std::vector<CompileRegion> regions = {CompileRegion{1, 2, 3, 4, 5, 6, "old"}};
    LoadPlan(dir / "p.mapp", regions);
    EXPECT_EQ(regions, c.regions);
}

INSTANTIATE_TEST_SUITE_P(Rows, AcceptedPlanTest, ::testing::ValuesIn(kAcceptedCases), test::CaseName{});

} // namespace
} // namespace orvane::mapview
