/*
 * Tests the map package format and the writer and reader built on it: the centre and level bytes
 * of the 9-byte header, the 17-byte internal record and 21-byte external index entry, tile format
 * sniffing, the choice of layout by file name, and the exact bytes of the .qvm (each record
 * followed by its data) and .qvo (an index, then one data block). The byte builders below compose
 * expected files that writer tests compare against. Failure tests pass sink factories that fail or
 * cancel partway, then check that an earlier package survives and nothing of the new one remains.
 * Reader tests feed truncated or inconsistent bytes and compare the exact error text.
 */
#include "conversion/MapPackage.hpp"

#include "support/CaseName.hpp"
#include "support/TempDir.hpp"
#include "util/Error.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace orvane::conversion {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// ---- byte builders, written independently of the code under test ----

std::string Be32(std::uint32_t v)
{
    // Most significant byte first: 0x01020304 gives the bytes 01 02 03 04. Each char cast keeps
    // only the low 8 bits of its shift.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The five centre-and-level bytes, then the big-endian tile count, 9 bytes in all. The default
// bytes are the ones kCentreCases gives for 55.5 and 37.25, followed by level 5, which matches the
// writer's arguments in PackageLayoutTest.
std::string HeaderBytes(std::uint32_t count, std::string centreAndLevel = std::string("\x37\x1E\x25\x0F\x05", 5))
{
    return centreAndLevel + Be32(count);
}

// The 17-byte internal record: x, y and level as big-endian 32-bit values (negative numbers in
// two's complement), one kind byte 0x02, then the data size.
std::string Record(std::int32_t x, std::int32_t y, std::int32_t level, std::uint32_t size)
{
    return Be32(static_cast<std::uint32_t>(x)) + Be32(static_cast<std::uint32_t>(y)) +
           Be32(static_cast<std::uint32_t>(level)) + std::string(1, '\x02') + Be32(size);
}

// The 21-byte external index entry: the same 17-byte record followed by the big-endian offset of
// the tile's data within the data block.
std::string Entry(std::int32_t x, std::int32_t y, std::int32_t level, std::uint32_t size, std::uint32_t offset)
{
    return Record(x, y, level, size) + Be32(offset);
}

std::string AsString(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

/// Distinct data per tile: a byte pattern of the given size.
Bytes TileData(std::size_t size, std::uint8_t seed)
{
    Bytes b(size);
    // The byte wraps modulo 256, so seed 1 gives 1, 8, 15, and so on. Different seeds give tiles
    // with different bytes, so a tile returned from the wrong place is caught.
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

/// Replaces each "@" with the folder.
std::string InDir(std::string_view text, const fs::path& dir)
{
    std::string out;
    for (char c : text) {
        // Expected messages are written with a placeholder because the temporary folder's path
        // differs between runs.
        if (c == '@') out += dir.string();
        else out += c;
    }
    return out;
}

template <class F>
std::string ErrorText(F&& f)
{
    // Only Error is caught; Cancelled or any other exception propagates. Success yields "(no
    // error)", which matches no expected message.
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// ---- centre bytes ----

struct CentreCase {
    const char* name;
    double coordinate;
    std::uint8_t degrees;
    std::uint8_t minutes;
};

// Degrees are the coordinate truncated toward zero, and minutes are the remaining fraction times
// 60, also truncated; each is reduced to its low 8 bits. -33.5 gives -33 and -30, stored as 223
// (0xDF) and 226 (0xE2). -180 gives 256 - 180 = 76, and 300.5 gives 300 mod 256 = 44 with 30
// minutes. 1e300 and -1e19 are multiples of 256, so they give 0, as do NaN and infinity.
const CentreCase kCentreCases[] = {
    {"north_55_5", 55.5, 0x37, 0x1E},
    {"east_37_25", 37.25, 0x25, 0x0F},
    {"south_33_5_wraps_both_bytes", -33.5, 0xDF, 0xE2},
    {"minutes_truncate_not_round", 55.0 + 59.9 / 60.0, 55, 59},
    {"just_south_of_equator_keeps_degree_zero", -0.5, 0x00, 0xE2},
    {"west_180", -180.0, 76, 0},
    {"above_255_keeps_low_bits", 300.5, 44, 30},
    {"beyond_int64_uses_exact_low_bits", 4503599627370497.0, 1, 0},
    {"huge_is_a_multiple_of_256", 1e300, 0, 0},
    {"huge_negative", -1e19, 0, 0},
    {"nan", std::numeric_limits<double>::quiet_NaN(), 0, 0},
    {"infinity", -std::numeric_limits<double>::infinity(), 0, 0},
};

class CentreBytesTest : public ::testing::TestWithParam<CentreCase> {};

TEST_P(CentreBytesTest, TruncatesTowardZeroAndKeepsLowByte)
{
    const auto& c = GetParam();
    EXPECT_EQ(CentreDegreesByte(c.coordinate), c.degrees);
    EXPECT_EQ(CentreMinutesByte(c.coordinate), c.minutes);
}

INSTANTIATE_TEST_SUITE_P(Rows, CentreBytesTest, ::testing::ValuesIn(kCentreCases), test::CaseName{});

TEST(PackageHeader, EncodesBigEndianAndReadsCentreUnsigned)
{
    // Level 1000 is stored in one byte as 1000 mod 256 = 232 (0xE8), and the count 0x01020304
    // follows big-endian, 9 bytes in all.
    const PackageHeader h = MakePackageHeader({-33.5, 37.25, 1000}, 0x01020304u);
    const auto bytes = EncodeHeader(h);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("\xDF\xE2\x25\x0F\xE8\x01\x02\x03\x04", 9));
    const PackageHeader back = DecodeHeader(bytes);
    EXPECT_EQ(back, h);
    // South of the equator comes back as a different, positive latitude.
    EXPECT_DOUBLE_EQ(back.CentreLat(), 223.0 + 226.0 / 60.0);
    // An east longitude needs no wrapping, so 37 degrees and 15 minutes read back as exactly
    // 37.25.
    EXPECT_DOUBLE_EQ(back.CentreLon(), 37.25);
}

TEST(PackageRecords, EncodeSignedFieldsBigEndianWithoutPadding)
{
    PackageTile t;
    t.x = -1;
    t.y = 0x01020304;
    t.level = 18;
    t.size = 0xA0B0C0D0u;
    t.offset = 1000;
    // x = -1 becomes four 0xFF bytes, level 18 becomes 0x12, and the offset 1000 appends 00 00 03
    // E8 after the 17-byte record.
    const auto entry = EncodeExternalEntry(t);
    const std::string expected =
        std::string("\xFF\xFF\xFF\xFF\x01\x02\x03\x04\x00\x00\x00\x12\x02\xA0\xB0\xC0\xD0", 17) +
        std::string("\x00\x00\x03\xE8", 4);
    EXPECT_EQ(std::string(entry.begin(), entry.end()), expected);
    const auto record = EncodeInternalRecord(t);
    // The internal record is the external entry without its last four bytes.
    EXPECT_EQ(std::string(record.begin(), record.end()), expected.substr(0, 17));

    EXPECT_EQ(DecodeExternalEntry(entry), t);
    PackageTile noOffset = t;
    noOffset.offset = 0;
    // An internal record has no offset to read, so the decoded tile comes back with offset 0.
    EXPECT_EQ(DecodeInternalRecord(record), noOffset);
}

// ---- signatures and file names ----

struct SniffCase {
    const char* name;
    std::string data;
    TileFormat format;
};

// JPEG is recognised by its first two bytes FF D8, but PNG only by its full eight-byte signature.
// Seven bytes, or one changed byte, give Unknown.
const SniffCase kSniffCases[] = {
    {"jpeg", std::string("\xFF\xD8\xFF\xE0", 4), TileFormat::Jpeg},
    {"jpeg_two_bytes_suffice", std::string("\xFF\xD8", 2), TileFormat::Jpeg},
    {"png", std::string("\x89PNG\r\n\x1A\n\x00", 9), TileFormat::Png},
    {"png_cut_short", std::string("\x89PNG\r\n\x1A", 7), TileFormat::Unknown},
    {"png_with_damaged_line_ending", std::string("\x89PNG\n\n\x1A\n", 8), TileFormat::Unknown},
    {"lone_ff", std::string("\xFF", 1), TileFormat::Unknown},
    {"gif", "GIF89a", TileFormat::Unknown},
    {"empty", "", TileFormat::Unknown},
};

class SniffTest : public ::testing::TestWithParam<SniffCase> {};

TEST_P(SniffTest, TellsJpegFromPngBySignature)
{
    const auto& c = GetParam();
    const Bytes data(c.data.begin(), c.data.end());
    EXPECT_EQ(SniffTileFormat(data), c.format);
}

INSTANTIATE_TEST_SUITE_P(Rows, SniffTest, ::testing::ValuesIn(kSniffCases), test::CaseName{});

struct ChoiceCase {
    const char* name;
    const char* chosen;
    PackageLayout importLayout;
    const char* importFile;
    std::optional<PackageLayout> assemblyLayout;
};

const ChoiceCase kChoiceCases[] = {
    {"qvm", "maps/moscow.qvm", PackageLayout::Internal, "maps/moscow.qvm", PackageLayout::Internal},
    {"qvm_any_case", "maps/MOSCOW.QvM", PackageLayout::Internal, "maps/MOSCOW.QvM", PackageLayout::Internal},
    {"qvo_read_as_named", "moscow.QVO", PackageLayout::External, "moscow.QVO", PackageLayout::External},
    {"other_extension_means_its_qvo", "moscow.map", PackageLayout::External, "moscow.qvo", std::nullopt},
    {"no_extension", "moscow", PackageLayout::External, "moscow.qvo", std::nullopt},
    {"qvm_not_at_end", "moscow.qvm.bak", PackageLayout::External, "moscow.qvm.qvo", std::nullopt},
};

class PackageChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PackageChoiceTest, PicksLayoutAndFile)
{
    const auto& c = GetParam();
    const PackageFileChoice choice = ChoosePackageFile(c.chosen);
    EXPECT_EQ(choice.layout, c.importLayout);
    EXPECT_EQ(choice.file, fs::path(c.importFile));
    EXPECT_EQ(LayoutByExtension(c.chosen), c.assemblyLayout);
}

INSTANTIATE_TEST_SUITE_P(Rows, PackageChoiceTest, ::testing::ValuesIn(kChoiceCases), test::CaseName{});

// ---- writing: exact layout of both files ----

struct TileSpec {
    std::int32_t x, y, level;
    std::size_t size;
};

struct LayoutCase {
    const char* name;
    std::vector<TileSpec> tiles;
    std::uint64_t dataBlockStart;
    std::vector<std::uint32_t> offsets;
};

// dataBlockStart is 9 + 21 per tile (one tile: 30, two: 51, three: 72). Each offset is the sum of
// the sizes before it: sizes 3, 0, 4 give offsets 0, 3, 3, so an empty tile shares its offset with
// the next one.
const LayoutCase kLayoutCases[] = {
    {"no_tiles_header_only", {}, 9, {}},
    {"one_tile", {{100, 200, 10, 5}}, 30, {0}},
    {"two_tiles_1000_and_2000", {{1, 2, 3, 1000}, {4, 5, 18, 2000}}, 51, {0, 1000}},
    {"empty_tile_data_between", {{0, 0, 1, 3}, {1, 1, 2, 0}, {2, 2, 3, 4}}, 72, {0, 3, 3}},
};

class PackageLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PackageLayoutTest, WritesBothLayoutsByteForByte)
{
    const auto& c = GetParam();
    test::TempDir dir;
    std::string qvm = HeaderBytes(static_cast<std::uint32_t>(c.tiles.size()));
    std::string qvo = qvm;
    std::string block;
    {
        // The output is named out.jpg, yet the files checked are out.qvm and out.qvo, so the
        // writer replaces the given extension. The inner scope destroys the writer before the
        // files are read.
        MapPackageWriter writer(dir / "out.jpg", {55.5, 37.25, 5}, static_cast<std::uint32_t>(c.tiles.size()));
        for (std::size_t i = 0; i < c.tiles.size(); ++i) {
            const TileSpec& t = c.tiles[i];
            const Bytes data = TileData(t.size, static_cast<std::uint8_t>(i + 1));
            writer.AddTile(t.x, t.y, t.level, data);
            qvm += Record(t.x, t.y, t.level, static_cast<std::uint32_t>(t.size)) + AsString(data);
            // The .qvm expectation interleaves each record with its data. The .qvo gets only index
            // entries here; its data block is appended after the loop.
            qvo += Entry(t.x, t.y, t.level, static_cast<std::uint32_t>(t.size), c.offsets[i]);
            block += AsString(data);
        }
        writer.Finish();
    }
    qvo += block;
    // Everything before the concatenated tile data is the header and index, so this checks the
    // case's dataBlockStart against 9 + 21 per tile.
    EXPECT_EQ(qvo.size() - block.size(), c.dataBlockStart);
    EXPECT_EQ(test::ReadFile(dir / "out.qvm"), qvm);
    EXPECT_EQ(test::ReadFile(dir / "out.qvo"), qvo);
    // The scratch .qvp file used while writing is gone after Finish.
    EXPECT_FALSE(fs::exists(dir / "out.qvp"));
    // InternalMapSize and ExternalMapSize predict sizes from the tile count and total data bytes,
    // and must agree with the files actually written.
    EXPECT_EQ(fs::file_size(dir / "out.qvm"), InternalMapSize(c.tiles.size(), block.size()));
    EXPECT_EQ(fs::file_size(dir / "out.qvo"), ExternalMapSize(c.tiles.size(), block.size()));
}

INSTANTIATE_TEST_SUITE_P(Rows, PackageLayoutTest, ::testing::ValuesIn(kLayoutCases), test::CaseName{});

// ---- writing and reading back, both layouts ----

TEST(PackageRoundTrip, BothLayoutsReadBackTheSameTilesOneAtATime)
{
    test::TempDir dir;
    // Level 3 numbers tiles 0 to 3 and level 4 numbers them 0 to 7 (see the grid errors below), so
    // level 18 runs 0 to 131071 and x = 131071 is its last column. A 0-byte tile sits between the
    // other two.
    const std::vector<TileSpec> tiles = {{100, 200, 10, 300}, {0, 0, 1, 0}, {131071, 87000, 18, 70000}};
    std::vector<Bytes> data;
    {
        MapPackageWriter writer(dir / "pkg", {-33.5, -70.75, 12}, static_cast<std::uint32_t>(tiles.size()));
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            data.push_back(TileData(tiles[i].size, static_cast<std::uint8_t>(40 * i)));
            // The third tile goes through AddTileFromFile, so both ways of adding a tile are read
            // back.
            if (i == 2) {
                test::WriteFile(dir / "tmptiles" / "000002", AsString(data.back()));
                writer.AddTileFromFile(tiles[i].x, tiles[i].y, tiles[i].level, dir / "tmptiles" / "000002");
            } else {
                writer.AddTile(tiles[i].x, tiles[i].y, tiles[i].level, data.back());
            }
        }
        // A scratch file exists while tiles are being added; Finish removes it.
        EXPECT_TRUE(fs::exists(writer.ScratchFile()));
        writer.Finish();
    }
    for (const char* chosen : {"pkg.QVM", "pkg"}) {
        SCOPED_TRACE(chosen);
        // The rename happens only on the first pass, before opening, and checks that OpenChosen
        // takes .QVM as the internal layout regardless of case.
        if (std::string_view(chosen) == "pkg.QVM") fs::rename(dir / "pkg.qvm", dir / "pkg.QVM");
        const MapPackageReader reader = MapPackageReader::OpenChosen(dir / chosen);
        const bool external = reader.Layout() == PackageLayout::External;
        EXPECT_EQ(external, std::string_view(chosen) == "pkg");
        EXPECT_EQ(reader.Header(), MakePackageHeader({-33.5, -70.75, 12}, 3));
        ASSERT_EQ(reader.Tiles().size(), tiles.size());
        std::uint32_t offset = 0;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const PackageTile& t = reader.Tiles()[i];
            EXPECT_EQ(t.x, tiles[i].x);
            EXPECT_EQ(t.y, tiles[i].y);
            EXPECT_EQ(t.level, tiles[i].level);
            EXPECT_EQ(t.kind, kPackageTileKind);
            EXPECT_EQ(t.size, tiles[i].size);
            // External entries carry the running sum of earlier sizes; internal records carry no
            // offset and read back 0.
            EXPECT_EQ(t.offset, external ? offset : 0u);
            EXPECT_EQ(reader.ReadTileData(i), data[i]);
            offset += t.size;
        }
        // The external data block begins after the header and three 21-byte entries: 9 + 63 = 72.
        // The internal layout reports 0.
        EXPECT_EQ(reader.DataBlockStart(), external ? 9u + 21u * 3u : 0u);
    }
}

