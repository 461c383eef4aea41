// The files the conversion, the assembly and the import write, tried as a
// hostile user or an unlucky one would: runs into one folder at once, links
// planted by someone else, a disk that fills up, Ctrl-C in the final build,
// tiles outside the grid. Each row reproduces one fault as it was found.

#include "conversion/AssembleMaps.hpp"
#include "conversion/ImportPackage.hpp"
#include "conversion/MakeMap.hpp"
#include "conversion/MapFixture.hpp"
#include "conversion/MapPackage.hpp"
#include "support/CaseName.hpp"
#include "support/InChildProcess.hpp"
#include "support/TempDir.hpp"
#include "util/Error.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::conversion {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

/// Progress that runs a chosen job when the conversion pauses before its
/// final build, and cancels after the chosen tile of that build.
class ScriptedProgress : public ConversionProgress {
public:
    // Run from PauseBeforeBuild. The first row sets pauseAtBuild and uses this to run a whole
    // second conversion into the same folder while the first one waits.
    std::function<void()> atPause;
    // Negative means never cancel. Otherwise CancelRequested turns true once TileBuilt has
    // reported at least this many tiles, so 2 lets two tiles of the final build through.
    std::int64_t cancelAfterBuiltTile = -1;

    void PauseBeforeBuild() override
    {
        if (atPause) atPause();
    }
    // Only the count done is kept and the total is ignored, because cancellation depends on the
    // count alone.
    void TileBuilt(std::int64_t done, std::int64_t) override { built = done; }
    bool CancelRequested() override { return cancelAfterBuiltTile >= 0 && built >= cancelAfterBuiltTile; }

private:
    // Starts at 0, so a limit of 0 would ask for cancellation before any tile is reported.
    std::int64_t built = 0;
};

// The settings each row starts from: one level, with the border kept. ConvertedAlone uses the same
// defaults, so a row's package and its reference are built alike and compared byte for byte.
ConversionSettings OneLevel()
{
    ConversionSettings s;
    s.levelCount = 1;
    s.ignoreBorder = false;
    return s;
}

/// Converts `map` into `out`; returns "(done)", "(cancelled)" or the error.
std::string Convert(const fs::path& map, const fs::path& out, ConversionSettings settings = OneLevel(),
                    ConversionProgress* progress = nullptr)
{
    // Used when the caller passes no progress object, so MakeMap always gets a reference.
    ConversionProgress quiet;
    MakeMapRequest request;
    request.inFile = map;
    request.outFile = out;
    // Error and Cancelled become text so that rows compare outcomes as strings; any other
    // exception leaves the helper and fails the test.
    try {
        MakeMap(request, settings, progress != nullptr ? *progress : quiet);
    } catch (const Error& e) {
        return e.what();
    } catch (const Cancelled&) {
        return "(cancelled)";
    }
    return "(done)";
}

// Gives the same outcome strings as Convert. The callback goes to AssembleMaps unchanged; the
// assembly row uses its calls as a hook and never asks to cancel.
std::string Assemble(const std::vector<fs::path>& inputs, const fs::path& out,
                     const std::function<bool()>& cancelRequested = {})
{
    try {
        AssembleMaps(inputs, out, cancelRequested);
    } catch (const Error& e) {
        return e.what();
    } catch (const Cancelled&) {
        return "(cancelled)";
    }
    return "(done)";
}

/// Both files of a package, one after the other.
std::string PackageBytes(const fs::path& outFile)
{
    // A package is two files sharing the stem of outFile, with the extensions .qvm and .qvo. Both
    // are read and joined with a separator, so one comparison covers both files.
    return ReadFile(fs::path(outFile).replace_extension(".qvm")) + "|" +
           ReadFile(fs::path(outFile).replace_extension(".qvo"));
}

/// Two maps that give different tiles: "a" and "b" in `dir`.
void WriteTwoMaps(const fs::path& dir)
{
    test::WriteMap(dir, "a", test::MapSheet{});
    test::WriteMap(dir, "b", test::OtherSheet());
}

