#pragma once

// The switches of the map page that change what the view draws over its
// tiles: the coordinate grid, the scale grid, the position-service users,
// and the notation and datum of every coordinate text. The widget keeps one
// ViewOptions beside its MapViewModel, sets it from the check boxes and the
// two lists (cbGrid, cbScale, the "Connect Vistrel" action, cbCF, cbCD), and
// hands it to BuildOverlays at each paint.

#include "geo/CoordinateText.hpp"

#include <string>

namespace orvane::mapview {

/// How coordinates are written: the notation (index into
/// geo::kCoordinateFormatItems), the datum (index into
/// geo::kDisplayDatumItems) and the user's decimal separator. Indices
/// outside the lists are kept: an unknown notation writes the hemisphere
/// letter alone, an unknown datum shows WGS 84.
struct CoordinateStyle {
    int format = geo::kFormatDegrees;
    int datum = geo::kDisplayWgs84;
    char decimalSeparator = '.';
};

/// The text of one coordinate of a WGS 84 point in that style.
inline std::string CoordinateTextIn(const CoordinateStyle& style, bool isLatitude, double latitude, double longitude)
{
    return geo::CoordinateText(isLatitude, latitude, longitude, style.format, style.datum, style.decimalSeparator);
}

struct ViewOptions {
    bool gridShown = false;
    bool scaleShown = false;
    bool usersShown = false;
    int coordinateFormat = geo::kFormatDegrees;
    int displayDatum = geo::kDisplayWgs84;

    CoordinateStyle Style(char decimalSeparator) const
    {
        return CoordinateStyle{coordinateFormat, displayDatum, decimalSeparator};
    }
};

} // namespace orvane::mapview
