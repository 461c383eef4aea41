#pragma once

// The metric scale grid over the map view: a square grid centred on the
// view whose side is a round length (1-2-5 series) close to a third of the
// view's width at the centre's latitude, with its length as a label
// ("20000km", "200m").
//
// The widget calls BuildScaleGrid at each paint while the scale is switched
// on and paints `shapes` as they come (a dark shadow grid one pixel to the
// lower right, the light grid, the label). No grid is drawn when no length
// fits (a view narrower than three pixels, or a centre at a pole).

#include "mapview/ViewShapes.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane::mapview {

/// The candidate lengths in kilometres, largest first.
inline constexpr std::array<double, 30> kScaleLengthsKm = {
    50000, 20000, 10000, 5000, 2000, 1000, 500,   200,   100,   50,     20,     10,     5,       2,       1,
    0.5,   0.2,   0.1,   0.05, 0.02, 0.01, 0.005, 0.002, 0.001, 0.0005, 0.0002, 0.0001, 0.00005, 0.00002, 0.00001,
};

/// Earth radius of the scale arithmetic: 40000 km / 2 pi.
inline constexpr double kScaleEarthRadiusKm = 6366.1977236758;

inline constexpr Rgb kScaleShadowColour{48, 48, 48};
inline constexpr Rgb kScaleLineColour{208, 208, 208};

struct ScaleChoice {
    double lengthKm = 0;   // the chosen candidate
    std::string valueText; // its number in the unit: whole kilometres or metres
    std::string unit;      // "km" or "m"
    std::int32_t step = 0; // its length in view pixels at the centre's latitude
    std::string Label() const { return valueText + unit; }
};

/// The largest candidate not longer than the ground distance across a third
/// of the view's width (width div 3 pixels) at `centreLatitude`, and its
/// pixel length. A length of a kilometre or more is shown in whole
/// kilometres, a shorter one in whole metres; below one metre (only in a
/// view a few pixels wide) in metres with the decimals it needs, written
/// with `decimalSeparator`. nullopt when no candidate fits.
std::optional<ScaleChoice> ScaleStep(std::int32_t level, std::int32_t viewWidth, double centreLatitude,
                                     char decimalSeparator = '.');

struct ScaleGrid {
    ScaleChoice choice;
    /// Positions of the grid lines: x of the vertical ones, y of the
    /// horizontal ones, 8 on each side of the centre, nearest first
    /// (left, right, left, right, ...).
    std::vector<std::int32_t> columns;
    std::vector<std::int32_t> rows;
    Shapes shapes;
};

/// The grid of a view at the centre's latitude; nullopt as ScaleStep.
std::optional<ScaleGrid> BuildScaleGrid(const ViewGeometry& view, const TextMetrics& metrics,
                                        char decimalSeparator = '.');

} // namespace orvane::mapview