/// The package `map` gives when converted alone, in a folder of its own.
std::string ConvertedAlone(const fs::path& map)
{
    // A fresh folder, so nothing a row planted, such as links or earlier packages, can reach the
    // reference conversion.
    test::TempDir alone;
    EXPECT_EQ(Convert(map, alone / "ref.qvm"), "(done)");
    return PackageBytes(alone / "ref.qvm");
}

void WritePackage(const fs::path& outFile, const std::vector<std::array<std::int32_t, 3>>& tiles, char fill)
{
    // The header values and the tile count are fixed before any tile is added; the count is
    // tiles.size(), which matches the AddTile calls that follow.
    MapPackageWriter writer(outFile, {55.5, 37.25, 3}, static_cast<std::uint32_t>(tiles.size()));
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        // Tile i is 100 + 10*i bytes, all equal to fill + i, so the tiles differ in size and
        // content. With 'p', tile 0 is 100 bytes of 'p' and tile 1 is 110 bytes of 'q'.
        const std::vector<std::uint8_t> data(100 + 10 * i, static_cast<std::uint8_t>(fill + i));
        writer.AddTile(tiles[i][0], tiles[i][1], tiles[i][2], data);
    }
    writer.Finish();
}

std::string Be32(std::uint32_t v)
{
    // Most significant byte first: Be32(4) gives the bytes 0, 0, 0, 4.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

/// An internal map with the given tiles, written byte by byte (the writer
/// refuses tiles outside the grid).
std::string RawPackage(const std::vector<std::array<std::int32_t, 3>>& tiles)
{
    // A fixed five-byte header, then the record count as a big-endian 32-bit value.
    std::string bytes = std::string("\x37\x1E\x25\x0F\x02", 5) + Be32(static_cast<std::uint32_t>(tiles.size()));
    // Each record holds the three values of the triple in big-endian form, read by the expected
    // messages as x, y and level. A negative value keeps its two's-complement bits through the
    // cast, so -1 becomes four 0xFF bytes. Then come one byte, the value 4 and the four bytes
    // TILE.
    for (const auto& t : tiles)
        bytes += Be32(static_cast<std::uint32_t>(t[0])) + Be32(static_cast<std::uint32_t>(t[1])) +
                 Be32(static_cast<std::uint32_t>(t[2])) + "\x02" + Be32(4) + "TILE";
    return bytes;
}

/// Runs `job` in a child process whose files may not grow beyond `limit`
/// bytes, as on a disk that fills up (a write beyond fails with "File too
/// large"); returns what the job returned.
std::string WithFileSizeLimit(rlim_t limit, const std::function<std::string()>& job)
{
    // The first function prepares the child before the job runs, so the limit applies there and
    // not to the test process.
    return test::InChildProcess(
        [limit]() -> std::optional<std::string> {
            // With SIGXFSZ ignored, a write past the limit fails with EFBIG, "File too large", and
            // the signal no longer ends the child.
            std::signal(SIGXFSZ, SIG_IGN);
            // The soft and hard limits are equal, so the child cannot raise its own limit again.
            const rlimit rl{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &rl);
            return std::nullopt;
        },
        job);
}

/// Files below `dir` whose names say they are some writer's temporary.
std::vector<std::string> TemporariesBelow(const fs::path& dir)
{
    // Walks every level below dir. A name containing ".tmp-" or ending in .qvp counts; .qvp is the
    // scratch name the link row plants next to m.qvm.
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.find(".tmp-") != std::string::npos || e.path().extension() == ".qvp") found.push_back(name);
    }
    return found;
}

std::string InDir(std::string_view text, const fs::path& dir)
{
    std::string out;
    // Every '@' becomes the whole folder path, so "@/m.qvm" in folder d reads "d/m.qvm".
    for (char c : text) out += c == '@' ? dir.string() : std::string(1, c);
    return out;
}

