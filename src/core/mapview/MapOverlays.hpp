#pragma once

// Everything the map view draws after its tiles and the inverted selection,
// in one list: the coordinate grid and the scale grid when switched on, the
// users when shown, the centre mark, the GPS read-out and marker while a fix
// is valid, the centre's coordinates, the tile source's credit and the
// focus frame. A paint is then:
//
//   cells = model.PreparePaint(w, h)         -> copy each cell's tile image
//   if model.SelectionShown()                -> invert SelectionRectangle(...)
//   PaintShapes(BuildOverlays(inputs, fontMetrics))

#include "gps/GpsFix.hpp"
#include "mapview/ViewOptions.hpp"
#include "mapview/ViewShapes.hpp"
#include "vistrel/VistrelUsers.hpp"

#include <optional>
#include <span>
#include <string>

namespace orvane::mapview {

struct OverlayInputs {
    ViewGeometry view;
    ViewOptions options;
    char decimalSeparator = '.';
    std::span<const vistrel::VistrelUser> users;
    /// The last fix while it is valid (the view then follows it).
    std::optional<gps::GpsFix> gpsFix;
    bool focused = false;
    bool blinkOn = false;
    Rgb background = kRgbWhite;
    /// The shown layer's credit (AttributionText); empty for none.
    std::string attribution;
};

Shapes BuildOverlays(const OverlayInputs& inputs, const TextMetrics& metrics);

} // namespace orvane::mapview
