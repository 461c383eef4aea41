/*
 * Tests how the running program finds its own file and folder and decides whether it is portable.
 * ProgramFileFromExeLink turns a link target, which may end in " (deleted)", into a path.
 * IsPortableProgram looks for an entry named "portable" in a folder.
 */
#include "util/RunningProgram.hpp"

#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

TEST(RunningProgram, IsThisTestProgram)
{
    const fs::path file = RunningProgramFile();
    ASSERT_FALSE(file.empty());
    // This expects the test binary to be named util_tests, so renaming the test target breaks the
    // check.
    EXPECT_EQ(file.filename(), "util_tests");
    EXPECT_EQ(RunningProgramFolder(), file.parent_path());
    EXPECT_FALSE(IsPortableProgram(RunningProgramFolder()));
}

TEST(RunningProgram, ReplacedFileKeepsItsPath)
{
    const struct {
        std::string_view target;
        fs::path file;
    } rows[] = {
        {"/usr/bin/orvane-studio", "/usr/bin/orvane-studio"},
        {"/usr/bin/orvane-studio (deleted)", "/usr/bin/orvane-studio"},
        {"/opt/my (deleted) maps/orvane", "/opt/my (deleted) maps/orvane"},
        {"", ""},
    };
    // Only a trailing " (deleted)" is removed; the same words in the middle of a path stay, and an
    // empty target gives an empty path.
    for (const auto& row : rows) EXPECT_EQ(ProgramFileFromExeLink(row.target), row.file) << row.target;
}

TEST(RunningProgram, PortableWhenTheMarkerIsBesideIt)
{
    test::TempDir dir;
    EXPECT_FALSE(IsPortableProgram(dir.Path()));
    // An empty folder path is never portable.
    EXPECT_FALSE(IsPortableProgram({}));
    // Any kind of file marks it, even a link that leads nowhere.
    ASSERT_EQ(::symlink("nowhere", (dir / "portable").c_str()), 0);
    EXPECT_TRUE(IsPortableProgram(dir.Path()));
    fs::remove(dir / "portable");
    test::WriteFile(dir / "portable", "");
    EXPECT_TRUE(IsPortableProgram(dir.Path()));
}

} // namespace
} // namespace orvane
