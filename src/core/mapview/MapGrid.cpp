/*
 * Builds the coordinate grid in two passes, meridians and then parallels. Each pass turns the
 * view's pixel edges into degrees and starts at FirstGridValue for the level's step. It shifts
 * each round value to WGS 84 when Pulkovo 1942 is the display datum, projects it to a view column
 * or row, and skips values that are not finite or do not fit. AddLine then stores each kept line's
 * shape, label shape and record. The results are `shapes` for painting and `lines` for callers
 * that need the positions.
 */
#include "mapview/MapGrid.hpp"

#include "geo/CoordinateText.hpp"
#include "geo/DatumShift.hpp"

#include <cmath>
#include <limits>

namespace orvane::mapview {
namespace {

/// Labels are black on the view's white text background.
constexpr Rgb kGridLabelBackground = kRgbWhite;
// Pixels from the top edge for meridian labels and from the left edge for parallel labels.
constexpr std::int32_t kLabelInset = 5;

// ViewX and ViewY return 64-bit values; a line is kept only if its position fits the 32-bit
// `position` field.
bool FitsInt32(std::int64_t v)
{
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

/// Step of the levels above 4 (shared by meridians and parallels).
double FineStep(std::int32_t level)
{
    // Reached only for levels above 4, from the two step functions below. Levels pair up (5–6,
    // 7–8, …), and any level past 16 gets the finest step.
    if (level <= 6) return 10;
    if (level <= 8) return 2;
    if (level <= 10) return 0.5;
    if (level <= 12) return 0.166666666667;
    if (level <= 14) return 0.05;
    if (level <= 16) return 0.016666666667;
    return 0.0027777778;
}

// The line and label are copied into `shapes` before `line` is moved into `lines`. Reversing the
// order would copy moved-from shapes.
void AddLine(CoordinateGrid& grid, GridLine line)
{
    grid.shapes.emplace_back(line.line);
    grid.shapes.emplace_back(line.label);
    grid.lines.push_back(std::move(line));
}

} // namespace

// Level 4 or below gives 30; level 9, for example, gives FineStep's 0.5.
double MeridianStep(std::int32_t level)
{
    return level <= 4 ? 30 : FineStep(level);
}

// Parallels are denser than meridians at low levels: level 2 gives 20, against 30 for meridians.
double ParallelStep(std::int32_t level)
{
    if (level <= 1) return 30;
    if (level <= 2) return 20;
    if (level <= 4) return 15;
    return FineStep(level);
}

// Ties go to the even neighbour: 2.5 → 2, 3.5 → 4, and -2.5 → -2, because floor is -3, fmod(-3, 2)
// is -1 and the result is -3 + 1.
double RoundHalfEven(double value)
{
    const double down = std::floor(value);
    const double diff = value - down;
    if (diff < 0.5) return down;
    if (diff > 0.5) return down + 1;
    return std::fmod(down, 2) == 0 ? down : down + 1;
}

// Edge 37.3 with step 10 gives (27.3 / 10) = 2.73 → 3 → 30, while edge 32 gives 2.2 → 2 → 20. The
// result therefore lands between one and two steps before the edge or closer, depending on
// rounding.
double FirstGridValue(double edge, double step)
{
    return step * RoundHalfEven((edge - step) / step);
}

CoordinateGrid BuildCoordinateGrid(const ViewGeometry& view, const CoordinateStyle& style, const TextMetrics& metrics)
{
    CoordinateGrid grid;
    // With Pulkovo the loops step through round Pulkovo values and convert each one; otherwise
    // grid value and WGS value are the same.
    const bool pulkovo = style.datum == geo::kDisplayPulkovo1942;
    const std::int32_t level = view.level;
    const double centreLat = view.CentreLatitude();
    const double centreLon = view.CentreLongitude();
    const Pen pen{kRgbRed};

    // ---- meridians ----
    double west = geo::ViewPixelXToLon(SaturateToInt32(std::int64_t{view.centreX} - view.HalfWidth()), level);
    // The view's right edge; the left edge is converted the same way just above. Edge sums are
    // done in 64 bits and saturated before conversion.
    double east = geo::ViewPixelXToLon(SaturateToInt32(std::int64_t{view.centreX} + view.HalfWidth()), level);
    // An east edge between 180 and 181 stays as it is. Only one beyond 181 is pulled back to 180.
    if (west < -180) west = -180;
    if (east > 181) east = 180;
    const double lonStep = MeridianStep(level);
    double g = FirstGridValue(west, lonStep);
    // Rounding can land a step west of -180; clamping makes -180 the first meridian in that case.
    if (g < -180) g = -180;
    for (; g <= east; g += lonStep) {
        // Every meridian is shifted at the view's centre latitude, so each stays one vertical
        // line.
        const double lon = pulkovo ? geo::PulkovoToWgsLon(centreLat, g, 0) : g;
        if (!std::isfinite(lon)) continue;
        const std::int64_t x = view.ViewX(lon);
        if (!FitsInt32(x)) continue;
        GridLine line;
        line.meridian = true;
        line.gridValue = g;
        line.wgsValue = lon;
        line.position = static_cast<std::int32_t>(x);
        line.line = LineShape{{line.position, 0}, {line.position, view.height}, pen};
        // The false flag selects the longitude form, as in CentreCoordinates. The label is
        // formatted from the shifted WGS value at the centre latitude.
        std::string text = CoordinateTextIn(style, false, centreLat, lon);
        const std::int32_t width = metrics.width(text);
        // Centres the label on the line: x 200 with width 41 puts its left edge at 180 (41 / 2 =
        // 20).
        line.label =
            TextShape{std::move(text), {SaturateToInt32(x - width / 2), kLabelInset}, kRgbBlack, kGridLabelBackground};
        AddLine(grid, std::move(line));
    }

    // ---- parallels ----
    const double south = geo::ViewPixelYToLat(SaturateToInt32(std::int64_t{view.centreY} + view.HalfHeight()), level);
    // View y grows downwards, so the top edge (centre minus half the height) is the north edge,
    // and the bottom edge just above is the south edge.
    const double north = geo::ViewPixelYToLat(SaturateToInt32(std::int64_t{view.centreY} - view.HalfHeight()), level);
    const double latStep = ParallelStep(level);
    for (g = FirstGridValue(south, latStep); g <= north; g += latStep) {
        // The grid's start may lie beyond the south pole (a view reaching
        // past the world's edge at a low level); such a value has no row.
        if (g <= -90 || g >= 90) continue;
        // Each parallel is shifted at the view's centre longitude.
        const double lat = pulkovo ? geo::PulkovoToWgsLat(g, centreLon, 0) : g;
        // The shift can push a value onto or past a pole, so the range is checked again after it.
        if (!std::isfinite(lat) || lat <= -90 || lat >= 90) continue;
        const std::int64_t y = view.ViewY(lat);
        if (!FitsInt32(y)) continue;
        GridLine line;
        line.meridian = false;
        line.gridValue = g;
        line.wgsValue = lat;
        line.position = static_cast<std::int32_t>(y);
        line.line = LineShape{{0, line.position}, {view.width, line.position}, pen};
        std::string text = CoordinateTextIn(style, true, lat, centreLon);
        // Centres the label vertically on the row, inset from the left edge.
        line.label = TextShape{
            std::move(text), {kLabelInset, SaturateToInt32(y - metrics.height / 2)}, kRgbBlack, kGridLabelBackground};
        AddLine(grid, std::move(line));
    }
    return grid;
}

} // namespace orvane::mapview
