#include "mapview/WheelZoom.hpp"

#include "geo/TileGrid.hpp"
#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvane::mapview {
namespace {

struct ZoomCase {
    const char* name;
    ViewGeometry view;
    std::int32_t pointerX;
    std::int32_t pointerY;
    std::int32_t notches;
    ZoomedView zoomed;
};

// A 1024 x 768 view (half 512 x 384).
const ZoomCase kZoomCases[] = {
    // At the centre the centre's world pixel doubles.
    {"in_at_the_centre", {10, 79190, 41000, 1024, 768}, 512, 384, 1, {11, 158380, 82000}},
    // Pointer 100 right and 50 below the centre: world (79290, 41050)
    // becomes (158580, 82100), still 100 and 50 from the new centre.
    {"in_off_centre", {10, 79190, 41000, 1024, 768}, 612, 434, 1, {11, 158480, 82050}},
    {"in_three_notches", {10, 79190, 41000, 1024, 768}, 0, 0, 3, {13, 629936, 325312}},
    // Out: world (79291, 41051) halves to (39645.5, 20525.5), rounded up.
    {"out_off_centre", {10, 79191, 41001, 1024, 768}, 612, 434, -1, {9, 39546, 20476}},
    {"clamped_at_the_deepest_level", {16, 1000, 1000, 1024, 768}, 512, 384, 5, {18, 4000, 4000}},
    {"already_deepest", {18, 1000, 1000, 1024, 768}, 0, 0, 1, {18, 1000, 1000}},
    {"already_coarsest", {1, 127, 127, 1024, 768}, 0, 0, -2, {1, 127, 127}},
    // Unlimited panning: a pointer west of the world scales too.
    {"pointer_west_of_the_world", {2, -300, 256, 400, 400}, 0, 200, 1, {3, -800, 512}},
};

class WheelZoomTest : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(WheelZoomTest, KeepsThePointUnderThePointer)
{
    const auto& c = GetParam();
    EXPECT_EQ(ZoomAboutPoint(c.view, c.pointerX, c.pointerY, c.notches), c.zoomed);
}

INSTANTIATE_TEST_SUITE_P(Rows, WheelZoomTest, ::testing::ValuesIn(kZoomCases), orvane::test::CaseName{});

TEST(WheelZoomTest, GeographicPointUnderThePointerStaysWithinAPixel)
{
    // Zoom in and out across the levels over St Petersburg, the pointer in
    // the upper-left part of the view.
    const std::int32_t px = 137;
    const std::int32_t py = 91;
    for (std::int32_t level = 2; level <= 17; ++level) {
        for (const std::int32_t notches : {-1, 1}) {
            const ViewGeometry view{level, geo::ViewLonToPixelX(level, 30.3), geo::ViewLatToPixelY(level, 59.95), 800,
                                    600};
            const double lon = geo::ViewPixelXToLon(view.centreX + px - 400, level);
            const double lat = geo::ViewPixelYToLat(view.centreY + py - 300, level);
            const ZoomedView z = ZoomAboutPoint(view, px, py, notches);
            ASSERT_EQ(z.level, level + notches);
            EXPECT_LE(std::abs(geo::ViewLonToPixelX(z.level, lon) - (z.centreX + px - 400)), 1) << level << notches;
            EXPECT_LE(std::abs(geo::ViewLatToPixelY(z.level, lat) - (z.centreY + py - 300)), 1) << level << notches;
        }
    }
}

struct KeyCase {
    const char* name;
    ViewGeometry view;
    ViewKey key;
    ZoomedView after;
};

// A 1024 x 770 view: a quarter is 256 x 192 (rounded down).
const KeyCase kKeyCases[] = {
    {"left", {10, 79190, 41000, 1024, 770}, ViewKey::Left, {10, 78934, 41000}},
    {"right", {10, 79190, 41000, 1024, 770}, ViewKey::Right, {10, 79446, 41000}},
    {"up", {10, 79190, 41000, 1024, 770}, ViewKey::Up, {10, 79190, 40808}},
    {"down", {10, 79190, 41000, 1024, 770}, ViewKey::Down, {10, 79190, 41192}},
    // Panning is unlimited, as dragging is, up to the 32-bit range.
    {"left_past_the_world", {1, 100, 127, 1024, 770}, ViewKey::Left, {1, -156, 127}},
    {"right_at_the_range", {18, 2147483600, 0, 1024, 770}, ViewKey::Right, {18, 2147483647, 0}},
    // "+" and "-" zoom about the centre, which keeps its world point.
    {"closer", {10, 79190, 41000, 1024, 770}, ViewKey::Closer, {11, 158380, 82000}},
    {"farther", {10, 79190, 41000, 1024, 770}, ViewKey::Farther, {9, 39595, 20500}},
    {"closer_at_the_deepest_level", {18, 1000, 1000, 1024, 770}, ViewKey::Closer, {18, 1000, 1000}},
    {"farther_at_level_one", {1, 127, 127, 1024, 770}, ViewKey::Farther, {1, 127, 127}},
    // A view not yet painted has no size: the arrows leave it where it is.
    {"unpainted", {5, 300, 400, 0, 0}, ViewKey::Down, {5, 300, 400}},
};

class ViewKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ViewKeyTest, MovesAQuarterOrOneLevel)
{
    const auto& c = GetParam();
    EXPECT_EQ(ViewAfterKey(c.view, c.key), c.after);
}

INSTANTIATE_TEST_SUITE_P(Rows, ViewKeyTest, ::testing::ValuesIn(kKeyCases), orvane::test::CaseName{});

TEST(WheelNotchesTest, WholeNotchesKeepingTheRest)
{
    WheelNotches notches;
    EXPECT_EQ(notches.Add(120), 1);
    EXPECT_EQ(notches.Add(-240), -2);
    // A high-resolution wheel: eighths of a notch add up.
    EXPECT_EQ(notches.Add(60), 0);
    EXPECT_EQ(notches.Add(30), 0);
    EXPECT_EQ(notches.Add(30), 1);
    EXPECT_EQ(notches.Add(0), 0);
}

} // namespace
} // namespace orvane::mapview
