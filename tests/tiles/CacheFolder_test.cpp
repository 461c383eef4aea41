/*
 * Checks ResolveCacheFolders against a table: each row edits one installed-program baseline and
 * gives the tile and custom-layer folders it must yield. The rows together fix the precedence: an
 * explicit folder beats the environment variable, which beats a portable copy with a writable
 * program folder, which beats absolute XDG variables, which beat the defaults below the home
 * folder. Each row runs as one case of a parameterised suite, named by CaseName from its first
 * field.
 */
#include "tiles/CacheFolder.hpp"

#include "support/CaseName.hpp"

#include <gtest/gtest.h>

namespace orvane::tiles {
namespace {

namespace fs = std::filesystem;

// One table row: the case name, the resolver's inputs, and the two folders expected, written as
// strings and compared as paths.
struct FolderCase {
    const char* name;
    CacheFolderInputs in;
    const char* tiles;
    const char* customLayers;
};

// The XDG variables get names other than the defaults (.cache-x, .data-x), so a result that used
// them can be told apart from one that fell back to ~/.cache or ~/.local/share.
CacheFolderInputs Installed()
{
    CacheFolderInputs in;
    in.programDir = "/usr/bin";
    in.xdgCacheHome = "/home/u/.cache-x";
    in.xdgDataHome = "/home/u/.data-x";
    in.home = "/home/u";
    return in;
}

// Takes the inputs by value, so each row edits its own copy of the baseline; the capture-less
// lambdas in the table convert to this function pointer.
CacheFolderInputs With(CacheFolderInputs in, void (*change)(CacheFolderInputs&))
{
    change(in);
    return in;
}

const FolderCase kFolderCases[] = {
    {"InstalledUsesTheXdgFolders", Installed(), "/home/u/.cache-x/orvane", "/home/u/.data-x/orvane/Cache"},
    {"InstalledWithoutXdgVariables",
     With(Installed(),
          [](CacheFolderInputs& in) {
              // With both variables empty, the home-based defaults are used.
              in.xdgCacheHome.clear();
              in.xdgDataHome.clear();
          }),
     "/home/u/.cache/orvane", "/home/u/.local/share/orvane/Cache"},
    {"RelativeXdgVariablesIgnored",
     With(Installed(),
          [](CacheFolderInputs& in) {
              // A relative value is treated like an unset one and gives the same home-based
              // folders as the row above.
              in.xdgCacheHome = "rel";
              in.xdgDataHome = "rel";
          }),
     "/home/u/.cache/orvane", "/home/u/.local/share/orvane/Cache"},
    // A writable program folder is not enough: only a portable copy keeps
    // its cache beside itself (no /usr/local/bin/Cache under sudo).
    {"InstalledInAWritableFolder", With(Installed(), [](CacheFolderInputs& in) { in.programCacheWritable = true; }),
     "/home/u/.cache-x/orvane", "/home/u/.data-x/orvane/Cache"},
    {"PortableKeepsBoth",
     With(Installed(),
          [](CacheFolderInputs& in) {
              // Both flags are needed; each alone leaves the XDG folders in use, as the rows on
              // either side show.
              in.portable = true;
              in.programCacheWritable = true;
          }),
     "/usr/bin/Cache", "/usr/bin/Cache"},
    {"PortableButReadOnly", With(Installed(), [](CacheFolderInputs& in) { in.portable = true; }),
     "/home/u/.cache-x/orvane", "/home/u/.data-x/orvane/Cache"},
    {"EnvironmentWins",
     With(Installed(),
          [](CacheFolderInputs& in) {
              in.envCache = "/srv/tiles";
              // The environment folder wins even though the portable copy could write beside
              // itself.
              in.portable = in.programCacheWritable = true;
          }),
     "/srv/tiles", "/srv/tiles"},
    {"ExplicitFolderWinsOverAll",
     With(Installed(),
          [](CacheFolderInputs& in) {
              in.envCache = "/srv/tiles";
              // The explicit folder is taken as given, even when relative, and beats the
              // environment folder.
              in.explicitFolder = "here";
          }),
     "here", "here"},
};

class CacheFoldersTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(CacheFoldersTest, Resolve)
{
    const FolderCase& c = GetParam();
    // Each row is resolved with no file system access in the test itself; only the returned paths
    // are compared.
    const CacheFolders folders = ResolveCacheFolders(c.in);
    EXPECT_EQ(folders.tiles, fs::path(c.tiles));
    EXPECT_EQ(folders.customLayers, fs::path(c.customLayers));
}

INSTANTIATE_TEST_SUITE_P(Rows, CacheFoldersTest, ::testing::ValuesIn(kFolderCases), orvane::test::CaseName{});

} // namespace
} // namespace orvane::tiles
