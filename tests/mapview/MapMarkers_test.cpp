/*
 * Checks the functions that turn users, the GPS fix, the view centre, focus and a selected region
 * into lists of drawing shapes over a map view. Each builder takes a ViewGeometry (level, centre
 * pixel, width, height) and returns shapes in drawing order. The tests pick shapes by index and
 * variant type, so the order and count of shapes is part of what is checked. Text widths and line
 * heights come from FixedMetrics, which makes every label position an exact pixel value. Marker
 * sizes follow a speed-class table scaled to the view's width, and pixel values are truncated
 * rather than rounded.
 */
#include "mapview/MapMarkers.hpp"

#include "OverlayTestSupport.hpp"
#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orvane::mapview {
namespace {

using test::FixedMetrics;
using test::kLineHeight;

// ---- MarkerSize ---------------------------------------------------------------

struct SizeCase {
    const char* name;
    std::int32_t v;
    std::int32_t width;
    std::int32_t size;
};

// Speeds of zero or less fall back to the size of speed 2, while 1 gives the smallest size, 3. The
// last two rows show the scaling: 10 x 1024 / 240 = 42.67 gives 42, and 3 x 100 / 240 = 1.25 gives
// 1.
const SizeCase kSizeCases[] = {
    {"negative", -3, 240, 5},
    {"zero", 0, 240, 5},
    {"one", 1, 240, 3},
    {"two", 2, 240, 5},
    {"three", 3, 240, 6},
    {"four", 4, 240, 7},
    {"five", 5, 240, 8},
    {"seven", 7, 240, 8},
    {"eight", 8, 240, 9},
    {"eleven", 11, 240, 9},
    {"twelve", 12, 240, 10},
    {"forty_nine", 49, 240, 10},
    {"fifty", 50, 240, 11},
    {"very_fast", 100000, 240, 11},
    // Scaled by the view's width over 240, in whole pixels.
    {"wide_view", 12, 1024, 42},
    {"narrow_view", 1, 100, 1},
};

class MarkerSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(MarkerSizeTest, FollowsTheSpeedClassTable)
{
    const auto& c = GetParam();
    EXPECT_EQ(MarkerSize(c.v, c.width), c.size);
}

INSTANTIATE_TEST_SUITE_P(Rows, MarkerSizeTest, ::testing::ValuesIn(kSizeCases), orvane::test::CaseName{});

// ---- users -----------------------------------------------------------------------

// A 480 x 400 view at level 1 with the world's centre (0, 0) at view point
// (240, 200); the marker size at this width is twice the table's.
constexpr ViewGeometry kUserView{1, 128, 128, 480, 400};

// Only the fields the markers read are set; everything else keeps the value a default-constructed
// user has.
vistrel::VistrelUser UserAt(double lat, double lon, double speed, double course, std::string name = "Ivan")
{
    vistrel::VistrelUser user;
    user.Name = std::move(name);
    user.Lat = lat;
    user.Lon = lon;
    user.Speed = speed;
    user.Course = course;
    return user;
}

struct SpeedCase {
    const char* name;
    double speed;
    bool arrow;
};

// The arrow replaces the circles only above 4.2 km/h, so 4.2 itself still draws circles.
const SpeedCase kSpeedCases[] = {
    {"standing", 0, false},
    {"at_the_threshold", 4.2, false},
    {"just_above", 4.3, true},
    {"driving", 60, true},
};

class UserSpeedTest : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(UserSpeedTest, CirclesUpTo4_2KmhAndAnArrowAbove)
{
    const auto& c = GetParam();
    const auto marker = BuildUserMarker(kUserView, UserAt(0, 0, c.speed, 45), FixedMetrics());
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ(marker->arrow, c.arrow);
    if (c.arrow) {
        // An arrow marker starts with three shapes: a black shadow polygon, the filled body and a
        // black dot of radius 2 on the user.
        const auto& shadow = std::get<PolygonShape>(marker->shapes[0]);
        EXPECT_EQ(shadow.fill, kRgbBlack);
        const auto& body = std::get<PolygonShape>(marker->shapes[1]);
        EXPECT_EQ(body.fill, kUserArrowFill);
        EXPECT_EQ(body.pen.colour, kRgbBlack);
        const auto& dot = std::get<CircleShape>(marker->shapes[2]);
        EXPECT_EQ(dot.radius, 2);
        EXPECT_EQ(dot.fill, kRgbBlack);
    } else {
        // A standing user is a yellow circle with a red circle inside it, and the yellow ring
        // shows two pixels beyond the red one.
        const auto& outer = std::get<CircleShape>(marker->shapes[0]);
        const auto& inner = std::get<CircleShape>(marker->shapes[1]);
        EXPECT_EQ(outer.fill, kRgbYellow);
        EXPECT_EQ(outer.pen.colour, kRgbYellow);
        EXPECT_EQ(inner.fill, kRgbRed);
        EXPECT_EQ(inner.pen.colour, kRgbRed);
        EXPECT_EQ(outer.radius, inner.radius + 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, UserSpeedTest, ::testing::ValuesIn(kSpeedCases), orvane::test::CaseName{});

TEST(UserMarkerTest, StandingUserCirclesSizedByTheViewWidth)
{
    // Speed class 4 - 2 = 2: size 5 x 2 = 10, half width 5, radius 2.
    const auto marker = BuildUserMarker(kUserView, UserAt(0, 0, 4.2, 0), FixedMetrics());
    ASSERT_TRUE(marker.has_value());
    // The user at 0 N 0 E is world pixel (128, 128), the view's centre, so it sits at the middle
    // of the 480 x 400 view.
    EXPECT_EQ(marker->position, (ViewPoint{240, 200}));
    EXPECT_EQ(marker->size, 10);
    EXPECT_EQ(std::get<CircleShape>(marker->shapes[0]).radius, 4);
    EXPECT_EQ(std::get<CircleShape>(marker->shapes[1]).radius, 2);
    EXPECT_EQ(std::get<CircleShape>(marker->shapes[1]).centre, (ViewPoint{240, 200}));
}

struct ArrowCase {
    const char* name;
    double course;
    std::vector<ViewPoint> body;
};

// Speed 10 km/h in the 480-pixel view: size 18, tip 27 pixels out, corners 7.
const ArrowCase kArrowCases[] = {
    {"east", 90, {{267, 200}, {237, 206}, {237, 194}}},
    {"north", 0, {{240, 173}, {246, 203}, {234, 203}}},
    {"south", 180, {{240, 227}, {234, 197}, {246, 197}}},
};

class UserArrowTest : public ::testing::TestWithParam<ArrowCase> {};

// The east row shows the tip 27 pixels from the user along the course: 240 + 27 = 267.
TEST_P(UserArrowTest, PointsAlongTheCourseWithAShadowOnePixelDownRight)
{
    const auto& c = GetParam();
    const auto marker = BuildUserMarker(kUserView, UserAt(0, 0, 10, c.course), FixedMetrics());
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ(marker->arrowLength, 27);
    EXPECT_EQ(marker->arrowWidth, 7);
    // shapes[1] is the body; the shadow in shapes[0] repeats every body point moved one pixel
    // right and one down.
    EXPECT_EQ(std::get<PolygonShape>(marker->shapes[1]).points, c.body);
    std::vector<ViewPoint> shadow;
    for (const auto& p : c.body) shadow.push_back({p.x + 1, p.y + 1});
    EXPECT_EQ(std::get<PolygonShape>(marker->shapes[0]).points, shadow);
}

INSTANTIATE_TEST_SUITE_P(Rows, UserArrowTest, ::testing::ValuesIn(kArrowCases), orvane::test::CaseName{});

TEST(UserMarkerTest, LabelBoxAboveTheMarkerWithSpeedAndName)
{
    const auto marker = BuildUserMarker(kUserView, UserAt(0, 0, 12.5, 0, "Ivan"), FixedMetrics());
    ASSERT_TRUE(marker.has_value());
    const Shapes& s = marker->shapes;
    // 12.5 km/h is above 4.2, so the three arrow shapes come first and the six label shapes follow
    // them.
    ASSERT_EQ(s.size(), 3u + 6u);
    // "Ivan" is 24 pixels wide; the box's bottom is 6 pixels above the user.
    const auto& box = std::get<RectangleShape>(s[3]);
    // The box spans 50 pixels centred on the user's x, from 240 - 25 to 240 + 25, with one text
    // line for the name and one for the speed.
    EXPECT_EQ(box.topLeft, (ViewPoint{215, 194 - 2 * kLineHeight}));
    EXPECT_EQ(box.bottomRight, (ViewPoint{265, 194}));
    EXPECT_EQ(box.pen, (Pen{kRgbWhite, LineStyle::Dotted}));
    EXPECT_FALSE(box.fill.has_value());
    // The two leader lines join the box's bottom corners to the user's point.
    EXPECT_EQ(std::get<LineShape>(s[4]).from, (ViewPoint{215, 194}));
    EXPECT_EQ(std::get<LineShape>(s[4]).to, (ViewPoint{240, 200}));
    EXPECT_EQ(std::get<LineShape>(s[5]).from, (ViewPoint{265, 194}));

    // The label shapes come in the order speed shadow, speed, name; the white shadow sits one
    // pixel right of and one below the black speed text.
    const auto& speedShadow = std::get<TextShape>(s[6]);
    const auto& speed = std::get<TextShape>(s[7]);
    const auto& name = std::get<TextShape>(s[8]);
    EXPECT_EQ(speed.text, "13 км/ч");
    EXPECT_EQ(speedShadow.colour, kRgbWhite);
    EXPECT_EQ(speedShadow.topLeft, (ViewPoint{216, 194 - kLineHeight + 1}));
    EXPECT_EQ(speed.colour, kRgbBlack);
    EXPECT_EQ(speed.topLeft, (ViewPoint{215, 194 - kLineHeight}));
    EXPECT_EQ(name.text, "Ivan");
    EXPECT_EQ(name.colour, kRgbRed);
    EXPECT_EQ(name.topLeft, (ViewPoint{215, 194 - 2 * kLineHeight}));
}

TEST(UserMarkerTest, SpeedTextRoundsHalvesAwayFromZero)
{
    // 12.5 goes up to 13, not to the even 12 that the grid rounding would pick.
    EXPECT_EQ(UserSpeedText(12.4), "12 км/ч");
    EXPECT_EQ(UserSpeedText(12.5), "13 км/ч");
    EXPECT_EQ(UserSpeedText(0), "0 км/ч");
}

struct ReachCase {
    const char* name;
    std::int32_t centreX;
    std::int32_t centreY;
    bool drawn;
};

// A 100 x 100 view; the user at (0, 0) is world pixel (128, 128), so its
// view point is (178 - centreX, 178 - centreY).
const ReachCase kReachCases[] = {
    {"one_view_left", 278, 128, true},   {"beyond_one_view_left", 279, 128, false},
    {"two_views_right", -22, 128, true}, {"beyond_two_views_right", -23, 128, false},
    {"one_view_up", 128, 278, true},     {"beyond_one_view_up", 128, 279, false},
    {"two_views_down", 128, -22, true},  {"beyond_two_views_down", 128, -23, false},
};

class UserReachTest : public ::testing::TestWithParam<ReachCase> {};

// Each row sits one pixel inside or outside the drawing range: with the user at view x 178 -
// centreX, centre 278 puts it at -100 (drawn) and 279 at -101 (skipped), while centre -22 puts it
// at 200 (drawn) and -23 at 201 (skipped). The y rows work the same way, so a user is drawn from
// one view size before the view to one view size past it.
TEST_P(UserReachTest, DrawsUsersUpToAViewsSizeOutside)
{
    const auto& c = GetParam();
    const ViewGeometry view{1, c.centreX, c.centreY, 100, 100};
    EXPECT_EQ(BuildUserMarker(view, UserAt(0, 0, 0, 0), FixedMetrics()).has_value(), c.drawn);
}

INSTANTIATE_TEST_SUITE_P(Rows, UserReachTest, ::testing::ValuesIn(kReachCases), orvane::test::CaseName{});

TEST(UserMarkerTest, AllUsersInListOrderSkippingThoseFarAway)
{
    const std::vector<vistrel::VistrelUser> users = {UserAt(0, 0, 0, 0, "A"), UserAt(0, 170, 0, 0, "far"),
                                                     UserAt(0, 0, 50, 0, "B")};
    // Level 5: the user at 170 E is more than two view widths east.
    const Shapes shapes = BuildUserMarkers({5, 2048, 2048, 480, 400}, users, FixedMetrics());
    std::vector<std::string> names;
    // Only name labels are red text, so the names list shows which users were drawn and in what
    // order.
    for (const auto& shape : shapes)
        if (const auto* text = std::get_if<TextShape>(&shape); text != nullptr && text->colour == kRgbRed)
            names.push_back(text->text);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
}

// ---- the centre and the GPS ---------------------------------------------------

std::vector<std::pair<ViewPoint, ViewPoint>> Segments(const Shapes& shapes)
{
    // std::get throws when a shape is not a LineShape, which fails the test, so every shape of the
    // centre mark must be a red line.
    std::vector<std::pair<ViewPoint, ViewPoint>> out;
    for (const auto& shape : shapes) {
        const auto& line = std::get<LineShape>(shape);
        EXPECT_EQ(line.pen.colour, kRgbRed);
        out.emplace_back(line.from, line.to);
    }
    return out;
}

TEST(CentreMarkTest, UprightWithoutAFixDiagonalWithOne)
{
    // The 400 x 200 view's centre is (200, 100); each arm is 30 pixels long, starting 10 pixels
    // out and ending 40 pixels out from it.
    const ViewGeometry view{1, 128, 128, 400, 200};
    using Seg = std::pair<ViewPoint, ViewPoint>;
    EXPECT_EQ(
        Segments(BuildCentreMark(view, false)),
        (std::vector<Seg>{
            {{160, 100}, {190, 100}}, {{210, 100}, {240, 100}}, {{200, 60}, {200, 90}}, {{200, 110}, {200, 140}}}));
    EXPECT_EQ(Segments(BuildCentreMark(view, true)),
              (std::vector<Seg>{
                  {{160, 60}, {190, 90}}, {{210, 110}, {240, 140}}, {{240, 60}, {210, 90}}, {{190, 110}, {160, 140}}}));
}

// WholeCourse is the course truncated toward zero, so 84.4 gives 84.
gps::GpsFix Fix(double speed, double course)
{
    gps::GpsFix fix;
    fix.Speed = speed;
    fix.Course = course;
    fix.WholeCourse = static_cast<std::int32_t>(course);
    return fix;
}

// 41.4848 km/h reads as 41, whole degrees of course are shown, and the two texts stand above the
// marker area near the bottom left.
TEST(GpsMarkerTest, ReadoutTextsInTheLowerLeftCorner)
{
    const GpsReadoutTexts texts = GpsReadout(Fix(41.4848, 84.4));
    EXPECT_EQ(texts.course, "CRS=84 °");
    EXPECT_EQ(texts.speed, "SPD=41 km/h");

    const Shapes s = BuildGpsMarker({1, 128, 128, 240, 200}, Fix(41.4848, 84.4), FixedMetrics());
    const auto text = [&](std::size_t i) { return std::get<TextShape>(s[i]); };
    EXPECT_EQ(text(0).text, "CRS=84 °");
    EXPECT_EQ(text(0).colour, kRgbWhite);
    EXPECT_EQ(text(0).topLeft, (ViewPoint{21, 200 - 34 - 4 * kLineHeight}));
    EXPECT_EQ(text(1).text, "SPD=41 km/h");
    EXPECT_EQ(text(1).topLeft, (ViewPoint{21, 200 - 34 - 5 * kLineHeight}));
    // The black copies come after the white ones and sit one pixel left of and one above them, so
    // the white shows as a shadow to the lower right.
    EXPECT_EQ(text(2).colour, kRgbBlack);
    EXPECT_EQ(text(2).topLeft, (ViewPoint{20, 200 - 35 - 4 * kLineHeight}));
    EXPECT_EQ(text(3).topLeft, (ViewPoint{20, 200 - 35 - 5 * kLineHeight}));
}

TEST(GpsMarkerTest, ArrowFrom3KmhAlongTheCourse)
{
    // 41 km/h in a 240-pixel view: size 10, tip 20 pixels out, corners 10
    // (sin 30 degrees x 10 comes out just below 5 and truncates to 4).
    const Shapes s = BuildGpsMarker({1, 128, 128, 240, 200}, Fix(41.4848, 0), FixedMetrics());
    // The four readout texts always come first; an arrow adds three shapes after them.
    ASSERT_EQ(s.size(), 4u + 3u);
    const auto& shadow = std::get<PolylineShape>(s[4]);
    EXPECT_EQ(shadow.pen.colour, kRgbBlack);
    // The shadow and the green outline are closed polylines whose last point repeats the first;
    // the shadow is the outline moved one pixel right and one down.
    EXPECT_EQ(shadow.points, (std::vector<ViewPoint>{{121, 81}, {129, 105}, {113, 105}, {121, 81}}));
    const auto& outline = std::get<PolylineShape>(s[5]);
    EXPECT_EQ(outline.pen.colour, kRgbGreen);
    EXPECT_EQ(outline.points, (std::vector<ViewPoint>{{120, 80}, {128, 104}, {112, 104}, {120, 80}}));
    const auto& body = std::get<PolygonShape>(s[6]);
    EXPECT_EQ(body.fill, kRgbGreen);
    EXPECT_EQ(body.pen.colour, kRgbBlack);
    // The filled body has its own points, lying inside the outline's and drawn after it.
    EXPECT_EQ(body.points, (std::vector<ViewPoint>{{120, 80}, {124, 102}, {116, 102}}));
}

TEST(GpsMarkerTest, CirclesBelow3Kmh)
{
    // 2.9 km/h is under the 3 km/h arrow threshold, so two circles are drawn at the view's centre
    // instead, after the four texts.
    const Shapes s = BuildGpsMarker({1, 128, 128, 240, 200}, Fix(2.9, 0), FixedMetrics());
    ASSERT_EQ(s.size(), 4u + 2u);
    const auto& outer = std::get<CircleShape>(s[4]);
    const auto& inner = std::get<CircleShape>(s[5]);
    EXPECT_EQ(outer.centre, (ViewPoint{120, 100}));
    EXPECT_EQ(outer.radius, 10);
    EXPECT_EQ(outer.fill, kRgbGreen);
    EXPECT_EQ(outer.pen.colour, kRgbBlack);
    EXPECT_EQ(inner.radius, 5);
    EXPECT_EQ(inner.fill, kRgbRed);
}

TEST(CentreCoordinatesTest, BlackTextWithAWhiteShadowInTheLowerRightCorner)
{
    // Four texts: the two white ones first, then the two black ones on top, in the lower right
    // corner.
    const Shapes s = BuildCentreCoordinates({1, 128, 128, 400, 200}, {}, FixedMetrics());
    ASSERT_EQ(s.size(), 4u);
    const auto text = [&](std::size_t i) { return std::get<TextShape>(s[i]); };
    // The world's centre: nine characters each, 54 pixels wide.
    EXPECT_EQ(text(0).text, "00.00000S");
    EXPECT_EQ(text(0).colour, kRgbWhite);
    // The white texts sit one pixel right of and one below the black ones: offsets 9 and 4 against
    // 10 and 5.
    EXPECT_EQ(text(0).topLeft, (ViewPoint{400 - 54 - 9, 200 - 2 * kLineHeight - 9}));
    EXPECT_EQ(text(1).text, "00.00000W");
    EXPECT_EQ(text(1).topLeft, (ViewPoint{400 - 54 - 9, 200 - kLineHeight - 4}));
    EXPECT_EQ(text(2).colour, kRgbBlack);
    EXPECT_EQ(text(2).topLeft, (ViewPoint{400 - 54 - 10, 200 - 2 * kLineHeight - 10}));
    EXPECT_EQ(text(3).topLeft, (ViewPoint{400 - 54 - 10, 200 - kLineHeight - 5}));
}

TEST(CentreCoordinatesTest, PulkovoStyleShiftsTheTexts)
{
    // At the datum worked example point, the Pulkovo style turns the WGS 84 centre into the round
    // Pulkovo values.
    const ViewGeometry view{18, geo::ViewLonToPixelX(18, 28.997702), geo::ViewLatToPixelY(18, 60.333279), 400, 200};
    const CentreCoordinateTexts texts = CentreCoordinates(view, {geo::kFormatDegrees, geo::kDisplayPulkovo1942, '.'});
    EXPECT_EQ(texts.latitude, "60.33333N");
    EXPECT_EQ(texts.longitude, "29.00000E");
}

struct FrameCase {
    const char* name;
    bool focused;
    bool blinkOn;
    Rgb background;
    Rgb colour;
};

// Red appears only while the view is focused and the blink is on. Otherwise the frame is black
// over the white background and white over the dark one.
const FrameCase kFrameCases[] = {
    {"focused_blink_on", true, true, kRgbWhite, kRgbRed},
    {"focused_blink_off", true, false, kRgbWhite, kRgbBlack},
    {"unfocused", false, true, kRgbWhite, kRgbBlack},
    {"dark_background", false, false, Rgb{0, 0, 64}, kRgbWhite},
};

class FocusFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FocusFrameTest, RunsAlongTheEdgesInItsColour)
{
    const auto& c = GetParam();
    const Shapes s = BuildFocusFrame({1, 128, 128, 400, 200}, c.focused, c.blinkOn, c.background);
    ASSERT_EQ(s.size(), 1u);
    const auto& frame = std::get<PolylineShape>(s[0]);
    EXPECT_EQ(frame.pen.colour, c.colour);
    // The frame is a closed polyline on the view's outermost pixels, from (0, 0) to (width - 1,
    // height - 1).
    EXPECT_EQ(frame.points, (std::vector<ViewPoint>{{0, 0}, {399, 0}, {399, 199}, {0, 199}, {0, 0}}));
}

INSTANTIATE_TEST_SUITE_P(Rows, FocusFrameTest, ::testing::ValuesIn(kFrameCases), orvane::test::CaseName{});

TEST(SelectionRectangleTest, EdgesAtTheirViewPixels)
{
    // The compile page's example region at level 13 in a 1000 x 800 view.
    const ViewGeometry view{13, 633800, 327800, 1000, 800};
    // The rectangle's corners come from the region's 55.80 N 37.50 E and 55.70 N 37.70 E corners,
    // converted to view pixels at level 13.
    const ViewRectangle r = SelectionRectangle(view, RegionEdges{55.80, 37.50, 55.70, 37.70});
    EXPECT_EQ(r.topLeft, (ViewPoint{215, 159}));
    EXPECT_EQ(r.bottomRight, (ViewPoint{797, 676}));
}

} // namespace
} // namespace orvane::mapview
