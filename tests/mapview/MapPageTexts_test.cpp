/*
 * Checks the texts of the map page: the pointer's coordinates in status panels 5 and 6 in each
 * coordinate style, the credit chosen for the tile layer actually shown, and where
 * BuildAttribution draws that credit. Each table row runs as one parameterised test.
 */
#include "mapview/Attribution.hpp"
#include "mapview/StatusTexts.hpp"

#include "OverlayTestSupport.hpp"
#include "support/CaseName.hpp"

#include <gtest/gtest.h>

namespace orvane::mapview {
namespace {

// ---- the pointer position in the status bar ----------------------------------

TEST(StatusTextsTest, PanelsReadLatAndLonUntilThePointerMoves)
{
    EXPECT_EQ(InitialPointerStatus(), (PointerStatus{"Lat", "Lon"}));
}

struct PointerCase {
    const char* name;
    double lat;
    double lon;
    CoordinateStyle style;
    const char* panel5;
    const char* panel6;
};

const PointerCase kPointerCases[] = {
    {"degrees", 60.3425, 5.5, {geo::kFormatDegrees, geo::kDisplayWgs84, '.'}, "60.34250N", "05.50000E"},
    {"minutes", 60.3425, 5.5, {geo::kFormatDegreesMinutes, geo::kDisplayWgs84, '.'}, "60 20.550N", "05 30.000E"},
    {"seconds_southwest",
     -0.25,
     -74.0,
     {geo::kFormatDegreesMinutesSeconds, geo::kDisplayWgs84, '.'},
     "00 15 00.0S",
     "74 00 00.0W"},
    {"comma", 60.3425, 5.5, {geo::kFormatDegrees, geo::kDisplayWgs84, ','}, "60,34250N", "05,50000E"},
    {"pulkovo", 60.333279, 28.997702, {geo::kFormatDegrees, geo::kDisplayPulkovo1942, '.'}, "60.33333N", "29.00000E"},
};

class PointerStatusTest : public ::testing::TestWithParam<PointerCase> {};

TEST_P(PointerStatusTest, WritesThePointersCoordinatesInThePagesStyle)
{
    const auto& c = GetParam();
    EXPECT_EQ(PointerStatusTexts(c.lat, c.lon, c.style), (PointerStatus{c.panel5, c.panel6}));
}

INSTANTIATE_TEST_SUITE_P(Rows, PointerStatusTest, ::testing::ValuesIn(kPointerCases), orvane::test::CaseName{});

// ---- the tile source's credit -----------------------------------------------------

struct CreditCase {
    const char* name;
    tiles::MapType mapType;
    std::int32_t level;
    const char* configured;
    const char* text;
};

// In these rows a non-empty configured text wins. Without one, only the two OpenStreetMap layers
// get a built-in credit.
const CreditCase kCreditCases[] = {
    {"mapnik", 21, 12, "", "© OpenStreetMap contributors"},
    {"osmrender", 22, 5, "", "© OpenStreetMap contributors"},
    {"google_map", 2, 12, "", ""},
    {"virtualearth", 5, 12, "", ""},
    {"custom", 9, 12, "", ""},
    // Level 1 always shows the Google Surface world tile.
    {"openstreetmap_at_level_1", 21, 1, "", ""},
    {"configured_text", 26, 8, "© Gurtam", "© Gurtam"},
    {"configured_replaces_the_built_in", 21, 8, "© OpenStreetMap contributors, tiles by X",
     "© OpenStreetMap contributors, tiles by X"},
};

class AttributionTest : public ::testing::TestWithParam<CreditCase> {};

TEST_P(AttributionTest, CreditsTheLayerShown)
{
    const auto& c = GetParam();
    // The map type goes through ShownMapType first, so the level-1 row gets the credit of the
    // surface tile drawn there, not of the chosen layer.
    EXPECT_EQ(AttributionText(ShownMapType(c.mapType, c.level), c.configured), c.text);
}

INSTANTIATE_TEST_SUITE_P(Rows, AttributionTest, ::testing::ValuesIn(kCreditCases), orvane::test::CaseName{});

TEST(AttributionTest, DrawnInTheLowerLeftCornerWithAShadow)
{
    // The text sits 4 pixels in from the left and bottom edges. Its white shadow is one pixel
    // right of it and one below, and comes first, so the black text is painted over it.
    const Shapes s = BuildAttribution({12, 0, 0, 640, 480}, "© OpenStreetMap contributors", test::FixedMetrics());
    ASSERT_EQ(s.size(), 2u);
    const auto& shadow = std::get<TextShape>(s[0]);
    const auto& text = std::get<TextShape>(s[1]);
    EXPECT_EQ(shadow.colour, kRgbWhite);
    EXPECT_EQ(shadow.topLeft, (ViewPoint{5, 480 - test::kLineHeight - 3}));
    EXPECT_EQ(text.colour, kRgbBlack);
    EXPECT_EQ(text.topLeft, (ViewPoint{4, 480 - test::kLineHeight - 4}));
    EXPECT_TRUE(BuildAttribution({12, 0, 0, 640, 480}, "", test::FixedMetrics()).empty());
}

} // namespace
} // namespace orvane::mapview
