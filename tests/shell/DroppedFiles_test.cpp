/*
 * Tests how a list of dropped paths is split between two targets. MapToConvertOf picks at most one
 * map to convert: the first path whose file name ends in .map or .tif, in any letter case.
 * AssemblyInputsOf keeps the package files (.qvm, .qvo and .mbtiles here) in drop order.
 */
#include "shell/DroppedFiles.hpp"

#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvane::shell {
namespace {

struct DropCase {
    const char* name;
    std::vector<std::string> dropped;
    std::optional<std::string> map;
    std::vector<std::string> assemblyInputs;
};

const DropCase kDropCases[] = {
    {"one_map", {"/maps/sheet.map"}, "/maps/sheet.map", {}},
    {"geotiff_upper_case", {"/maps/SHEET.TIF"}, "/maps/SHEET.TIF", {}},
    {"first_map_of_several", {"/a/notes.txt", "/a/b.tif", "/a/c.map"}, "/a/b.tif", {}},
    {"packages_in_drop_order",
     {"/p/z.qvo", "/p/a.QVM", "/p/sheet.map", "/p/world.mbtiles"},
     "/p/sheet.map",
     {"/p/z.qvo", "/p/a.QVM", "/p/world.mbtiles"}},
    {"nothing_taken", {"/a/photo.jpg", "/a/readme", "/a/tif"}, std::nullopt, {}},
    // Only the name's ending counts: not a folder's, not a bare extension.
    {"folder_named_like_a_map", {"/maps.map/readme.txt"}, std::nullopt, {}},
    {"bare_extension", {"/a/.map", "/a/.qvm"}, std::nullopt, {}},
    {"tiff_is_not_offered", {"/a/b.tiff"}, std::nullopt, {}},
    {"empty_drop", {}, std::nullopt, {}},
};

class DroppedFilesTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(DroppedFilesTest, EachTargetTakesItsFiles)
{
    const auto& c = GetParam();
    // Both functions read the same list independently, so one drop can feed a map and packages at
    // once, as packages_in_drop_order shows.
    EXPECT_EQ(MapToConvertOf(c.dropped), c.map);
    EXPECT_EQ(AssemblyInputsOf(c.dropped), c.assemblyInputs);
}

INSTANTIATE_TEST_SUITE_P(Rows, DroppedFilesTest, ::testing::ValuesIn(kDropCases), orvane::test::CaseName{});

} // namespace
} // namespace orvane::shell
