#pragma once

// What the map view draws, as plain values. The overlay builders (grid,
// scale, users, GPS, centre mark and texts) return Shapes in drawing order;
// the widget walks the list and paints each item as it is, with a pen of
// width 1, mapping Rgb to its colour type. Nothing here measures text: a
// builder that places text is handed TextMetrics, which the widget fills
// from its font.
//
// Coordinates are view pixels: (0, 0) is the top-left corner of the view, x
// grows to the right and y downwards. Positions far outside the view are
// saturated to the 32-bit range; such items are never visible.

#include "geo/TileGrid.hpp"
#include "util/Rgb.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::mapview {


struct ViewPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const ViewPoint&) const = default;
};

enum class LineStyle { Solid, Dotted };

struct Pen {
    Rgb colour;
    LineStyle style = LineStyle::Solid;
    bool operator==(const Pen&) const = default;
};

/// A straight line from `from` to `to`.
struct LineShape {
    ViewPoint from;
    ViewPoint to;
    Pen pen;
};

/// Connected lines through the points in order (closed when the last point
/// repeats the first).
struct PolylineShape {
    std::vector<ViewPoint> points;
    Pen pen;
};

/// A filled polygon with an outline.
struct PolygonShape {
    std::vector<ViewPoint> points;
    Pen pen;
    Rgb fill;
};

/// The circle inscribed in the box (centre - radius) .. (centre + radius),
/// outlined with `pen` and filled when `fill` is set.
struct CircleShape {
    ViewPoint centre;
    std::int32_t radius = 0;
    Pen pen;
    std::optional<Rgb> fill;
};

/// A rectangle between two corners, outlined with `pen`, filled when `fill`
/// is set.
struct RectangleShape {
    ViewPoint topLeft;
    ViewPoint bottomRight;
    Pen pen;
    std::optional<Rgb> fill;
};

/// Text whose top-left corner is at `topLeft`; with `background` the text's
/// box is filled first, otherwise the text is drawn transparently.
struct TextShape {
    std::string text;
    ViewPoint topLeft;
    Rgb colour;
    std::optional<Rgb> background;
};

using Shape = std::variant<LineShape, PolylineShape, PolygonShape, CircleShape, RectangleShape, TextShape>;
using Shapes = std::vector<Shape>;

/// The widget's font, as the builders need it: the advance width of a text
/// and the line height (the same for every text).
struct TextMetrics {
    std::function<std::int32_t(std::string_view)> width;
    std::int32_t height = 0;
};

/// A value saturated into the 32-bit range.
constexpr std::int32_t SaturateToInt32(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

/// A finite real truncated toward zero and saturated into the 32-bit
/// range; NaN gives 0.
inline std::int32_t TruncToInt32(double v)
{
    if (!(v == v)) return 0;
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

/// What a paint shows: the level, the world pixel at the centre (view
/// variant of the grid) and the view's size. A widget takes it from the
/// view model after PreparePaint: {Level(), CentreX(), CentreY(), Width(),
/// Height()}.
struct ViewGeometry {
    std::int32_t level = 1;
    std::int32_t centreX = 127;
    std::int32_t centreY = 127;
    std::int32_t width = 0;
    std::int32_t height = 0;

    std::int32_t HalfWidth() const { return width / 2; }
    std::int32_t HalfHeight() const { return height / 2; }

    /// The centre in degrees, as a paint recomputes it.
    double CentreLatitude() const { return geo::ViewPixelYToLat(centreY, level); }
    double CentreLongitude() const { return geo::ViewPixelXToLon(centreX, level); }

    /// View column of a longitude and view row of a latitude (64-bit: the
    /// grid's values minus the centre may leave the 32-bit range).
    std::int64_t ViewX(double lon) const
    {
        return std::int64_t{geo::ViewLonToPixelX(level, lon)} - centreX + HalfWidth();
    }
    std::int64_t ViewY(double lat) const
    {
        return std::int64_t{geo::ViewLatToPixelY(level, lat)} - centreY + HalfHeight();
    }
    ViewPoint ViewPointOf(double lat, double lon) const
    {
        return {SaturateToInt32(ViewX(lon)), SaturateToInt32(ViewY(lat))};
    }
};

} // namespace orvane::mapview