// ---- writing failures: an earlier package stays, nothing of this one remains ----

/// Passes bytes to the real file until `limit` have gone through, then
/// fails as a full disk would.
class FailAfterSink final : public ByteSink {
public:
    // file receives the bytes, shownName is the name used in the error, and limit is how many
    // bytes may pass in total across all writes.
    FailAfterSink(const fs::path& file, const fs::path& shownName, std::uint64_t limit)
        : m_file(file, shownName), m_shownName(shownName), m_left(limit)
    {}
    void Write(std::span<const std::uint8_t> bytes) override
    {
        // Writes whatever part of this chunk still fits, so a limit inside a chunk leaves a
        // partial write on disk before the throw.
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), m_left));
        m_file.Write(bytes.first(n));
        m_left -= n;
        // The message names the shown file, in the form the cases in kWriteFailureCases expect.
        if (n < bytes.size())
            throw Error("Cannot write file \"" + m_shownName.string() + "\": No space left on device");
    }
    void Close() override { m_file.Close(); }

private:
    FileSink m_file;
    fs::path m_shownName;
    std::uint64_t m_left;
};

/// Names in a folder, sorted.
std::vector<std::string> FilesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// The package a rebuild replaces: pkg.qvm and pkg.qvo of one tile.
void WriteEarlierPackage(const fs::path& dir)
{
    MapPackageWriter writer(dir / "pkg", {10, 20, 3}, 1);
    writer.AddTile(0, 0, 1, TileData(50, 9));
    writer.Finish();
}

