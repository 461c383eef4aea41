/*
 * Runs the tile-url command in a child process with a chosen environment, then checks its exit
 * code, standard output and standard error. The file named by ORVANE_MAPS_INI gives map types
 * their addresses: each section registers one MT, and types it does not list keep their built-in
 * addresses. A table of proxy settings checks the note on standard error that names the proxy a
 * download would use, or checks that no note appears.
 */
#include "cli/CliRunner.hpp"
#include "util/Messages.hpp"

#include "support/CaseName.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::cli {
namespace {

using test::RunOrvane;
using test::RunResult;
using test::WriteFile;

TEST(TileUrlCommand, EachSectionOfMapsIniIsItsOwnEntry)
{
    test::TempDir dir;
    WriteFile(dir / "maps.ini", "[Map]\nMT=21\nURL=first.example/osm/\n[Map]\nMT=22\nURL=second.example/tah/\n");
    const std::vector<std::string> env{"ORVANE_MAPS_INI=" + (dir / "maps.ini").string()};
    // The arguments are MT, X, Y and LEVEL. Type 22 at x 5, y 9, level 5 prints ".../4/5/9.png":
    // first the level less one, then x, then y.
    RunResult r = RunOrvane(dir, {"tile-url", "22", "5", "9", "5"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "http://second.example/tah/4/5/9.png\n");
    r = RunOrvane(dir, {"tile-url", "21", "5", "9", "5"}, env);
    EXPECT_EQ(r.out, "http://first.example/osm/4/5/9.png\n");

    // A maps.ini that cannot be opened ends the command with exit code 1. The reason is wrapped by
    // MapsIniUnreadable on standard error, and nothing goes to standard output.
    r = RunOrvane(dir, {"tile-url", "21", "5", "9", "5"}, {"ORVANE_MAPS_INI=" + (dir / "none.ini").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, msg::MapsIniUnreadable("Cannot open file \"" + (dir / "none.ini").string() +
                                            "\": No such file or directory") +
                         "\n");
    EXPECT_EQ(r.out, "");
}

TEST(TileUrlCommand, MapTypesMaps_iniDoesNotNameKeepTheirBuiltInAddress)
{
    test::TempDir dir;
    WriteFile(dir / "maps.ini", "[Loopback tiles]\nMT=21\nCachePath=OS\\SUR\\\nURL=127.0.0.1:8080/\n");
    // Empty proxy variables keep the test machine's own proxy settings out of the child's run.
    const std::vector<std::string> env{"ORVANE_MAPS_INI=" + (dir / "maps.ini").string(),
                                       "http_proxy=", "https_proxy=", "all_proxy="};
    // Type 1 is not in this maps.ini, so it prints its built-in address.
    RunResult r = RunOrvane(dir, {"tile-url", "1", "0", "0", "1"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "http://khm.google.com/kh?v=99&n=404&t=t\n");
    r = RunOrvane(dir, {"tile-url", "21", "5", "9", "5"}, env);
    EXPECT_EQ(r.out, "http://127.0.0.1:8080/4/5/9.png\n");
    // The built-in layer whose server is gone says so.
    r = RunOrvane(dir, {"tile-url", "22", "5", "9", "5"}, env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, msg::OsmrenderServerGone("tah.openstreetmap.org") + "\n");
}

struct ProxyNoteCase {
    const char* name;
    std::vector<std::string> args; // before MT X Y LEVEL
    std::vector<std::string> env;
    const char* err;
};

// https_proxy applies because type 21's built-in address is https; http_proxy alone does not. A
// no_proxy naming the parent domain openstreetmap.org suppresses the note, even with the
// upper-case HTTPS_PROXY set. --proxy outranks the environment and is named as the source.
const ProxyNoteCase kProxyNoteCases[] = {
    {"NoProxy", {}, {}, ""},
    {"HttpsProxyForTheOpenStreetMapServer",
     {},
     {"https_proxy=http://proxy.example:3128"},
     "through the proxy http://proxy.example:3128 (https_proxy)\n"},
    {"HttpProxyIsNotForHttps", {}, {"http_proxy=http://proxy.example:3128"}, ""},
    {"NoProxyCoversTheHost", {}, {"HTTPS_PROXY=http://proxy.example:3128", "no_proxy=openstreetmap.org"}, ""},
    {"ProxyOption",
     {"--proxy", "corporate:8080"},
     {"https_proxy=http://proxy.example:3128"},
     "through the proxy corporate:8080 (--proxy)\n"},
};

class TileUrlProxyTest : public ::testing::TestWithParam<ProxyNoteCase> {};

TEST_P(TileUrlProxyTest, StandardErrorSaysWhichProxyADownloadWouldUse)
{
    const ProxyNoteCase& c = GetParam();
    test::TempDir dir;
    // Every proxy variable starts empty in both letter cases; each row's own settings are appended
    // after these.
    std::vector<std::string> env{"ORVANE_MAPS_INI=" + (dir / "none.ini").string(),
                                 "http_proxy=",
                                 "https_proxy=",
                                 "all_proxy=",
                                 "HTTP_PROXY=",
                                 "HTTPS_PROXY=",
                                 "ALL_PROXY=",
                                 "no_proxy=",
                                 "NO_PROXY="};
    // A maps.ini holding only a comment line leaves type 21 at its built-in OpenStreetMap address.
    WriteFile(dir / "none.ini", "; the built-in sources\n");
    env.insert(env.end(), c.env.begin(), c.env.end());
    std::vector<std::string> args{"tile-url"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The row's options come before the four positional arguments.
    args.insert(args.end(), {"21", "5", "9", "5"});
    const RunResult r = RunOrvane(dir, args, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "https://tile.openstreetmap.org/4/5/9.png\n");
    EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Rows, TileUrlProxyTest, ::testing::ValuesIn(kProxyNoteCases), orvane::test::CaseName{});

} // namespace
} // namespace orvane::cli
