/*
 * Tests the file helpers WriteWholeFile, WriteNewFile and ReadRegularFile, each inside a fresh
 * TempDir. Slurp, Put and EntriesIn read, write and count files directly through the standard
 * library, so every check is made independently of the code under test. The write tests cover
 * replacing a file, handling planted links, and leaving no temporary beside the target. The read
 * tests walk a table of paths and size limits, with "@" standing for the temporary folder, and a
 * separate test covers a named pipe.
 */
#include "util/FileIo.hpp"
#include "util/Error.hpp"

#include "support/CaseName.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using orvane::Error;
using orvane::test::TempDir;

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads to the end of the stream; a file that cannot be opened gives an empty string, since
    // the iterator starts at end.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const fs::path& path, const std::string& text)
{
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the next line runs.
    std::ofstream(path, std::ios::binary) << text;
}

std::size_t EntriesIn(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(WriteWholeFile, ReplacesTheFileAndLeavesNothingBeside)
{
    TempDir dir;
    const fs::path file = dir / "tile.png";
    orvane::WriteWholeFile(file, std::string_view("first"));
    orvane::WriteWholeFile(file, std::string_view("second, longer"));
    EXPECT_EQ(Slurp(file), "second, longer");
    // Only tile.png may remain; a temporary left over from either write would raise the count
    // above one.
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(WriteWholeFile, PlantedLinkIsReplacedNotFollowed)
{
    TempDir dir;
    const fs::path victim = dir / "victim.txt";
    Put(victim, "precious");
    // tile.png starts as a link to victim, so writing through the link would overwrite "precious".
    fs::create_symlink(victim, dir / "tile.png");
    orvane::WriteWholeFile(dir / "tile.png", std::string_view("tile bytes"));
    EXPECT_EQ(Slurp(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(dir / "tile.png"));
    EXPECT_EQ(Slurp(dir / "tile.png"), "tile bytes");
}

TEST(WriteWholeFile, FailedRenameNamesTheFileAndLeavesNoTemporary)
{
    TempDir dir;
    // A folder in the way: the bytes are written, the rename fails.
    fs::create_directories(dir / "plan.mapp" / "inside");
    try {
        orvane::WriteWholeFile(dir / "plan.mapp", std::string_view("new"));
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find((dir / "plan.mapp").string()), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_directory(dir / "plan.mapp" / "inside"));
    // plan.mapp must be the only entry, which shows that the temporary written before the failed
    // rename was removed.
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(WriteNewFile, RefusesAnExistingFileOrLink)
{
    TempDir dir;
    const std::uint8_t bytes[] = {1, 2, 3};
    orvane::WriteNewFile(dir / "000001.jpg", bytes);
    EXPECT_EQ(Slurp(dir / "000001.jpg").size(), 3u);
    EXPECT_THROW(orvane::WriteNewFile(dir / "000001.jpg", bytes), Error);

    Put(dir / "victim", "precious");
    fs::create_symlink(dir / "victim", dir / "000002.jpg");
    // A link counts as existing even though its target is a regular file, and that target must
    // stay untouched.
    EXPECT_THROW(orvane::WriteNewFile(dir / "000002.jpg", bytes), Error);
    EXPECT_EQ(Slurp(dir / "victim"), "precious");
}

struct ReadCase {
    std::string name;
    std::string path; // "@" stands for the temporary folder
    std::uint64_t maxBytes;
    std::string expectedError; // empty: reads
};

// small.map holds ten bytes, so a limit of 10 still reads and a limit of 9 fails; the limit is
// inclusive.
const ReadCase kReadCases[] = {
    {"SmallFile", "@/small.map", 100, ""},
    {"FileAtTheLimit", "@/small.map", 10, ""},
    {"FileOverTheLimit", "@/small.map", 9, "larger than 9 bytes"},
    {"Folder", "@", 100, "not a regular file"},
    {"EndlessDevice", "/dev/zero", 100, "not a regular file"},
    {"Missing", "@/none.map", 100, "Cannot open file"},
};

class ReadRegularFileTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadRegularFileTest, ReadsOnlySmallRegularFiles)
{
    const ReadCase& c = GetParam();
    TempDir dir;
    Put(dir / "small.map", "0123456789");
    std::string path = c.path;
    // rfind at position 0 matches only a leading "@", so "@/small.map" becomes the folder path
    // followed by "/small.map".
    if (path.rfind("@", 0) == 0) path = dir.Path().string() + path.substr(1);
    if (c.expectedError.empty()) {
        EXPECT_EQ(orvane::ReadRegularFile(path, c.maxBytes), "0123456789");
        return;
    }
    try {
        orvane::ReadRegularFile(path, c.maxBytes);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(c.expectedError), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ReadRegularFileTest, ::testing::ValuesIn(kReadCases), orvane::test::CaseName{});

TEST(ReadRegularFile, FifoIsRefusedWithoutWaitingForAWriter)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // No writer ever opens the pipe, so a call that waited for one would hang the test; here it
    // must throw instead.
    EXPECT_THROW(orvane::ReadRegularFile(dir / "pipe", 100), Error);
}

} // namespace
