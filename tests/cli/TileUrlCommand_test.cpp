#include "cli/CliRunner.hpp"
#include "util/Messages.hpp"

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
    RunResult r = RunOrvane(dir, {"tile-url", "22", "5", "9", "5"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "http://second.example/tah/4/5/9.png\n");
    r = RunOrvane(dir, {"tile-url", "21", "5", "9", "5"}, env);
    EXPECT_EQ(r.out, "http://first.example/osm/4/5/9.png\n");

    r = RunOrvane(dir, {"tile-url", "21", "5", "9", "5"}, {"ORVANE_MAPS_INI=" + (dir / "none.ini").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, msg::MapsIniUnreadable("Cannot open file \"" + (dir / "none.ini").string() +
                                            "\": No such file or directory") +
                         "\n");
    EXPECT_EQ(r.out, "");
}

} // namespace
} // namespace orvane::cli
