/*
 * Checks the order in which BuildOverlays emits its shapes by turning each shape into a
 * "kind:colour" tag, or "text:" plus the string, and comparing tag lists. The first test switches
 * every layer off and expects the exact list. The second switches every layer on and compares only
 * the first index of each layer's tag, so it holds whatever number of shapes a layer draws.
 */
#include "mapview/MapOverlays.hpp"

#include "OverlayTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvane::mapview {
namespace {

using test::FixedMetrics;

/// A short tag per shape: its kind and colour, for comparing drawing order.
std::string Tag(const Shape& shape)
{
    // Only these five palette colours get a name. Any other colour, such as the scale grid's, is
    // tagged "other", which is how LayersInPaintOrder finds the scale with "line:other".
    auto colour = [](Rgb c) {
        if (c == kRgbRed) return std::string("red");
        if (c == kRgbBlack) return std::string("black");
        if (c == kRgbWhite) return std::string("white");
        if (c == kRgbGreen) return std::string("green");
        if (c == kRgbYellow) return std::string("yellow");
        return std::string("other");
    };
    return std::visit(
        [&](const auto& s) -> std::string {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, LineShape>) return "line:" + colour(s.pen.colour);
            if constexpr (std::is_same_v<T, PolylineShape>) return "polyline:" + colour(s.pen.colour);
            if constexpr (std::is_same_v<T, PolygonShape>) return "polygon:" + colour(s.fill);
            // A circle without a fill is tagged as if it were filled with Rgb{1, 2, 3}.
            if constexpr (std::is_same_v<T, CircleShape>) return "circle:" + colour(s.fill.value_or(Rgb{1, 2, 3}));
            if constexpr (std::is_same_v<T, RectangleShape>) return "rectangle:" + colour(s.pen.colour);
            if constexpr (std::is_same_v<T, TextShape>) return "text:" + s.text;
        },
        shape);
}

// The shapes keep their order, so an index into the result is that shape's place in the paint.
std::vector<std::string> Tags(const Shapes& shapes)
{
    std::vector<std::string> tags;
    for (const auto& shape : shapes) tags.push_back(Tag(shape));
    return tags;
}

TEST(MapOverlaysTest, WithEverythingOffOnlyTheCentreAndTheFrame)
{
    OverlayInputs in;
    // Level 1 centred on pixel 128, 128 of the world, so both centre read-outs are zero and come
    // out as 00.00000.
    in.view = {1, 128, 128, 400, 200};
    // Expected: the centre's four red lines, its latitude and longitude texts twice, then a black
    // frame. LayersInPaintOrder sets focused and finds the frame red instead.
    EXPECT_EQ(Tags(BuildOverlays(in, FixedMetrics())),
              (std::vector<std::string>{"line:red", "line:red", "line:red", "line:red", "text:00.00000S",
                                        "text:00.00000W", "text:00.00000S", "text:00.00000W", "polyline:black"}));
}

TEST(MapOverlaysTest, LayersInPaintOrder)
{
    std::vector<vistrel::VistrelUser> users(1);
    users[0].Name = "Ivan";
    users[0].Speed = 0;
    gps::GpsFix fix;
    fix.Speed = 1;

    OverlayInputs in;
    // Centre 2048, 2048 at level 5 lies on the equator, which is why the centre's read-out matches
    // a grid label.
    in.view = {5, 2048, 2048, 500, 400};
    in.options.gridShown = true;
    in.options.scaleShown = true;
    in.options.usersShown = true;
    in.users = users;
    in.gpsFix = fix;
    in.focused = true;
    in.blinkOn = true;
    in.attribution = "© OpenStreetMap contributors";
    const std::vector<std::string> tags = Tags(BuildOverlays(in, FixedMetrics()));

    // Gives the index of the first matching tag, or tags.size() when no tag matches.
    auto first = [&](const std::string& tag) { return std::find(tags.begin(), tags.end(), tag) - tags.begin(); };
    const auto grid = first("line:red");
    const auto scale = first("line:other");
    const auto user = first("circle:yellow");
    const auto gpsText = first("text:CRS=0 °");
    const auto gpsMarker = first("circle:green");
    // The grid labels its equator "00.00000S" too: the centre's text is the last.
    const auto centre = std::find(tags.rbegin(), tags.rend(), "text:00.00000S").base() - tags.begin() - 1;
    const auto credit = first("text:© OpenStreetMap contributors");
    const auto frame = first("polyline:red");
    EXPECT_LT(grid, scale);
    EXPECT_LT(scale, user);
    EXPECT_LT(user, gpsText);
    EXPECT_LT(gpsText, gpsMarker);
    EXPECT_LT(gpsMarker, centre);
    EXPECT_LT(centre, credit);
    EXPECT_LT(credit, frame);
    EXPECT_EQ(frame, static_cast<std::ptrdiff_t>(tags.size()) - 1);
    // With a fix the centre mark is the diagonal cross, just before the
    // read-out.
    EXPECT_EQ(std::vector<std::string>(tags.begin() + gpsText - 4, tags.begin() + gpsText),
              (std::vector<std::string>(4, "line:red")));
}

} // namespace
} // namespace orvane::mapview