// After any failed build, the folder must hold exactly these two names: no scratch file and no
// leftover of the new package.
const std::vector<std::string> kOnlyThePackage = {"pkg.qvm", "pkg.qvo"};

struct WriteFailureCase {
    const char* name;
    const char* failingExtension; // whose sink fails, or "" for none
    std::uint64_t failAfter;
    std::uint32_t declared;
    std::vector<std::array<std::int32_t, 3>> tiles; // x, y, level; each of 100 bytes
    bool cancelWhileCopying;
    const char* expected; // "@" is the folder; "(cancelled)" for Cancelled
};

// All three tiles share one position. The disk-full cases reach the data block with all three, so
// repeated positions are accepted.
const std::vector<std::array<std::int32_t, 3>> kThreeTiles = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}};

// Limits count bytes through one sink. 40 falls inside the second .qvo index entry (the first ends
// at 9 + 21 = 30). 9 + 63 + 150 is the full index plus half of the 300-byte data block. 9 + 117 +
// 50 is the header, the first 17-byte record with its 100 bytes, and 50 bytes into the second
// tile. Grid ranges double per level; level 0 shows "?" as its upper bound.
const WriteFailureCase kWriteFailureCases[] = {
    {"disk_full_in_the_qvo_index", ".qvo", 40, 3, kThreeTiles, false,
     "Cannot write file \"@/pkg.qvo\": No space left on device"},
    {"disk_full_while_copying_the_data_block", ".qvo", 9 + 63 + 150, 3, kThreeTiles, false,
     "Cannot write file \"@/pkg.qvo\": No space left on device"},
    {"disk_full_in_qvm_tile_data", ".qvm", 9 + 117 + 50, 3, kThreeTiles, false,
     "Cannot write file \"@/pkg.qvm\": No space left on device"},
    {"disk_full_in_the_scratch_file", ".qvp", 150, 3, kThreeTiles, false,
     "Cannot write file \"@/pkg.qvp\": No space left on device"},
    {"more_tiles_than_declared", "", 0, 2, kThreeTiles, false,
     "Cannot write \"@/pkg.qvm\": the package was declared with 2 tiles, and one more was given."},
    {"fewer_tiles_than_declared",
     "",
     0,
     3,
     {{1, 2, 3}, {1, 2, 3}},
     false,
     "Cannot finish \"@/pkg.qvm\": the package was declared with 3 tiles, but only 2 were given."},
    {"tile_west_of_the_grid",
     "",
     0,
     2,
     {{1, 2, 3}, {-1, 0, 3}},
     false,
     "Cannot write tile 2 to \"@/pkg.qvm\": tile (-1, 0) lies outside the grid of level 3, whose tiles are "
     "numbered 0 to 3 in each direction."},
    {"tile_far_east_at_a_low_level",
     "",
     0,
     1,
     {{100000, 1, 4}},
     false,
     "Cannot write tile 1 to \"@/pkg.qvm\": tile (100000, 1) lies outside the grid of level 4, whose tiles are "
     "numbered 0 to 7 in each direction."},
    {"tile_at_level_0",
     "",
     0,
     1,
     {{0, 0, 0}},
     false,
     "Cannot write tile 1 to \"@/pkg.qvm\": tile (0, 0) lies outside the grid of level 0, whose tiles are "
     "numbered 0 to ? in each direction."},
    {"cancel_while_copying_the_data_block", "", 0, 3, kThreeTiles, true, "(cancelled)"},
};

