// The command line tried as a user would: Ctrl-C at the pause and in the
// final build, runs into one folder at once, a disk that fills up, outputs
// that are no file names, results that hold no tile, file names that are
// not UTF-8. Each row reproduces one fault as it was found, through the
// real program.

#include "cli/ChildProcess.hpp"
#include "cli/CliRunner.hpp"
#include "conversion/MapFixture.hpp"
#include "conversion/MapPackage.hpp"
#include "support/CaseName.hpp"
#include "util/TextCodec.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace orvane::cli {
namespace {

namespace fs = std::filesystem;
using test::RunOrvane;
using test::RunResult;
using test::TempDir;

// Reproduces command-line faults through the real program, one row of kFaults per fault, each in a
// fresh temporary folder. A row's reproduce lambda sets the stage and runs the program, either to
// the end through RunOrvane or RunShell, or as an OrvaneProcess that the test can wait on, signal
// or feed input to. IsMended then compares the exit code and a fragment of standard error, and the
// row's verify lambda inspects what was left on disk. A result of 77 skips the row instead of
// failing it. kQuick keeps each conversion short: one level, and no border tiles dropped.
const std::vector<std::string> kQuick = {"--levels", "1", "--no-ignore-border"};

// head is taken by value so a braced list can be passed and extended in place without touching the
// caller's vector.
std::vector<std::string> Args(std::vector<std::string> head, const std::vector<std::string>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The output comes after the map as the last operand. For example, ConvertArgs(m.map, m.qvm,
// {"--dx", "40"}) gives: convert --levels 1 --no-ignore-border --dx 40 m.map m.qvm.
std::vector<std::string> ConvertArgs(const fs::path& map, const fs::path& out, std::vector<std::string> extra = {})
{
    std::vector<std::string> args = Args({"convert"}, kQuick);
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(map.string());
    args.push_back(out.string());
    return args;
}

/// Both files of a package, one after the other.
std::string PackageBytes(const fs::path& outFile)
{
    // Both names are derived by swapping outFile's extension, so passing m.qvm or m.qvo yields the
    // same joined string.
    return test::ReadFile(fs::path(outFile).replace_extension(".qvm")) + "|" +
           test::ReadFile(fs::path(outFile).replace_extension(".qvo"));
}

/// The package `map` gives when converted alone, in a folder of its own.
std::string ConvertedAlone(const fs::path& map)
{
    // A folder of its own means no other run's tiles or outputs can be present when the reference
    // bytes are made.
    TempDir alone;
    const RunResult r = RunOrvane(alone, ConvertArgs(map, alone / "ref.qvm"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return PackageBytes(alone / "ref.qvm");
}

/// Files below `dir` whose names say they are some writer's temporary.
std::vector<std::string> TemporariesBelow(const fs::path& dir)
{
    std::vector<std::string> found;
    // The scan is recursive, so temporaries inside tmptiles or subfolders count as well.
    // std::filesystem throws here if dir does not exist.
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.find(".tmp-") != std::string::npos || e.path().extension() == ".qvp") found.push_back(name);
    }
    return found;
}

std::size_t FilesIn(const fs::path& dir)
{
    // Returns 0 for a missing folder, so a caller can demand "something was kept" or "nothing was
    // left" without checking existence first. Only direct entries are counted.
    if (!fs::exists(dir)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

void WritePackage(const fs::path& outFile, const std::vector<std::array<std::int32_t, 3>>& tiles)
{
    // Builds the package with the library writer rather than the program. The declared tile count
    // equals tiles.size(), and tile i gets 50 bytes that all equal i, so the tiles differ from one
    // another.
    conversion::MapPackageWriter writer(outFile, {55.5, 37.25, 3}, static_cast<std::uint32_t>(tiles.size()));
    for (std::size_t i = 0; i < tiles.size(); ++i)
        writer.AddTile(tiles[i][0], tiles[i][1], tiles[i][2],
                       std::vector<std::uint8_t>(50, static_cast<std::uint8_t>(i)));
    writer.Finish();
}

/// m.map and the package it gave earlier (m.qvm, m.qvo), whose bytes are
/// kept in "before".
void WriteMapAndEarlierPackage(const TempDir& dir)
{
    test::WriteMap(dir.Path(), "m", test::MapSheet{});
    // The earlier package is made with an extra --dx 40 option that the later runs in the rows do
    // not pass.
    const RunResult r = RunOrvane(dir, ConvertArgs(dir / "m.map", dir / "m.qvm", {"--dx", "40"}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Saved as a file because verify receives only the folder path.
    test::WriteFile(dir / "before", PackageBytes(dir / "m.qvm"));
}

void ExpectEarlierPackageAndNoTemporaries(const fs::path& dir)
{
    EXPECT_TRUE(PackageBytes(dir / "m.qvm") == test::ReadFile(dir / "before"));
    // Any name that TemporariesBelow finds means a failed writer left a temporary or partial file
    // behind.
    EXPECT_EQ(TemporariesBelow(dir), std::vector<std::string>{});
}

/// Runs the program and interrupts it twice where the test hook stops it
/// (the `stopAt`-th check of the job); returns what it printed and its code.
RunResult InterruptTwiceWhereStopped(const TempDir& dir, const std::vector<std::string>& args, int stopAt)
{
    // The environment entry tells the program at which check of its job to stop. Standard output
    // goes to a file, and standard error is captured by the child object.
    test::OrvaneProcess child(args, (dir / "stdout.txt").string(),
                              {"ORVANE_TEST_STOP_IN_BUILD=" + std::to_string(stopAt)});
    // Each round waits until the child has stopped. SIGINT is then queued while it is stopped and
    // delivered once SIGCONT resumes it. Stopping at the first failure avoids waiting for a stop
    // that will never come.
    for (int i = 0; i < 2; ++i) {
        if (!child.WaitStopped()) {
            ADD_FAILURE() << "the program did not stop in its job";
            break;
        }
        child.Signal(SIGINT);
        child.Signal(SIGCONT);
    }
    RunResult r;
    // Wait is called before reading stdout.txt, so the file is complete when it is read.
    r.exitCode = child.Wait();
    r.err = child.Err();
    r.out = test::ReadFile(dir / "stdout.txt");
    return r;
}

// One fault: its case name, how to bring it about, and the outcome that shows it is mended.
struct CommandLineFault {
    const char* name;
    /// Sets the stage in `dir` and runs the program as it was run when the
    /// fault was found.
    std::function<RunResult(const TempDir& dir)> reproduce;
    int exitCode;
    /// Standard error must contain this ("@" is the folder).
    const char* err;
    /// What must hold afterwards.
    std::function<void(const fs::path& dir)> verify;
};

// Each name becomes a test case name through CaseName, so the names must be unique identifiers.
const CommandLineFault kFaults[] = {
    {"ctrl_c_at_the_pause",
     [](const TempDir& dir) {
         test::WriteMap(dir.Path(), "m", test::MapSheet{});
         test::OrvaneProcess child(ConvertArgs(dir / "m.map", dir / "m.qvm", {"--pause"}),
                                   (dir / "stdout.txt").string());
         // The prompt on standard error shows the program has reached the pause before the
         // interrupt is sent. This row leaves r.out empty.
         EXPECT_TRUE(child.WaitForError("(press Enter to continue)"));
         child.Signal(SIGINT);
         RunResult r;
         r.exitCode = child.Wait();
         r.err = child.Err();
         return r;
     },
     130,
     "Press OK when you finished with tile processing to make map build\n"
     "The temporary tiles are in @/tmptiles/m\n(press Enter to continue)\n"
     "Cancelled; no package was written. The temporary tiles stay in @/tmptiles/m.\n",
     [](const fs::path& dir) {
         EXPECT_FALSE(fs::exists(dir / "m.qvm"));
         EXPECT_FALSE(fs::exists(dir / "m.qvo"));
         // Cancelling at the pause must keep the temporary tiles that the message points to.
         EXPECT_GT(FilesIn(dir / "tmptiles" / "m"), 0u);
     }},
    {"second_ctrl_c_in_the_final_build",
     [](const TempDir& dir) {
         WriteMapAndEarlierPackage(dir);
         // Stopping at check 1 interrupts the rebuild of an existing package. verify then requires
         // the earlier bytes to be intact.
         return InterruptTwiceWhereStopped(dir, ConvertArgs(dir / "m.map", dir / "m.qvm"), 1);
     },
     130, "Cancelled; no package was written. The temporary tiles stay in @/tmptiles/m.\n",
     ExpectEarlierPackageAndNoTemporaries},
    {"two_conversions_into_one_folder_at_once",
     [](const TempDir& dir) {
         test::WriteMap(dir.Path(), "a", test::MapSheet{});
         test::WriteMap(dir.Path(), "b", test::OtherSheet());
         // b runs from start to end while a waits before its final build.
         test::OrvaneProcess first(ConvertArgs(dir / "a.map", dir / "a.qvm", {"--pause"}),
                                   (dir / "a-stdout.txt").string());
         EXPECT_TRUE(first.WaitForError("(press Enter to continue)"));
         // b's whole run happens while a is paused. Afterwards the newline releases a into its
         // final build.
         RunResult r = RunOrvane(dir, ConvertArgs(dir / "b.map", dir / "b.qvm"));
         first.WriteInput("\n");
         const int firstExit = first.Wait();
         r.err += first.Err();
         // Taking the larger code means a failure of either run shows in the result. Standard
         // error of a is appended, which is where the expected fragment about a's tiles comes
         // from.
         r.exitCode = std::max(r.exitCode, firstExit);
         return r;
     },
     0, "The temporary tiles are in @/tmptiles/a\n",
     [](const fs::path& dir) {
         // Byte equality with separate solo runs shows that neither conversion picked up the
         // other's tiles from the shared folder.
         EXPECT_TRUE(PackageBytes(dir / "a.qvm") == ConvertedAlone(dir / "a.map"));
         EXPECT_TRUE(PackageBytes(dir / "b.qvm") == ConvertedAlone(dir / "b.map"));
     }},
    {"ctrl_c_twice_while_assembling",
     [](const TempDir& dir) {
         // p and q both hold tile (2, 2, 3), and m.qvm is the existing output that the interrupted
         // assembly must not replace.
         WritePackage(dir / "p.qvm", {{1, 1, 3}, {2, 2, 3}});
         WritePackage(dir / "q.qvm", {{0, 0, 2}, {2, 2, 3}});
         WritePackage(dir / "m.qvm", {{0, 0, 1}});
         test::WriteFile(dir / "before", PackageBytes(dir / "m.qvm"));
         // Check 7 comes after the output's first tile: one check before
         // copying, four while copying, then one before each tile written.
         return InterruptTwiceWhereStopped(
             dir, {"assemble", (dir / "m.qvm").string(), (dir / "p.qvm").string(), (dir / "q.qvm").string()}, 7);
     },
     130, "Cancelled; no package was written.\n",
     [](const fs::path& dir) {
         ExpectEarlierPackageAndNoTemporaries(dir);
         // Assembly must also leave no temporary tile folder behind.
         EXPECT_EQ(FilesIn(dir / "tmptiles"), 0u);
     }},
    {"disk_full_during_a_rebuild",
     [](const TempDir& dir) {
         WriteMapAndEarlierPackage(dir);
         // The temporary tiles fit; the package files do not.
         return test::RunShell(dir, "command -v prlimit >/dev/null || exit 77; trap '' XFSZ; exec prlimit "
                                    "--fsize=65536 " +
                                        test::OrvaneCommand(ConvertArgs(dir / "m.map", dir / "m.qvm")));
     },
     1, ": File too large\nThe package was not written: the earlier @/m.qvm and @/m.qvo are unchanged.\n",
     ExpectEarlierPackageAndNoTemporaries},
    {"disk_full_on_a_small_tmpfs",
     [](const TempDir& dir) {
         WriteMapAndEarlierPackage(dir);
         fs::create_directories(dir / "out");
         fs::create_directories(dir / "after");
         // Room for the earlier package and the temporary tiles, not for the
         // new package beside them.
         const auto size = fs::file_size(dir / "m.qvm");
         // The tmpfs is 3.5 times the earlier .qvm size; a 10000-byte m.qvm gives 35000 bytes. The
         // script copies the outcome into after/ before it ends, because the mount exists only
         // inside the unshare namespace and out/ is empty once it is gone.
         test::WriteFile(dir / "run.sh", "mount -t tmpfs -o size=" + std::to_string(size * 7 / 2) +
                                             " tmpfs out 2>/dev/null || exit 77\n"
                                             "cp m.qvm m.qvo out/\n" +
                                             test::OrvaneCommand(ConvertArgs("m.map", "out/m.qvm")) +
                                             "\nrc=$?\n"
                                             "cp out/m.qvm out/m.qvo after/\n"
                                             "find out -name '*.tmp-*' -o -name '*.qvp' >after/leftovers\n"
                                             "exit $rc\n");
         // cd lets run.sh use relative paths. A missing unshare, or a mount refused inside the
         // script, exits 77 and skips the row.
         return test::RunShell(dir, "cd " + test::ShellQuote(dir.Path().string()) +
                                        " && { command -v unshare >/dev/null || exit 77; } && unshare -m sh run.sh");
     },
     1, ": No space left on device\nThe package was not written: the earlier out/m.qvm and out/m.qvo are unchanged.\n",
     [](const fs::path& dir) {
         // The copies made inside the namespace stand for what out/ held after the failed run. An
         // empty leftovers file means find matched nothing.
         EXPECT_TRUE(PackageBytes(dir / "after" / "m.qvm") == test::ReadFile(dir / "before"));
         EXPECT_EQ(test::ReadFile(dir / "after" / "leftovers"), "");
     }},
    {"output_names_no_file",
     [](const TempDir& dir) {
         test::WriteMap(dir.Path(), "m", test::MapSheet{});
         RunResult all;
         // Each run starts in dir, so these outputs resolve against it; "sub/" exists because
         // IsMended creates dir/sub first. The errors are concatenated in the same order as the
         // expected message.
         for (const char* output : {"", ".", "..", "sub/"}) {
             const RunResult r = test::RunShell(dir, "cd " + test::ShellQuote(dir.Path().string()) + " && " +
                                                         test::OrvaneCommand(ConvertArgs(dir / "m.map", output)));
             all.err += r.err;
             all.exitCode = std::max(all.exitCode, r.exitCode);
         }
         return all;
     },
     1,
     "Cannot write a package to \"\": that names no file (an empty name or a folder). Give a file name such as "
     "map.qvm.\nCannot write a package to \".\": that names no file (an empty name or a folder). Give a file name "
     "such as map.qvm.\nCannot write a package to \"..\": that names no file (an empty name or a folder). Give a "
     "file name such as map.qvm.\nCannot write a package to \"sub/\": that names no file (an empty name or a "
     "folder). Give a file name such as map.qvm.\n",
     [](const fs::path& dir) {
         // These are the names a writer could make by adding extensions to the rejected outputs.
         // The check in the parent covers ".." escaping the folder.
         for (const char* hidden : {".qvm", ".qvo", "..qvm", "..qvo", "sub.qvm"})
             EXPECT_FALSE(fs::exists(dir / hidden));
         EXPECT_FALSE(fs::exists(dir.parent_path() / "..qvm"));
         EXPECT_FALSE(fs::exists(dir / "tmptiles"));
     }},
    {"conversion_that_writes_no_tile",
     [](const TempDir& dir) {
         test::MapSheet black;
         // Every row is filled with zero bytes, three per pixel, so each tile of the map is black.
         black.paint = [](image::RgbImage& img) {
             for (std::int32_t y = 0; y < img.Height(); ++y) std::fill_n(img.Row(y), 3 * img.Width(), std::uint8_t{0});
         };
         test::WriteMap(dir.Path(), "m", black);
         return RunOrvane(dir, ConvertArgs(dir / "m.map", dir / "m.qvm"));
     },
     1, "No tile was written: every tile of the map is blank (black) or outside the tile grid.\n",
     [](const fs::path& dir) { EXPECT_FALSE(fs::exists(dir / "m.qvm")); }},
    {"assembly_whose_inputs_are_all_skipped",
     [](const TempDir& dir) {
         test::WriteFile(dir / "notes.txt", "not a package");
         // The only input is a .txt file, so it is skipped and no input remains.
         return RunOrvane(dir, {"assemble", (dir / "out.qvm").string(), (dir / "notes.txt").string()});
     },
     1,
     "Skipping \"@/notes.txt\": not a package or an MBTiles file (the name must end in .qvm, .qvo or .mbtiles).\n"
     "None of the inputs is a package or an MBTiles file (.qvm, .qvo or .mbtiles); nothing was assembled.\n",
     [](const fs::path& dir) { EXPECT_FALSE(fs::exists(dir / "out.qvm")); }},
    {"assembly_whose_output_is_an_input",
     [](const TempDir& dir) {
         WritePackage(dir / "mine.qvm", {{0, 0, 1}});
         WritePackage(dir / "other.qvm", {{1, 1, 2}});
         test::WriteFile(dir / "before", test::ReadFile(dir / "mine.qvm"));
         // The output "mine" has no extension, and the input mine.qvo shares its stem. The program
         // must refuse this with code 2 before touching mine.qvm.
         return RunOrvane(
             dir, {"assemble", (dir / "mine").string(), (dir / "other.qvm").string(), (dir / "mine.qvo").string()});
     },
     2,
     "OUTPUT \"@/mine\" would replace the input \"@/mine.qvo\": give the name of the new package first, then "
     "the inputs.",
     [](const fs::path& dir) { EXPECT_TRUE(test::ReadFile(dir / "mine.qvm") == test::ReadFile(dir / "before")); }},
    {"import_of_tiles_outside_the_grid",
     [](const TempDir& dir) {
         test::WriteFile(dir / "cache" / "MP" / "SUR" / "02" / "tr.png", "a real tile");
         // (0, 0, 1), then (-1, 0, 2), written byte by byte: the writer refuses it.
         const std::string be0("\0\0\0\0", 4), beMinus1("\xFF\xFF\xFF\xFF", 4);
         test::WriteFile(dir / "bad.qvm", std::string("\x37\x1E\x25\x0F\x02\0\0\0\x02", 9) + be0 + be0 +
                                              std::string("\0\0\0\x01\x02\0\0\0\x01", 9) + "A" + beMinus1 + be0 +
                                              std::string("\0\0\0\x02\x02\0\0\0\x01", 9) + "B");
         return RunOrvane(dir,
                          {"import", "--layer", "1", "--cache", (dir / "cache").string(), (dir / "bad.qvm").string()});
     },
     1, "tile record 2: tile (-1, 0) lies outside the grid of level 2",
     [](const fs::path& dir) {
         // The failed import must leave the existing cache tile byte for byte as it was.
         EXPECT_EQ(test::ReadFile(dir / "cache" / "MP" / "SUR" / "02" / "tr.png"), "a real tile");
     }},
    {"info_json_of_a_name_that_is_not_utf8",
     [](const TempDir& dir) {
         // The byte \xE9 on its own makes the file name invalid UTF-8.
         WritePackage(dir / "caf\xE9.qvm", {{0, 0, 1}});
         RunResult r = RunOrvane(dir, {"info", "--json", (dir / "caf\xE9.qvm").string()});
         // Problems are appended to err. Because the row expects an empty standard error, any note
         // makes the test fail and names the problem.
         if (!IsValidUtf8(r.out)) r.err += "(output not UTF-8)";
         // "\xEF\xBF\xBD" is U+FFFD, the Unicode replacement character, in UTF-8. The JSON must
         // put it where the bad byte was.
         if (r.out.find("caf\xEF\xBF\xBD.qvm\",\n") == std::string::npos) r.err += "(name not replaced)";
         return r;
     },
     0, "", nullptr},
    {"info_onto_a_full_disk",
     [](const TempDir& dir) {
         WritePackage(dir / "p.qvm", {{0, 0, 1}});
         // On Linux, /dev/full makes every write fail with "No space left on device".
         return test::RunShell(dir, test::OrvaneCommand({"info", (dir / "p.qvm").string()}) + " >/dev/full");
     },
     1, "Cannot write to standard output: No space left on device\n", nullptr},
    {"ignore_border_with_too_many_levels",
     [](const TempDir& dir) {
         test::WriteMap(dir.Path(), "m", test::MapSheet{});
         // No kQuick: with the default levels and border dropping, the small map has no tiles left
         // once its borders are dropped.
         return RunOrvane(dir, {"convert", (dir / "m.map").string(), (dir / "m.qvm").string()});
     },
     1,
     "Can not ignore borders - no tiles left (by width)\n"
     "At level 13 the map spans too few tiles to drop its border tiles: use --levels 1 or fewer, or "
     "--no-ignore-border.\n",
     [](const fs::path& dir) { EXPECT_FALSE(fs::exists(dir / "tmptiles")); }},
};

// Replaces each '@' with the folder; with dir /tmp/x, "@/m.qvm" becomes /tmp/x/m.qvm.
std::string InDir(std::string_view text, const fs::path& dir)
{
    std::string out;
    for (char c : text) out += c == '@' ? dir.string() : std::string(1, c);
    return out;
}

/// The exit code of a set-up that this machine cannot make (no prlimit, no
/// right to mount a file system).
constexpr int kCannotSetUp = 77;

class CommandLineFaultTest : public ::testing::TestWithParam<CommandLineFault> {};

TEST_P(CommandLineFaultTest, IsMended)
{
    const CommandLineFault& fault = GetParam();
    TempDir dir;
    // The output_names_no_file row needs this folder for its "sub/" output.
    fs::create_directories(dir / "sub");
    const RunResult r = fault.reproduce(dir);
    // A skip is checked before any comparison, so a machine that cannot set the stage reports a
    // skip rather than a failure.
    if (r.exitCode == kCannotSetUp) GTEST_SKIP() << "this machine cannot set the stage: " << r.err;
    EXPECT_EQ(r.exitCode, fault.exitCode) << r.err;
    // An empty expected text demands that standard error be entirely empty. Otherwise the expected
    // text only has to occur somewhere in it.
    if (*fault.err == '\0') {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_NE(r.err.find(InDir(fault.err, dir.Path())), std::string::npos) << r.err;
    }
    // Rows whose outcome is fully shown by the exit code and the error text have no verify.
    if (fault.verify) fault.verify(dir.Path());
}

INSTANTIATE_TEST_SUITE_P(Rows, CommandLineFaultTest, ::testing::ValuesIn(kFaults), test::CaseName{});

} // namespace
} // namespace orvane::cli
