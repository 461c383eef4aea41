/*
 * Builds the marks drawn over the map: user markers with their labels, the centre cross, the GPS
 * read-out and marker, the centre's coordinates and the focus frame. Each builder returns its
 * shapes in paint order, shadows before the shapes they sit under. Point arithmetic runs in 64
 * bits and saturates to 32. PointAt, Triangle and ArrowAnglesFor build arrows from a centre, a
 * course and two radii. MarkerSize scales a speed-class table by the view's width over 240.
 */
#include "mapview/MapMarkers.hpp"

#include "util/Messages.hpp"
#include "util/NumberText.hpp"

#include <cmath>
#include <numbers>

namespace orvane::mapview {
namespace {

constexpr double kPi = std::numbers::pi;

// The sum is formed in 64 bits before saturating, so a mark near the int32 limits clamps instead
// of wrapping.
ViewPoint Offset(ViewPoint p, std::int64_t dx, std::int64_t dy)
{
    return {SaturateToInt32(p.x + dx), SaturateToInt32(p.y + dy)};
}

/// Tip at `tipRadius` along `angles.tip`, corners at `cornerRadius`.
std::vector<ViewPoint> Triangle(ViewPoint centre, const ArrowAngles& angles, double tipRadius, double cornerRadius)
{
    // Point order is tip, left corner, right corner; the GPS outline closes by repeating the first
    // point.
    return {PointAt(centre, angles.tip, tipRadius), PointAt(centre, angles.left, cornerRadius),
            PointAt(centre, angles.right, cornerRadius)};
}

// Both callers pass a truncated speed minus 2, so the class is shifted two km/h below the speed.
std::int32_t BaseMarkerSize(std::int32_t v)
{
    if (v <= 0) return 5;
    if (v == 1) return 3;
    if (v == 2) return 5;
    if (v == 3) return 6;
    if (v == 4) return 7;
    if (v <= 7) return 8;
    if (v <= 11) return 9;
    if (v <= 49) return 10;
    return 11;
}

} // namespace

// Multiplying before dividing keeps precision: base 10 at width 480 gives 20, while width 100
// gives 1000 / 240 = 4.
std::int32_t MarkerSize(std::int32_t v, std::int32_t viewWidth)
{
    return SaturateToInt32(std::int64_t{BaseMarkerSize(v)} * viewWidth / 240);
}

// Cosine feeds x and sine feeds y: angle 0, radius 10 lands at (cx + 10, cy).
ViewPoint PointAt(ViewPoint centre, double angle, double radius)
{
    return Offset(centre, TruncToInt32(std::cos(angle) * radius), TruncToInt32(std::sin(angle) * radius));
}

// Course 0 gives -pi/2, so the tip is straight up (north); course 90 gives 0, so the tip points
// right (east).
ArrowAngles ArrowAnglesFor(double courseDegrees)
{
    const double a = courseDegrees * kPi / 180 - kPi / 2;
    return {a, a + 2 * kPi / 3, a - 2 * kPi / 3};
}

// ---- users ----------------------------------------------------------------------

std::string UserSpeedText(double speed)
{
    // Zero decimals; the number is wrapped in the unit text by the message function.
    return msg::UserMarkerSpeed(FormatFixed(speed, 0));
}

std::optional<UserMarker> BuildUserMarker(const ViewGeometry& view, const vistrel::VistrelUser& user,
                                          const TextMetrics& metrics)
{
    const std::int64_t px = view.ViewX(user.Lon);
    const std::int64_t py = view.ViewY(user.Lat);
    const std::int64_t w = view.width;
    const std::int64_t h = view.height;
    // Keeps users up to one view size beyond any edge: width 240 accepts px from -240 to 480, so
    // labels of users just off-screen can still reach in.
    if (px < -w || px > 2 * w || py < -h || py > 2 * h) return std::nullopt;

    UserMarker marker;
    const ViewPoint p{static_cast<std::int32_t>(px), static_cast<std::int32_t>(py)};
    marker.position = p;
    // Speed 13.7 truncates to 13, giving class 11, base 9, then scaled by the width.
    marker.size = MarkerSize(SaturateToInt32(std::int64_t{TruncToInt32(user.Speed)} - 2), view.width);
    // Rounds the size down to even: 19 becomes 18.
    const std::int32_t length = 2 * (marker.size / 2);
    // Length 18 gives (14 / 4 + 4) = 7.5, truncated to 7.
    const std::int32_t halfWidth = TruncToInt32((length - 4) / 4.0 + 4);
    // Length 18 gives an arrow 27 pixels long.
    marker.arrowLength = SaturateToInt32(std::int64_t{3} * length / 2);
    marker.arrowWidth = halfWidth;
    // Written as a negation, so a NaN speed draws an arrow.
    marker.arrow = !(user.Speed <= kUserStandingSpeed);

    Shapes& s = marker.shapes;
    if (!marker.arrow) {
        // Half width 7 gives a red disc of radius 3 over a yellow one of radius 5.
        const std::int32_t r = halfWidth / 2;
        s.emplace_back(CircleShape{p, r + 2, Pen{kRgbYellow}, kRgbYellow});
        s.emplace_back(CircleShape{p, r, Pen{kRgbRed}, kRgbRed});
    } else {
        const ArrowAngles angles = ArrowAnglesFor(user.Course);
        // Black shadow triangle one pixel down and right, then the filled arrow, then a black dot
        // on the position.
        s.emplace_back(
            PolygonShape{Triangle(Offset(p, 1, 1), angles, marker.arrowLength, halfWidth), Pen{kRgbBlack}, kRgbBlack});
        s.emplace_back(
            PolygonShape{Triangle(p, angles, marker.arrowLength, halfWidth), Pen{kRgbBlack}, kUserArrowFill});
        s.emplace_back(CircleShape{p, 2, Pen{kRgbBlack}, kRgbBlack});
    }

    // The label: a dotted box above the marker joined to it by two lines,
    // the speed in its lower half and the name in its upper half.
    const std::int64_t th = metrics.height;
    // The box extends the name's width to each side of the marker, so it is twice the name's width
    // plus two pixels.
    const std::int64_t nameWidth = metrics.width(user.Name);
    // The box's bottom edge is 6 pixels above the marker and its top edge two text heights higher.
    const std::int64_t y2 = std::int64_t{p.y} - 6;
    const ViewPoint boxLeft = {SaturateToInt32(p.x - nameWidth - 1), SaturateToInt32(y2)};
    const ViewPoint boxRight = {SaturateToInt32(p.x + nameWidth + 1), SaturateToInt32(y2)};
    const Pen dotted{kRgbWhite, LineStyle::Dotted};
    s.emplace_back(RectangleShape{{boxLeft.x, SaturateToInt32(y2 - 2 * th)}, boxRight, dotted, std::nullopt});
    // Two dotted lines from the box's bottom corners converge on the marker.
    s.emplace_back(LineShape{boxLeft, p, dotted});
    s.emplace_back(LineShape{boxRight, p, dotted});
    marker.speedText = UserSpeedText(user.Speed);
    // The white speed text sits one pixel right of and below the black copy drawn after it, acting
    // as its shadow.
    s.emplace_back(TextShape{
        marker.speedText, {SaturateToInt32(p.x - nameWidth), SaturateToInt32(y2 - th + 1)}, kRgbWhite, std::nullopt});
    s.emplace_back(TextShape{marker.speedText, {boxLeft.x, SaturateToInt32(y2 - th)}, kRgbBlack, std::nullopt});
    // The name fills the upper text row, starting at the box's left edge.
    s.emplace_back(TextShape{user.Name, {boxLeft.x, SaturateToInt32(y2 - 2 * th)}, kRgbRed, std::nullopt});
    return marker;
}

Shapes BuildUserMarkers(const ViewGeometry& view, std::span<const vistrel::VistrelUser> users,
                        const TextMetrics& metrics)
{
    Shapes shapes;
    // Users dropped by BuildUserMarker add nothing; the others' shapes are moved in, keeping list
    // order.
    for (const auto& user : users) {
        auto marker = BuildUserMarker(view, user, metrics);
        if (!marker) continue;
        for (auto& shape : marker->shapes) shapes.push_back(std::move(shape));
    }
    return shapes;
}

// ---- the centre and the GPS -------------------------------------------------

Shapes BuildCentreMark(const ViewGeometry& view, bool gpsFixValid)
{
    // Uses the view's centre pixel, not the map position.
    const std::int32_t cx = view.HalfWidth();
    const std::int32_t cy = view.HalfHeight();
    const Pen red{kRgbRed};
    auto line = [&](std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
        return LineShape{{cx + x1, cy + y1}, {cx + x2, cy + y2}, red};
    };
    // Without a fix the arms run 10 to 40 pixels out along the axes, leaving the centre open; with
    // a fix the same gap is left on the diagonals.
    if (!gpsFixValid) return {line(-40, 0, -10, 0), line(10, 0, 40, 0), line(0, -40, 0, -10), line(0, 10, 0, 40)};
    return {line(-40, -40, -10, -10), line(10, 10, 40, 40), line(40, -40, 10, -10), line(-10, 10, -40, 40)};
}

GpsReadoutTexts GpsReadout(const gps::GpsFix& fix)
{
    // Speed is truncated toward zero; the course is already a whole-degree value of the fix.
    return {msg::GpsCourseReadout(fix.WholeCourse), msg::GpsSpeedReadout(TruncToInt32(fix.Speed))};
}

Shapes BuildGpsMarker(const ViewGeometry& view, const gps::GpsFix& fix, const TextMetrics& metrics)
{
    Shapes s;
    const GpsReadoutTexts texts = GpsReadout(fix);
    const std::int64_t h = view.height;
    const std::int64_t th = metrics.height;
    // The shadow copies go one pixel right and down of the black ones, and the speed row lies one
    // text height above the course row.
    s.emplace_back(TextShape{texts.course, {21, SaturateToInt32(h - 34 - 4 * th)}, kRgbWhite, std::nullopt});
    s.emplace_back(TextShape{texts.speed, {21, SaturateToInt32(h - 34 - 5 * th)}, kRgbWhite, std::nullopt});
    s.emplace_back(TextShape{texts.course, {20, SaturateToInt32(h - 35 - 4 * th)}, kRgbBlack, std::nullopt});
    s.emplace_back(TextShape{texts.speed, {20, SaturateToInt32(h - 35 - 5 * th)}, kRgbBlack, std::nullopt});

    const ViewPoint centre{view.HalfWidth(), view.HalfHeight()};
    if (fix.Speed >= kGpsMovingSpeed) {
        // Speed 41 at width 240 gives class 39, size 10 and tip 20. The corners are then (20 - 8)
        // / 6 + 8 = 10.
        const std::int32_t tip = SaturateToInt32(2 * std::int64_t{MarkerSize(TruncToInt32(fix.Speed - 2), view.width)});
        const std::int32_t corner = (tip - 8) / 6 + 8;
        const ArrowAngles angles = ArrowAnglesFor(fix.Course);
        // The outline is drawn twice, a black copy shifted one pixel and then the green one;
        // repeating the first point closes the polyline.
        for (const auto& [shift, colour] : {std::pair{1, kRgbBlack}, std::pair{0, kRgbGreen}}) {
            std::vector<ViewPoint> outline = Triangle(Offset(centre, shift, shift), angles, tip, corner);
            outline.push_back(outline.front());
            s.emplace_back(PolylineShape{std::move(outline), Pen{colour}});
        }
        // The inner fill uses half the corner radius, so a narrower green arrow sits inside the
        // outline.
        s.emplace_back(PolygonShape{Triangle(centre, angles, tip, corner / 2), Pen{kRgbBlack}, kRgbGreen});
    } else {
        s.emplace_back(CircleShape{centre, 10, Pen{kRgbBlack}, kRgbGreen});
        s.emplace_back(CircleShape{centre, 5, Pen{kRgbBlack}, kRgbRed});
    }
    return s;
}

CentreCoordinateTexts CentreCoordinates(const ViewGeometry& view, const CoordinateStyle& style)
{
    const double lat = view.CentreLatitude();
    const double lon = view.CentreLongitude();
    // true selects the latitude form, false the longitude.
    return {CoordinateTextIn(style, true, lat, lon), CoordinateTextIn(style, false, lat, lon)};
}

Shapes BuildCentreCoordinates(const ViewGeometry& view, const CoordinateStyle& style, const TextMetrics& metrics)
{
    CentreCoordinateTexts texts = CentreCoordinates(view, style);
    const std::int64_t w = view.width;
    const std::int64_t h = view.height;
    const std::int64_t th = metrics.height;
    // Both texts are right-aligned: width 240 and text width 80 put the black latitude at x 150
    // and its shadow at 151.
    const std::int64_t latWidth = metrics.width(texts.latitude);
    const std::int64_t lonWidth = metrics.width(texts.longitude);
    auto at = [](std::int64_t x, std::int64_t y) { return ViewPoint{SaturateToInt32(x), SaturateToInt32(y)}; };
    return {
        TextShape{texts.latitude, at(w - latWidth - 9, h - 2 * th - 9), kRgbWhite, std::nullopt},
        TextShape{texts.longitude, at(w - lonWidth - 9, h - th - 4), kRgbWhite, std::nullopt},
        TextShape{texts.latitude, at(w - latWidth - 10, h - 2 * th - 10), kRgbBlack, std::nullopt},
        TextShape{texts.longitude, at(w - lonWidth - 10, h - th - 5), kRgbBlack, std::nullopt},
    };
}

Shapes BuildFocusFrame(const ViewGeometry& view, bool focused, bool blinkOn, Rgb background)
{
    // Red only when both focused and blinking; otherwise the colour contrasts with the background.
    const Rgb colour = focused && blinkOn ? kRgbRed : (background == kRgbWhite ? kRgbBlack : kRgbWhite);
    // The last column and row are width - 1 and height - 1, so the frame lies on the view's
    // outermost pixels.
    const std::int32_t right = view.width - 1;
    const std::int32_t bottom = view.height - 1;
    return {PolylineShape{{{0, 0}, {right, 0}, {right, bottom}, {0, bottom}, {0, 0}}, Pen{colour}}};
}

// ---- the selection -------------------------------------------------------------------

ViewRectangle SelectionRectangle(const ViewGeometry& view, const RegionEdges& edges)
{
    // Corners are projected as given, so a swapped region yields a rectangle with top-left to the
    // right or below.
    return {view.ViewPointOf(edges.topLat, edges.leftLon), view.ViewPointOf(edges.bottomLat, edges.rightLon)};
}

} // namespace orvane::mapview