class WriteFailureTest : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(WriteFailureTest, LeavesTheEarlierPackageAndNothingOfTheNewOne)
{
    const auto& c = GetParam();
    test::TempDir dir;
    WriteEarlierPackage(dir.Path());
    const std::string qvmBefore = test::ReadFile(dir / "pkg.qvm");
    const std::string qvoBefore = test::ReadFile(dir / "pkg.qvo");
    const std::string failing = c.failingExtension;
    // The factory gets the path to write and the name to report. Only the sink whose reported
    // extension matches the case fails. With "", no .qvm, .qvo or .qvp name matches, so every sink
    // is a plain FileSink.
    SinkFactory open = [&](const fs::path& file, const fs::path& shown) -> std::unique_ptr<ByteSink> {
        if (shown.extension() == failing) return std::make_unique<FailAfterSink>(file, shown, c.failAfter);
        return std::make_unique<FileSink>(file, shown);
    };
    std::string error = "(no error)";
    try {
        // The writer lives inside the try, so its destructor has run, and must have cleaned up,
        // before the folder is checked.
        MapPackageWriter writer(dir / "pkg.qvm", {55.5, 37.25, 5}, c.declared, open);
        // The cancel check answers yes from the start; the expected result is Cancelled rather
        // than an Error.
        if (c.cancelWhileCopying) writer.SetCancelCheck([] { return true; });
        for (const auto& t : c.tiles) writer.AddTile(t[0], t[1], t[2], TileData(100, 0));
        writer.Finish();
    } catch (const Error& e) {
        error = e.what();
    } catch (const Cancelled&) {
        error = "(cancelled)";
    }
    EXPECT_EQ(error, InDir(c.expected, dir.Path()));
    EXPECT_EQ(FilesIn(dir.Path()), kOnlyThePackage);
    EXPECT_TRUE(test::ReadFile(dir / "pkg.qvm") == qvmBefore);
    EXPECT_TRUE(test::ReadFile(dir / "pkg.qvo") == qvoBefore);
}

