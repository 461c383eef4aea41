/*
 * Builds the pointer texts of the status bar, first the fixed captions, then the coordinates.
 */
#include "mapview/StatusTexts.hpp"

#include "util/Messages.hpp"

namespace orvane::mapview {

PointerStatus InitialPointerStatus()
{
    return {std::string(msg::kLatitudePanelInitial), std::string(msg::kLongitudePanelInitial)};
}

PointerStatus PointerStatusTexts(double latitude, double longitude, const CoordinateStyle& style)
{
    // The flag picks the latitude text (true) or the longitude text (false) of the same point.
    return {CoordinateTextIn(style, true, latitude, longitude), CoordinateTextIn(style, false, latitude, longitude)};
}

} // namespace orvane::mapview
