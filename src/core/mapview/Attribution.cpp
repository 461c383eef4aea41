/*
 * Chooses the map type shown at a level and its attribution text, then lays that text out as two
 * text shapes: a white copy offset one pixel right and down, followed by a black copy. The usual
 * order is ShownMapType, then AttributionText, then BuildAttribution.
 */
#include "mapview/Attribution.hpp"

#include "util/Messages.hpp"

namespace orvane::mapview {
namespace {

constexpr tiles::MapType kLevelOneMapType = tiles::kGoogleSurface;
constexpr std::int32_t kCornerInset = 4;

} // namespace

tiles::MapType ShownMapType(tiles::MapType mapType, std::int32_t level)
{
    // Level 1 shows kLevelOneMapType whatever type was asked for.
    return level == 1 ? kLevelOneMapType : mapType;
}

std::string_view BuiltInAttribution(tiles::MapType mapType)
{
    return tiles::SourceOf(mapType) == tiles::SourceCode::OpenStreetMap ? msg::kOpenStreetMapAttribution
                                                                        : std::string_view{};
}

std::string AttributionText(tiles::MapType shownMapType, std::string_view configured)
{
    // A non-empty configured text always wins. Otherwise only OpenStreetMap sources get a built-in
    // text, and other sources get an empty one.
    return std::string(configured.empty() ? BuiltInAttribution(shownMapType) : configured);
}

Shapes BuildAttribution(const ViewGeometry& view, std::string_view text, const TextMetrics& metrics)
{
    if (text.empty()) return {};
    // For example, view height 600 and text height 12 give y = 584. Saturation keeps extreme sizes
    // within int32.
    const std::int32_t y = SaturateToInt32(std::int64_t{view.height} - metrics.height - kCornerInset);
    return {
        TextShape{std::string(text), {kCornerInset + 1, SaturateToInt32(std::int64_t{y} + 1)}, kRgbWhite, std::nullopt},
        TextShape{std::string(text), {kCornerInset, y}, kRgbBlack, std::nullopt},
    };
}

} // namespace orvane::mapview