INSTANTIATE_TEST_SUITE_P(Rows, WriteFailureTest, ::testing::ValuesIn(kWriteFailureCases), test::CaseName{});

/// Cancel pressed while the external map's last bytes go to disk: the
/// package is complete, but has not replaced the earlier one yet.
class CancelOnCloseSink final : public ByteSink {
public:
    // cancel is held by reference, so setting it in Close is seen by the writer's cancel check in
    // the test below.
    CancelOnCloseSink(const fs::path& file, const fs::path& shownName, bool& cancel)
        : m_file(file, shownName), m_cancel(cancel)
    {}
    void Write(std::span<const std::uint8_t> bytes) override { m_file.Write(bytes); }
    void Close() override
    {
        m_file.Close();
        // The flag rises only after the .qvo has been completely written and closed. The cancel
        // therefore falls between finishing the new package and its replacing the earlier one.
        m_cancel = true;
    }

private:
    FileSink m_file;
    bool& m_cancel;
};

TEST(WriteFailure, ACancelDuringTheLastStepLeavesTheEarlierPackage)
{
    test::TempDir dir;
    WriteEarlierPackage(dir.Path());
    const std::string qvmBefore = test::ReadFile(dir / "pkg.qvm");
    const std::string qvoBefore = test::ReadFile(dir / "pkg.qvo");
    bool cancel = false;
    SinkFactory open = [&](const fs::path& file, const fs::path& shown) -> std::unique_ptr<ByteSink> {
        if (shown.extension() == ".qvo") return std::make_unique<CancelOnCloseSink>(file, shown, cancel);
        return std::make_unique<FileSink>(file, shown);
    };
    const auto build = [&] {
        MapPackageWriter writer(dir / "pkg.qvm", {55.5, 37.25, 5}, 3, open);
        // The check reads the shared flag, which stays false until the .qvo sink closes.
        writer.SetCancelCheck([&cancel] { return cancel; });
        for (const auto& t : kThreeTiles) writer.AddTile(t[0], t[1], t[2], TileData(100, 0));
        writer.Finish();
    };
    // Cancelled escapes build, and the next check confirms the sink was actually closed, so the
    // cancel came at the last step.
    EXPECT_THROW(build(), Cancelled);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(FilesIn(dir.Path()), kOnlyThePackage);
    EXPECT_TRUE(test::ReadFile(dir / "pkg.qvm") == qvmBefore);
    EXPECT_TRUE(test::ReadFile(dir / "pkg.qvo") == qvoBefore);
}

TEST(WriteFailure, AnExternalMapThatCannotGoInPutsTheEarlierInternalMapBack)
{
    test::TempDir dir;
    WriteEarlierPackage(dir.Path());
    const std::string qvmBefore = test::ReadFile(dir / "pkg.qvm");
    fs::remove(dir / "pkg.qvo");
    // A non-empty folder at the .qvo name makes the external map impossible to put in place. The
    // earlier .qvm must come back and the folder's content must stay.
    fs::create_directory(dir / "pkg.qvo"); // somebody's folder in the way
    test::WriteFile(dir / "pkg.qvo" / "notes", "kept");
    const std::string error = ErrorText([&] {
        // {} gives a default header. One tile is declared and one added, so only putting the files
        // in place can fail.
        MapPackageWriter writer(dir / "pkg", {}, 1);
        writer.AddTile(0, 0, 1, TileData(10, 1));
        writer.Finish();
    });
    // The message carries the operating system's reason, naming the final .qvo path.
    EXPECT_EQ(error, InDir("Cannot write file \"@/pkg.qvo\": Is a directory", dir.Path()));
    EXPECT_TRUE(test::ReadFile(dir / "pkg.qvm") == qvmBefore);
    EXPECT_EQ(test::ReadFile(dir / "pkg.qvo" / "notes"), "kept");
    EXPECT_EQ(FilesIn(dir.Path()), kOnlyThePackage);
}

TEST(WriteFailure, WriterThatFailedRefusesFurtherTiles)
{
    test::TempDir dir;
    // Declares one tile; the second AddTile exceeds the count and throws Error.
    MapPackageWriter writer(dir / "pkg", {}, 1);
    writer.AddTile(0, 0, 1, TileData(1, 0));
    EXPECT_THROW(writer.AddTile(0, 0, 1, TileData(1, 0)), Error);
    // The failed writer has already removed its scratch and partial files while still alive.
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{});
    // Finish on a writer that has failed is refused as std::logic_error, not reported as an Error.
    EXPECT_THROW(writer.Finish(), std::logic_error);
}

TEST(WriteFailure, CallerFailureBetweenTilesLeavesNothing)
{
    test::TempDir dir;
    try {
        MapPackageWriter writer(dir / "pkg", {}, 2);
        writer.AddTile(0, 0, 1, TileData(10, 0));
        EXPECT_TRUE(fs::exists(writer.ScratchFile()));
        // The writer is destroyed during unwinding without Finish, which must remove the scratch
        // file and any output.
        throw Cancelled();
    } catch (const Cancelled&) {}
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{});
}

