// The bash completion of orvane, run in bash against the built program: the
// words it offers come from the commands' option tables.

#include "cli/CliRunner.hpp"
#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace orvane::cli {
namespace {

using test::RunShell;
using test::ShellQuote;
using test::TempDir;

// The words typed after the program name, where the last is the one being completed, and the
// sorted words the completion must offer.
struct CompletionCase {
    const char* name;
    std::vector<std::string> words; // after the program; the last is the one completed
    std::vector<std::string> offered;
};

// File candidates depend on position. After convert come source maps, then the output package.
// assemble inputs match package names in any letter case (b.QVO). Folders are always offered and
// notes.txt never is. A ranged option such as --layer lists its values, while an open number
// offers nothing.
const CompletionCase kCompletionCases[] = {
    {"Commands", {"co"}, {"compile", "convert"}},
    {"Actions", {"plan", ""}, {"add", "list"}},
    {"Options", {"convert", "--q"}, {"--quality", "--quiet"}},
    {"ActionOptions", {"plan", "add", "--l"}, {"--left", "--level"}},
    {"SmallRangeValues", {"import", "--layer", ""}, {"1", "2"}},
    {"NumberWithoutValues", {"convert", "--quality", ""}, {}},
    {"FoldersForAFolderOption", {"compile", "--cache", ""}, {"maps"}},
    {"SourceMaps", {"convert", ""}, {"maps", "sheet.map", "sheet.tif"}},
    {"OutputPackageAfterTheSource", {"convert", "--levels", "3", "sheet.map", ""}, {"a.qvm", "maps"}},
    {"EveryInputOfAnAssembly", {"assemble", "all.qvm", "a.qvm", ""}, {"a.qvm", "b.QVO", "maps"}},
    {"PlanFiles", {"compile", "--offline", ""}, {"maps", "regions.mapp"}},
    {"NothingForANumberOperand", {"tile-url", ""}, {}},
};

class BashCompletionTest : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(BashCompletionTest, Offers)
{
    const CompletionCase& c = GetParam();
    TempDir dir;
    // notes.txt matches no filter, so a row that offers it would show a filter letting everything
    // through.
    for (const char* file : {"sheet.map", "sheet.tif", "a.qvm", "b.QVO", "regions.mapp", "notes.txt"})
        test::WriteFile(dir / file, "");
    std::filesystem::create_directories(dir / "maps");

    std::string words = ShellQuote(ORVANE_CLI);
    for (const std::string& w : c.words) words += " " + ShellQuote(w);
    // Sources the completion script and fills COMP_WORDS with the program plus the row's words.
    // COMP_CWORD is words.size() because the program takes index 0, so it points at the last word:
    // {"plan", ""} gives COMP_CWORD=2.
    const std::string script = "cd " + ShellQuote(dir.Path().string()) + " && . " +
                               ShellQuote(ORVANE_SOURCE_DIR "/data/bash-completion/orvane") + " && COMP_WORDS=(" +
                               words + ") && COMP_CWORD=" + std::to_string(c.words.size()) +
                               " && _orvane && printf '%s\\n' \"${COMPREPLY[@]}\"";
    const test::RunResult r = RunShell(dir, "bash -c " + ShellQuote(script));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> offered;
    std::istringstream lines(r.out);
    // Empty lines are dropped because printf prints one empty line when COMPREPLY is empty, and
    // that case must compare equal to {}.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) offered.push_back(line);
    // Sorting makes the comparison independent of the order the completion produced its words in.
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, c.offered);
}

INSTANTIATE_TEST_SUITE_P(Rows, BashCompletionTest, ::testing::ValuesIn(kCompletionCases), test::CaseName{});

} // namespace
} // namespace orvane::cli
