#pragma once

// The coordinate grid over the map view: red meridians and parallels at
// round values of the level's step, each labelled with its coordinate text.
// With Pulkovo 1942 as the display datum the lines fall on round Pulkovo
// 1942 values (shifted to WGS 84 at the view's centre) and their labels
// read those values.
//
// The widget calls BuildCoordinateGrid at each paint while the grid is
// switched on and paints `shapes` as they come (each line followed by its
// label, meridians first). The rest of the result says where each line went.

#include "mapview/ViewOptions.hpp"
#include "mapview/ViewShapes.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::mapview {

/// Degrees between meridians at a level: 30 up to level 4, then 10, 2,
/// 0.5, 10', 3', 1' and 10" for every second level beyond.
double MeridianStep(std::int32_t level);
/// Degrees between parallels: 30 at level 1, 20 at 2, 15 up to 4, then as
/// the meridians.
double ParallelStep(std::int32_t level);

/// Round to the nearest whole number, halves to the even one.
double RoundHalfEven(double value);

/// The first grid value at or before `edge`: step x RoundHalfEven((edge -
/// step) / step). It lies one or two steps before the edge, so a line just
/// outside the view still carries its label into it.
double FirstGridValue(double edge, double step);

struct GridLine {
    bool meridian = false;     // a meridian (vertical) or a parallel (horizontal)
    double gridValue = 0;      // the round value in the display datum
    double wgsValue = 0;       // where it lies in WGS 84
    std::int32_t position = 0; // view column of a meridian, view row of a parallel
    LineShape line;
    TextShape label;
};

struct CoordinateGrid {
    std::vector<GridLine> lines; // meridians west to east, then parallels south to north
    Shapes shapes;               // each line, then its label
};

/// The grid of a view. Meridians run from the western to the eastern edge
/// of the view (west limited to 180 W; an east edge beyond 181 E reads as
/// 180 E); parallels from the southern to the northern edge. A parallel at
/// or beyond a pole has no place on the map and is left out, as is a line
/// whose value or position is not a finite number.
CoordinateGrid BuildCoordinateGrid(const ViewGeometry& view, const CoordinateStyle& style, const TextMetrics& metrics);

} // namespace orvane::mapview