TEST(WriteFailure, MissingOrOversizedTileFileFailsThePackage)
{
    test::TempDir dir;
    const std::string missing = ErrorText([&] {
        MapPackageWriter writer(dir / "pkg", {}, 1);
        writer.AddTileFromFile(0, 0, 1, dir / "tmptiles" / "000000");
    });
    EXPECT_EQ(missing, InDir("Cannot open file \"@/tmptiles/000000\": No such file or directory", dir.Path()));

    // A sparse file: refused by its length, never read into memory.
    test::WriteFile(dir / "big", "");
    // resize_file extends the empty file to one byte over kMaxTileDataSize without writing data.
    // The expected message shows 67108865 against 67108864.
    fs::resize_file(dir / "big", std::uint64_t{kMaxTileDataSize} + 1);
    const std::string big = ErrorText([&] {
        MapPackageWriter writer(dir / "pkg", {}, 1);
        writer.AddTileFromFile(0, 0, 1, dir / "big");
    });
    EXPECT_EQ(big, InDir("Cannot write tile 1 to \"@/pkg.qvm\": its image data of 67108865 bytes exceed the "
                         "limit of 67108864 bytes (64 MiB) per tile.",
                         dir.Path()));
    // Only the test's own file remains; neither failed writer left a package or scratch file.
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"big"});
}

TEST(WriteFailure, UncreatableOutputNamesTheFile)
{
    test::TempDir dir;
    // With zero tiles declared, the constructor alone tries to create the file and fails on the
    // missing folder. The reported name has already gained the .qvm extension.
    const std::string error = ErrorText([&] { MapPackageWriter writer(dir / "missing" / "pkg", {}, 0); });
    EXPECT_EQ(error, InDir("Cannot create file \"@/missing/pkg.qvm\": No such file or directory", dir.Path()));
}

// ---- outputs that name no file ----

struct OutputNameCase {
    const char* name;
    const char* output; // below the test folder; "" is the folder itself
};

const OutputNameCase kOutputNameCases[] = {
    {"dot", "."},
    {"dot_dot", ".."},
    {"trailing_separator", "sub/"},
    {"existing_folder", "sub"},
};

class OutputNameTest : public ::testing::TestWithParam<OutputNameCase> {};

