/*
 * Concatenates the overlay builders' shapes into one paint-ordered list, from the grids up to the
 * focus frame on top. The options switch the grid, scale and users on or off. The fix decides both
 * the centre cross's shape and whether the GPS marker is drawn.
 */
#include "mapview/MapOverlays.hpp"

#include "mapview/Attribution.hpp"
#include "mapview/MapGrid.hpp"
#include "mapview/MapMarkers.hpp"
#include "mapview/MapScale.hpp"

#include <iterator>

namespace orvane::mapview {
namespace {

void Append(Shapes& to, Shapes&& from)
{
    // The source's shapes are moved in at the end, keeping their order.
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

} // namespace

Shapes BuildOverlays(const OverlayInputs& in, const TextMetrics& metrics)
{
    Shapes shapes;
    // One style serves the grid and the centre coordinates, so both use the same datum and decimal
    // separator.
    const CoordinateStyle style = in.options.Style(in.decimalSeparator);
    if (in.options.gridShown) Append(shapes, BuildCoordinateGrid(in.view, style, metrics).shapes);
    if (in.options.scaleShown) {
        // A view where no scale length fits simply gets no scale grid.
        if (auto scale = BuildScaleGrid(in.view, metrics, in.decimalSeparator))
            Append(shapes, std::move(scale->shapes));
    }
    if (in.options.usersShown) Append(shapes, BuildUserMarkers(in.view, in.users, metrics));
    Append(shapes, BuildCentreMark(in.view, in.gpsFix.has_value()));
    if (in.gpsFix) Append(shapes, BuildGpsMarker(in.view, *in.gpsFix, metrics));
    Append(shapes, BuildCentreCoordinates(in.view, style, metrics));
    Append(shapes, BuildAttribution(in.view, in.attribution, metrics));
    Append(shapes, BuildFocusFrame(in.view, in.focused, in.blinkOn, in.background));
    return shapes;
}

} // namespace orvane::mapview
