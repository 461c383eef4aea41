#pragma once

// The credit line a tile source asks for. The widget draws
// BuildAttribution(view, AttributionText(ShownMapType(type, level),
// configured), metrics) in the lower-left corner of every paint; an empty
// text draws nothing. `configured` is the text a maps.ini entry gives for
// that map type (empty when it gives none).

#include "mapview/ViewShapes.hpp"
#include "tiles/TileSourceCatalogue.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::mapview {

/// The map type whose tiles a view of `mapType` shows at `level`: at level 1
/// the one world tile is always Google Surface's.
tiles::MapType ShownMapType(tiles::MapType mapType, std::int32_t level);

/// The built-in credit of a map type: "© OpenStreetMap contributors" for
/// every OpenStreetMap layer, nothing for the others.
std::string_view BuiltInAttribution(tiles::MapType mapType);

/// The credit to draw: the configured text when there is one, else the
/// built-in one (so a maps.ini entry cannot drop the OpenStreetMap credit
/// by leaving its text empty).
std::string AttributionText(tiles::MapType shownMapType, std::string_view configured = {});

/// The credit in the lower-left corner, black with a white shadow one pixel
/// to the lower right; nothing for an empty text.
Shapes BuildAttribution(const ViewGeometry& view, std::string_view text, const TextMetrics& metrics);

} // namespace orvane::mapview
