#pragma once

// Icons of the toolbar actions that no standard icon describes: the
// desktop's icon theme gives them where it has them, else pictures drawn
// here say what the action does.

#include <QIcon>

namespace orvane::gui {

/// "Assemble": several maps merged into one ("merge" in the theme).
QIcon AssembleIcon();
/// GeoTIFF calibration: a picture on the Earth's grid ("image-tiff", then
/// "image-x-generic" in the theme).
QIcon GeoTiffIcon();

} // namespace orvane::gui