TEST_P(OutputNameTest, IsRefusedBeforeAnythingIsWritten)
{
    test::TempDir dir;
    fs::create_directories(dir / "sub");
    // Joining strings keeps ".", ".." or the trailing separator exactly as given.
    const fs::path output = dir.Path().string() + "/" + GetParam().output;
    EXPECT_EQ(ErrorText([&] { MapPackageWriter writer(output, {}, 0); }),
              "Cannot write a package to \"" + output.string() +
                  "\": that names no file (an empty name or a folder). Give a file name such as map.qvm.");
    // The refusal comes before anything is created, in the test folder and inside sub.
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"sub"});
    EXPECT_EQ(FilesIn(dir / "sub"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Rows, OutputNameTest, ::testing::ValuesIn(kOutputNameCases), test::CaseName{});

TEST(OutputName, EmptyNameIsRefused)
{
    EXPECT_THROW(CheckPackageOutputName(""), Error);
}

// ---- files planted by someone else ----

TEST(PlantedLinks, LinksAtThePackageNamesAreReplacedNeverFollowed)
{
    test::TempDir dir;
    // Each victim holds known content, and links with the package names point at them.
    for (const char* victim : {"victim.qvm", "victim.qvo", "victim.qvp"}) test::WriteFile(dir / victim, "precious");
    fs::create_symlink(dir / "victim.qvm", dir / "pkg.qvm");
    fs::create_symlink(dir / "victim.qvo", dir / "pkg.qvo");
    fs::create_symlink(dir / "victim.qvp", dir / "pkg.qvp");
    {
        MapPackageWriter writer(dir / "pkg", {}, 1);
        writer.AddTile(0, 0, 1, TileData(10, 1));
        writer.Finish();
    }
    for (const char* victim : {"victim.qvm", "victim.qvo", "victim.qvp"})
        EXPECT_EQ(test::ReadFile(dir / victim), "precious") << victim;
    EXPECT_FALSE(fs::is_symlink(dir / "pkg.qvm"));
    EXPECT_FALSE(fs::is_symlink(dir / "pkg.qvo"));
    // pkg.qvm is a new regular file of 9 + 17 + 10 bytes: the header, one record and the 10-byte
    // tile.
    EXPECT_EQ(fs::file_size(dir / "pkg.qvm"), 9u + 17u + 10u);
    // The link at pkg.qvp is neither written through nor removed: victim.qvp keeps its content and
    // the link keeps its target.
    EXPECT_EQ(fs::read_symlink(dir / "pkg.qvp"), dir / "victim.qvp"); // not ours: left alone
}

struct TileFileCase {
    const char* name;
    const char* expected; // "@" is the folder
};

const TileFileCase kTileFileCases[] = {
    {"link_to_another_file", "Cannot read file \"@/tile\": not a regular file"},
    {"named_pipe", "Cannot read file \"@/tile\": not a regular file"},
    {"folder", "Cannot read file \"@/tile\": not a regular file"},
};

class TileFileTest : public ::testing::TestWithParam<TileFileCase> {};

TEST_P(TileFileTest, OnlyARegularFileIsPacked)
{
    const std::string_view kind = GetParam().name;
    test::TempDir dir;
    test::WriteFile(dir / "hostname", "secret");
    // Three kinds of non-regular file at tile: a symlink to a regular file, a named pipe and a
    // folder. Each is refused with the same message.
    if (kind == "link_to_another_file") fs::create_symlink(dir / "hostname", dir / "tile");
    if (kind == "named_pipe") {
        // Opening a named pipe for reading blocks until a writer appears, so the refusal has to
        // come from the file's type or the test would hang.
        ASSERT_EQ(::mkfifo((dir / "tile").c_str(), 0600), 0);
    }
    if (kind == "folder") fs::create_directory(dir / "tile");
    const std::string error = ErrorText([&] {
        MapPackageWriter writer(dir / "pkg", {}, 1);
        writer.AddTileFromFile(0, 0, 1, dir / "tile");
        writer.Finish();
    });
    EXPECT_EQ(error, InDir(GetParam().expected, dir.Path()));
    // No package is written when a tile file is refused.
    EXPECT_FALSE(fs::exists(dir / "pkg.qvm"));
}

INSTANTIATE_TEST_SUITE_P(Rows, TileFileTest, ::testing::ValuesIn(kTileFileCases), test::CaseName{});

// ---- the 2 GiB limit ----

struct SizeCase {
    const char* name;
    std::uint64_t tiles;
    std::uint64_t dataBytes;
    bool fits;
};

// The external map (9 + 21 N + data) must stay below 2^31 bytes.
const SizeCase kSizeCases[] = {
    {"empty", 0, 0, true},
    {"one_byte_below_2GiB", 1, 2147483648u - 30 - 1, true},
    {"reaches_2GiB", 1, 2147483648u - 30, false},
    {"largest_index_alone", 102261125, 0, true},
    {"index_alone_too_large", 102261126, 0, false},
    {"data_beyond_32_bits", 1, std::uint64_t{1} << 32, false},
    {"saturates_not_wraps", std::numeric_limits<std::uint64_t>::max(), 1, false},
};

class PlannedSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PlannedSizeTest, RefusesPackagesReaching2GiB)
{
    const auto& c = GetParam();
    // With one tile the index ends at 30, so 2^31 - 30 - 1 data bytes end just below 2^31, while
    // 2^31 - 30 reach it. 102261125 entries end at 9 + 2147483625 = 2147483634; one more entry
    // ends at 2147483655. The largest count must saturate rather than wrap to a small size.
    if (c.fits) {
        EXPECT_NO_THROW(CheckPlannedSize(c.tiles, c.dataBytes));
    } else {
        EXPECT_THROW(CheckPlannedSize(c.tiles, c.dataBytes), Error);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PlannedSizeTest, ::testing::ValuesIn(kSizeCases), test::CaseName{});

TEST(PackageSizeLimit, WriterStopsAtTheTileThatWouldReach2GiB)
{
    test::TempDir dir;
    // Refused in the constructor from the declared count alone: 9 + 21 * 102261126 = 2147483655.
    // No file is created.
    EXPECT_EQ(ErrorText([&] { MapPackageWriter writer(dir / "huge", {}, 102261126); }),
              "The map package is too large: 102261126 tiles need an external map of 2147483655 bytes or more, "
              "but a package must stay below 2 GiB (2147483648 bytes). Use fewer levels or a smaller map.");
    EXPECT_FALSE(fs::exists(dir / "huge.qvm"));

    // 102 000 000 declared tiles leave 5 483 639 bytes below the limit.
    const std::string error = ErrorText([&] {
        // 9 + 21 * 102000000 = 2142000009, which leaves 2147483648 - 2142000009 = 5483639 bytes. A
        // first tile of exactly that size makes the map reach 2^31, so it is refused on AddTile.
        MapPackageWriter writer(dir / "pkg", {}, 102000000);
        writer.AddTile(0, 0, 1, Bytes(5483639));
    });
    EXPECT_EQ(error,
              "The map package is too large: 102000000 tiles need an external map of 2147483648 bytes or "
              "more, but a package must stay below 2 GiB (2147483648 bytes). Use fewer levels or a smaller map.");
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{});
}

// ---- reading malformed packages ----

struct MalformedCase {
    const char* name;
    PackageLayout layout;
    std::optional<std::string> bytes; // nullopt: no such file
    const char* expected;             // "@" is the file
};