struct WriterFault {
    const char* name;
    /// Sets the stage in `dir` and runs the job as it was run when the fault
    /// was found; returns its error text, "(cancelled)" or "(done)".
    std::function<std::string(const fs::path& dir)> reproduce;
    /// The returned text must contain this ("@" is the folder).
    const char* outcome;
    /// What must hold afterwards.
    std::function<void(const fs::path& dir)> verify;
};

// Each row runs in a fresh TempDir. Its outcome is matched as a substring of what reproduce
// returns, so error rows give only the part of the message that matters.
const WriterFault kFaults[] = {
    {"two_conversions_into_one_folder_at_once",
     [](const fs::path& dir) {
         WriteTwoMaps(dir);
         // b runs from start to end while a waits before its final build.
         ScriptedProgress progress;
         std::string second;
         // Runs b's conversion to the end from inside a's pause, so both conversions use the
         // folder at once.
         progress.atPause = [&] { second = Convert(dir / "b.map", dir / "b.qvm"); };
         ConversionSettings settings = OneLevel();
         settings.pauseAtBuild = true;
         // a's outcome comes first and b's is appended, so "(done)(done)" needs both runs to
         // finish.
         return Convert(dir / "a.map", dir / "a.qvm", settings, &progress) + second;
     },
     "(done)(done)",
     [](const fs::path& dir) {
         // Each package must equal what its map gives alone, which shows that neither run used or
         // removed the other's temporary files.
         EXPECT_TRUE(PackageBytes(dir / "a.qvm") == ConvertedAlone(dir / "a.map"));
         EXPECT_TRUE(PackageBytes(dir / "b.qvm") == ConvertedAlone(dir / "b.map"));
     }},
    {"two_assemblies_into_one_folder_at_once",
     [](const fs::path& dir) {
         WritePackage(dir / "p.qvm", {{1, 1, 3}, {2, 2, 3}, {3, 3, 3}}, 'p');
         WritePackage(dir / "q.qvm", {{0, 0, 2}, {1, 1, 2}, {2, 2, 3}}, 'q');
         std::string second;
         int checks = 0;
         // q is assembled from start to end while p has copied two tiles.
         const auto whileFirstRuns = [&] {
             // The callback is checked during the assembly of p, and its third check runs a whole
             // assembly of q into the same out folder. It always returns false, so p is never
             // cancelled.
             if (++checks == 3) second = Assemble({dir / "q.qvm"}, dir / "out" / "from-q.qvm");
             return false;
         };
         return Assemble({dir / "p.qvm"}, dir / "out" / "from-p.qvm", whileFirstRuns) + second;
     },
     "(done)(done)",
     [](const fs::path& dir) {
         // A package assembled alone must come out with the same bytes as its input.
         EXPECT_TRUE(PackageBytes(dir / "out" / "from-p.qvm") == PackageBytes(dir / "p.qvm"));
         EXPECT_TRUE(PackageBytes(dir / "out" / "from-q.qvm") == PackageBytes(dir / "q.qvm"));
     }},
    {"link_planted_at_a_temporary_tile",
     [](const fs::path& dir) {
         test::WriteMap(dir, "m", test::MapSheet{});
         WriteFile(dir / "victim", "precious");
         // Where the temporary tiles of m went, and where they go now.
         fs::create_directories(dir / "tmptiles" / "m");
         // Both places a temporary tile of m could go are links to victim, so a writer that
         // followed either link would overwrite it.
         fs::create_symlink(dir / "victim", dir / "tmptiles" / "000003.jpg");
         fs::create_symlink(dir / "victim", dir / "tmptiles" / "m" / "000003.jpg");
         return Convert(dir / "m.map", dir / "m.qvm");
     },
     "(done)",
     [](const fs::path& dir) {
         // The victim keeps its content, both links are still links, and the package is the same
         // as one converted in a clean folder.
         EXPECT_EQ(ReadFile(dir / "victim"), "precious");
         EXPECT_TRUE(fs::is_symlink(dir / "tmptiles" / "000003.jpg"));
         EXPECT_TRUE(fs::is_symlink(dir / "tmptiles" / "m" / "000003.jpg"));
         EXPECT_TRUE(PackageBytes(dir / "m.qvm") == ConvertedAlone(dir / "m.map"));
     }},
    {"link_planted_at_the_scratch_file",
     [](const fs::path& dir) {
         test::WriteMap(dir, "m", test::MapSheet{});
         WriteFile(dir / "victim", "precious");
         // The scratch name next to the output is already taken by a link to victim.
         fs::create_symlink(dir / "victim", dir / "m.qvp");
         return Convert(dir / "m.map", dir / "m.qvm");
     },
     "(done)",
     [](const fs::path& dir) {
         EXPECT_EQ(ReadFile(dir / "victim"), "precious");
         EXPECT_TRUE(PackageBytes(dir / "m.qvm") == ConvertedAlone(dir / "m.map"));
     }},
    {"cache_tile_linked_to_a_system_file",
     [](const fs::path& dir) {
         WriteFile(dir / "hostname", "secret host name");
         // A cache tile is a link to another file, and reading it through the link must be
         // refused.
         fs::create_symlink(dir / "hostname", dir / "tqq.png");
         try {
             MapPackageWriter writer(dir / "region", {}, 1);
             writer.AddTileFromFile(0, 0, 3, dir / "tqq.png");
             writer.Finish();
         } catch (const Error& e) {
             // The refusal comes as an Error from AddTileFromFile or Finish, and its text is the
             // outcome; the check then confirms that no region.qvm was made.
             return std::string(e.what());
         }
         return std::string("(done)");
     },
     "Cannot read file \"@/tqq.png\": not a regular file",
     [](const fs::path& dir) { EXPECT_FALSE(fs::exists(dir / "region.qvm")); }},
    {"disk_full_during_a_rebuild",
     [](const fs::path& dir) {
         test::WriteMap(dir, "m", test::MapSheet{});
         // A first conversion with no limit. Its package bytes are kept in "before" so the rebuild
         // can be judged against them.
         EXPECT_EQ(Convert(dir / "m.map", dir / "m.qvm"), "(done)");
         WriteFile(dir / "before", PackageBytes(dir / "m.qvm"));
         // The temporary tiles fit; the package files do not.
         return WithFileSizeLimit(64 * 1024, [&] { return Convert(dir / "m.map", dir / "m.qvm"); });
     },
     ": File too large\r\nThe package was not written: the earlier @/m.qvm and @/m.qvo are unchanged.",
     [](const fs::path& dir) {
         // After the failed rebuild, the earlier package has exactly the kept bytes and no
         // temporary is left anywhere below the folder.
         EXPECT_TRUE(PackageBytes(dir / "m.qvm") == ReadFile(dir / "before"));
         EXPECT_EQ(TemporariesBelow(dir), std::vector<std::string>{});
     }},
    {"ctrl_c_during_the_final_build",
     [](const fs::path& dir) {
         test::WriteMap(dir, "m", test::MapSheet{});
         EXPECT_EQ(Convert(dir / "m.map", dir / "m.qvm"), "(done)");
         WriteFile(dir / "before", PackageBytes(dir / "m.qvm"));
         ScriptedProgress progress;
         // Two tiles of the final build get through before cancellation is asked for.
         progress.cancelAfterBuiltTile = 2;
         ConversionSettings settings = OneLevel();
         settings.dx = 40; // another package than the one it would replace
         return Convert(dir / "m.map", dir / "m.qvm", settings, &progress);
     },
     "(cancelled)",
     [](const fs::path& dir) {
         // The cancelled run replaced nothing, even though with dx changed its package would have
         // differed.
         EXPECT_TRUE(PackageBytes(dir / "m.qvm") == ReadFile(dir / "before"));
         EXPECT_EQ(TemporariesBelow(dir), std::vector<std::string>{});
     }},
    {"disk_full_while_writing_an_mbtiles_file",
     [](const fs::path& dir) {
         test::WriteMap(dir, "m", test::MapSheet{});
         // With the .mbtiles extension the same request writes an MBTiles file, as the expected
         // message shows.
         EXPECT_EQ(Convert(dir / "m.map", dir / "m.mbtiles"), "(done)");
         WriteFile(dir / "before", ReadFile(dir / "m.mbtiles"));
         return WithFileSizeLimit(64 * 1024, [&] { return Convert(dir / "m.map", dir / "m.mbtiles"); });
     },
     ": File too large\r\nThe MBTiles file was not written: the earlier @/m.mbtiles is unchanged.",
     [](const fs::path& dir) {
         // As in the package rows: the earlier MBTiles file keeps its exact bytes and no
         // temporaries remain.
         EXPECT_TRUE(ReadFile(dir / "m.mbtiles") == ReadFile(dir / "before"));
         EXPECT_EQ(TemporariesBelow(dir), std::vector<std::string>{});
     }},
    {"ctrl_c_while_writing_an_mbtiles_file",
     [](const fs::path& dir) {
         test::WriteMap(dir, "m", test::MapSheet{});
         EXPECT_EQ(Convert(dir / "m.map", dir / "m.mbtiles"), "(done)");
         WriteFile(dir / "before", ReadFile(dir / "m.mbtiles"));
         ScriptedProgress progress;
         progress.cancelAfterBuiltTile = 2;
         ConversionSettings settings = OneLevel();
         settings.dx = 40;
         return Convert(dir / "m.map", dir / "m.mbtiles", settings, &progress);
     },
     "(cancelled)",
     [](const fs::path& dir) {
         EXPECT_TRUE(ReadFile(dir / "m.mbtiles") == ReadFile(dir / "before"));
         EXPECT_EQ(TemporariesBelow(dir), std::vector<std::string>{});
     }},
    {"import_of_tiles_outside_the_grid",
     [](const fs::path& dir) {
         // The cache holds two existing tiles that the import must leave as they are.
         WriteFile(dir / "cache" / "MP" / "SUR" / "02" / "tr.png", "a real tile");
         WriteFile(dir / "cache" / "MP" / "SUR" / "03" / "tqr.png", "another real tile");
         // Record 1 lies inside its grid, record 2 has a negative first value and record 3 lies
         // far beyond its grid. The message must name record 2, the first bad one.
         WriteFile(dir / "bad.qvm", RawPackage({{0, 0, 1}, {-1, 0, 2}, {100000, 0, 3}}));
         try {
             ImportPackage(dir / "bad.qvm", tiles::CustomLayer::First, dir / "cache");
         } catch (const Error& e) {
             return std::string(e.what());
         }
         return std::string("(done)");
     },
     "Malformed map package \"@/bad.qvm\": tile record 2: tile (-1, 0) lies outside the grid of level 2, whose "
     "tiles are numbered 0 to 1 in each direction.\n"
     "The import stopped before any tile was copied into the tile cache.",
     [](const fs::path& dir) {
         EXPECT_EQ(ReadFile(dir / "cache" / "MP" / "SUR" / "02" / "tr.png"), "a real tile");
         EXPECT_EQ(ReadFile(dir / "cache" / "MP" / "SUR" / "03" / "tqr.png"), "another real tile");
         // No level 01 folder exists, so the valid record 1 was not copied either: the whole
         // package is checked before any copy.
         EXPECT_FALSE(fs::exists(dir / "cache" / "MP" / "SUR" / "01"));
     }},
    {"assembly_of_tiles_outside_the_grid",
     [](const fs::path& dir) {
         WritePackage(dir / "good.qvm", {{1, 1, 3}}, 'g');
         // good.qvm is valid, while bad.qvm's second record lies outside the level-3 grid of 0 to
         // 3.
         WriteFile(dir / "bad.qvm", RawPackage({{0, 0, 1}, {100000, 5, 3}}));
         return Assemble({dir / "good.qvm", dir / "bad.qvm"}, dir / "out.qvm");
     },
     "Malformed map package \"@/bad.qvm\": tile record 2: tile (100000, 5) lies outside the grid of level 3, whose "
     "tiles are numbered 0 to 3 in each direction.\n"
     "The assembly stopped before writing its output; no output file was changed.",
     [](const fs::path& dir) {
         // Neither the output nor a tmptiles folder was created.
         EXPECT_FALSE(fs::exists(dir / "out.qvm"));
         EXPECT_FALSE(fs::exists(dir / "tmptiles"));
     }},
    {"import_onto_a_full_disk",
     [](const fs::path& dir) {
         WritePackage(dir / "p.qvm", {{0, 0, 1}, {1, 0, 2}}, 'p'); // 100 and 110 bytes
         WriteFile(dir / "cache" / "MP" / "SUR" / "02" / "tr.png", "an older tile");
         // The 105-byte limit admits the 100-byte level-1 tile but not the 110-byte one, whose
         // place already holds an older tile.
         return WithFileSizeLimit(105, [&] {
             try {
                 ImportPackage(dir / "p.qvm", tiles::CustomLayer::First, dir / "cache");
             } catch (const Error& e) {
                 return std::string(e.what());
             }
             return std::string("(done)");
         });
     },
     "Cannot write file \"@/cache/MP/SUR/02/tr.png\": File too large\n"
     "The import stopped after 1 of 2 tiles were copied into the tile cache; the copied tiles stay there.",
     [](const fs::path& dir) {
         // The first tile stays in the cache at its full 100 bytes, the older tile survives the
         // failed write, and no temporary is left in the cache.
         EXPECT_EQ(fs::file_size(dir / "cache" / "MP" / "SUR" / "01" / "t.png"), 100u);
         EXPECT_EQ(ReadFile(dir / "cache" / "MP" / "SUR" / "02" / "tr.png"), "an older tile");
         EXPECT_EQ(TemporariesBelow(dir / "cache"), std::vector<std::string>{});
     }},
    {"conversion_into_an_empty_output_name",
     [](const fs::path& dir) {
         test::WriteMap(dir, "m", test::MapSheet{});
         // dir becomes the working folder, so a stray ".qvm" from the empty name would appear
         // where the check looks; the test body restores the working folder afterwards.
         fs::current_path(dir);
         return Convert(dir / "m.map", "");
     },
     "Cannot write a package to \"\": that names no file (an empty name or a folder). Give a file name such as "
     "map.qvm.",
     [](const fs::path& dir) {
         EXPECT_FALSE(fs::exists(dir / ".qvm"));
         EXPECT_FALSE(fs::exists(dir / "tmptiles"));
     }},
};

class WriterFaultTest : public ::testing::TestWithParam<WriterFault> {};

TEST_P(WriterFaultTest, IsMended)
{
    const WriterFault& fault = GetParam();
    test::TempDir dir;
    // The working folder is saved around reproduce because a row may change it, and it is restored
    // before the checks so they run from the same place whatever the row did.
    const fs::path cwd = fs::current_path();
    const std::string outcome = fault.reproduce(dir.Path());
    fs::current_path(cwd);
    // '@' in the expected text becomes the folder path, and the result must occur somewhere in the
    // outcome; the full outcome is printed on failure.
    EXPECT_NE(outcome.find(InDir(fault.outcome, dir.Path())), std::string::npos) << outcome;
    // The files are checked even when the outcome does not match, because EXPECT_NE does not stop
    // the test.
    fault.verify(dir.Path());
}

// Makes one test instance for each row of kFaults, and CaseName labels each one.
INSTANTIATE_TEST_SUITE_P(Rows, WriterFaultTest, ::testing::ValuesIn(kFaults), test::CaseName{});

} // namespace
} // namespace orvane::conversion
