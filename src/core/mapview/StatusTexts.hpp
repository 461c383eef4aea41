#pragma once

// The pointer position in the status bar of the map page. The widget reads
// InitialPointerStatus into panels 5 and 6 at start, and on every pointer
// move over the view writes PointerStatusTexts of the model's
// PointToLatitude(y) and PointToLongitude(x).

#include "mapview/ViewOptions.hpp"

#include <string>

namespace orvane::mapview {

struct PointerStatus {
    std::string latitude;  // panel 5
    std::string longitude; // panel 6
    bool operator==(const PointerStatus&) const = default;
};

/// "Lat" and "Lon", before the pointer first moves over the view.
PointerStatus InitialPointerStatus();

/// The coordinate texts of a WGS 84 point in the page's style.
PointerStatus PointerStatusTexts(double latitude, double longitude, const CoordinateStyle& style);

} // namespace orvane::mapview