// A header plus 10 record bytes is 19, while the record would end at 26. One record with 3 data
// bytes makes 29, so the second record would end at 29 + 17 = 46. External entries end at 30, 51
// and 72. Offset 5 plus 4 bytes passes a 6-byte block, and 4294967295 plus 2 exceeds 32 bits yet
// is still refused. The 64 MiB limit is reported even where the data would also run past the file.
const MalformedCase kMalformedCases[] = {
    {"missing_file", PackageLayout::External, std::nullopt, "Cannot open file \"@\": No such file or directory"},
    {"header_truncated", PackageLayout::Internal, std::string("\x37\x1E\x25\x0F\x05", 5),
     "Malformed map package \"@\": the 9-byte header is cut short (the file has 5 bytes)."},
    {"internal_record_truncated", PackageLayout::Internal, HeaderBytes(1) + Record(1, 2, 3, 0).substr(0, 10),
     "Malformed map package \"@\": tile record 1 of 1 runs past the end of the file (it would end at byte 26, "
     "the file has 19 bytes)."},
    {"internal_count_past_end", PackageLayout::Internal, HeaderBytes(2) + Record(1, 2, 3, 3) + "abc",
     "Malformed map package \"@\": tile record 2 of 2 runs past the end of the file (it would end at byte 46, "
     "the file has 29 bytes)."},
    {"internal_huge_count", PackageLayout::Internal, HeaderBytes(0xFFFFFFFFu),
     "Malformed map package \"@\": tile record 1 of 4294967295 runs past the end of the file (it would end at "
     "byte 26, the file has 9 bytes)."},
    {"internal_size_past_end", PackageLayout::Internal, HeaderBytes(1) + Record(1, 2, 3, 10) + "abcd",
     "Malformed map package \"@\": the 10 data bytes of tile record 1 run past the end of the file (they would "
     "end at byte 36, the file has 30 bytes)."},
    {"internal_size_over_64MiB", PackageLayout::Internal, HeaderBytes(1) + Record(1, 2, 3, 67108865) + "abcd",
     "Malformed map package \"@\": tile record 1 declares 67108865 data bytes, more than the 67108864 bytes "
     "(64 MiB) a tile may hold."},
    {"external_index_truncated", PackageLayout::External,
     HeaderBytes(3) + Entry(1, 2, 3, 0, 0) + Entry(1, 2, 3, 0, 0) + "abcdefghij",
     "Malformed map package \"@\": index entry 3 of 3 runs past the end of the file (it would end at byte 72, "
     "the file has 61 bytes)."},
    {"external_huge_count", PackageLayout::External, HeaderBytes(0xFFFFFFFFu) + "x",
     "Malformed map package \"@\": index entry 1 of 4294967295 runs past the end of the file (it would end at "
     "byte 30, the file has 10 bytes)."},
    {"external_offset_outside_block", PackageLayout::External, HeaderBytes(1) + Entry(1, 2, 3, 4, 5) + "abcdef",
     "Malformed map package \"@\": the data of index entry 1 (offset 5, 4 bytes) lie outside the data block of "
     "6 bytes."},
    {"external_size_past_end", PackageLayout::External,
     HeaderBytes(2) + Entry(1, 2, 3, 3, 0) + Entry(1, 2, 3, 10, 3) + "abcde",
     "Malformed map package \"@\": the data of index entry 2 (offset 3, 10 bytes) lie outside the data block of "
     "5 bytes."},
    {"external_offset_wraps_32_bits", PackageLayout::External, HeaderBytes(1) + Entry(1, 2, 3, 2, 0xFFFFFFFFu) + "ab",
     "Malformed map package \"@\": the data of index entry 1 (offset 4294967295, 2 bytes) lie outside the data "
     "block of 2 bytes."},
    {"external_size_over_64MiB", PackageLayout::External, HeaderBytes(1) + Entry(1, 2, 3, 0xFFFFFFFFu, 0),
     "Malformed map package \"@\": index entry 1 declares 4294967295 data bytes, more than the 67108864 bytes "
     "(64 MiB) a tile may hold."},
};

class MalformedPackageTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedPackageTest, StopsWithErrorNamingFileAndRecord)
{
    const auto& c = GetParam();
    test::TempDir dir;
    const fs::path file = dir / "bad.pkg";
    if (c.bytes) test::WriteFile(file, *c.bytes);
    // The reader's constructor validates the header and index, so a malformed file throws before
    // any tile is read. Here "@" stands for the file path itself.
    EXPECT_EQ(ErrorText([&] { MapPackageReader reader(file, c.layout); }), InDir(c.expected, file));
}

INSTANTIATE_TEST_SUITE_P(Rows, MalformedPackageTest, ::testing::ValuesIn(kMalformedCases), test::CaseName{});

// Reads moving forward are served from a window read ahead; jumps, reads
// larger than the window and tiles lying across its end must give the same
// bytes as reading each tile alone.
TEST(PackageRoundTrip, TilesReadInAnyOrderGiveTheirOwnBytes)
{
    test::TempDir dir;
    // Empty, tiny and large tiles are mixed so that reads fall inside, across and beyond the
    // read-ahead window.
    const std::vector<std::uint32_t> sizes = {0, 1, 17, 100000, 262143, 262144, 300000, 5, 200000, 70000, 3, 0, 9};
    std::vector<Bytes> data;
    {
        MapPackageWriter writer(dir / "pkg", {}, static_cast<std::uint32_t>(sizes.size()));
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            data.push_back(TileData(sizes[i], static_cast<std::uint8_t>(13 * i + 1)));
            writer.AddTile(static_cast<std::int32_t>(i), 0, 10, data.back());
        }
        writer.Finish();
    }
    const std::size_t n = sizes.size();
    std::vector<std::size_t> forward(n), backward(n), hopping;
    // The comma operator fills both orders in one loop.
    for (std::size_t i = 0; i < n; ++i) forward[i] = i, backward[i] = n - 1 - i;
    for (std::size_t i = 0; i < n; i += 2) hopping.push_back(i);
    for (std::size_t i = 1; i < n; i += 2) hopping.push_back(i);
    for (const auto layout : {PackageLayout::Internal, PackageLayout::External})
        for (const auto* order : {&forward, &backward, &hopping, &forward}) {
            const MapPackageReader reader(dir / (layout == PackageLayout::Internal ? "pkg.qvm" : "pkg.qvo"), layout);
            Bytes out;
            for (const std::size_t i : *order) {
                // This overload refills one buffer across tiles, so bytes left over from a longer
                // earlier tile would fail the comparison.
                reader.ReadTileData(i, out);
                EXPECT_EQ(out, data[i]) << "tile " << i;
                // ReadTileHead gives at most the first 3 bytes: fewer for the 0- and 1-byte tiles.
                EXPECT_EQ(reader.ReadTileHead(i, 3),
                          Bytes(data[i].begin(), data[i].begin() + std::min<std::size_t>(3, data[i].size())));
            }
        }
}

TEST(MalformedPackage, FileCutAfterOpeningFailsTheTileRead)
{
    test::TempDir dir;
    // 9 + 17 + 4 = 30 bytes, which pass the reader's checks at opening.
    test::WriteFile(dir / "p.qvm", HeaderBytes(1) + Record(1, 2, 3, 4) + "abcd");
    const MapPackageReader reader(dir / "p.qvm", PackageLayout::Internal);
    // Cutting to 28 after opening keeps the record but drops two data bytes, so only the later
    // read can notice.
    fs::resize_file(dir / "p.qvm", 28);
    EXPECT_EQ(ErrorText([&] { reader.ReadTileData(0); }),
              InDir("Cannot read file \"@/p.qvm\": unexpected end of file", dir.Path()));
}

} // namespace
} // namespace orvane::conversion
