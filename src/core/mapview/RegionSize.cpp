/*
 * Turns region edges, from a selection or from edit texts, into tile-aligned pixel bounds, tile
 * ranges and counts at a level, and builds compile-list entries. MakeCompileRegion chains the
 * steps. FillRegionEdits clamps the edges and rounds them through five-decimal text, and
 * UpdateRegionSize checks the level and sizes the region. HasExtent then rejects a flat region,
 * and RegionCaption names the entry.
 */
#include "mapview/RegionSize.hpp"

#include "geo/TileGrid.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"
#include "util/NumberText.hpp"

#include <algorithm>

namespace orvane::mapview {
namespace {

constexpr std::int64_t kTilePixels = 256;

/// Clamps into [-limit, limit]; NaN stays NaN (the grid reads it as 0).
double ClampTo(double value, double limit)
{
    return std::clamp(value, -limit, limit);
}

RegionEdges Clamp(const RegionEdges& e)
{
    // Latitudes and longitudes are limited separately, by kMaxRegionLatitude and
    // kMaxRegionLongitude.
    return {ClampTo(e.topLat, kMaxRegionLatitude), ClampTo(e.leftLon, kMaxRegionLongitude),
            ClampTo(e.bottomLat, kMaxRegionLatitude), ClampTo(e.rightLon, kMaxRegionLongitude)};
}

double ParseEdit(std::string_view text)
{
    const auto value = ParseDouble(text);
    if (!value) throw Error(msg::NotAFloatingPointValue(text));
    return *value;
}

void CheckLevel(std::int32_t level)
{
    if (level < kMinRegionLevel || level > kMaxRegionLevel) throw Error(msg::RegionLevelOutOfRange(level));
}

} // namespace

std::string RegionEditText(double degrees)
{
    return FormatFixed(degrees, 5);
}

RegionEdges FillRegionEdits(const RegionEdges& selected)
{
    const RegionEdges clamped = Clamp(selected);
    // The round trip makes the stored edges equal what the edit fields show; a text that does not
    // parse back keeps the clamped value.
    auto viaText = [](double v) { return ParseDouble(RegionEditText(v)).value_or(v); };
    return {viaText(clamped.topLat), viaText(clamped.leftLon), viaText(clamped.bottomLat), viaText(clamped.rightLon)};
}

bool HasExtent(const RegionEdges& edges)
{
    // A region is flat when either its latitudes or its longitudes coincide.
    return edges.topLat != edges.bottomLat && edges.leftLon != edges.rightLon;
}

RegionSize UpdateRegionSize(const RegionEdges& edges, std::int32_t level)
{
    CheckLevel(level);
    const RegionEdges e = Clamp(edges);
    // Clamped edges keep every pixel within [0, 2^26] at level 18, so the
    // 64-bit sums and the product below cannot overflow.
    const std::int64_t x1 = (geo::LonToPixelX(level, e.leftLon) / kTilePixels) * kTilePixels;
    const std::int64_t x2 = (geo::LonToPixelX(level, e.rightLon) / kTilePixels + 1) * kTilePixels;
    const std::int64_t y1 = (geo::LatToPixelY(level, e.topLat) / kTilePixels) * kTilePixels;
    const std::int64_t y2 = (geo::LatToPixelY(level, e.bottomLat) / kTilePixels + 1) * kTilePixels;

    RegionSize size;
    size.width = x2 - x1;
    size.height = y2 - y1;
    // Width and height are whole tiles, so the division is exact.
    size.tileCount = size.width * size.height / (kTilePixels * kTilePixels);
    size.firstColumn = x1 / kTilePixels;
    size.lastColumn = x2 / kTilePixels - 1;
    size.firstRow = y1 / kTilePixels;
    size.lastRow = y2 / kTilePixels - 1;
    size.mapDimText = std::to_string(size.width) + "x" + std::to_string(size.height);
    size.tileCountText = std::to_string(size.tileCount);
    return size;
}

RegionSize UpdateRegionSize(std::string_view top, std::string_view left, std::string_view bottom,
                            std::string_view right, std::int32_t level)
{
    // The texts are parsed top, left, bottom, right; the first one that is not a number throws
    // before the level is checked.
    return UpdateRegionSize(RegionEdges{ParseEdit(top), ParseEdit(left), ParseEdit(bottom), ParseEdit(right)}, level);
}

std::string RegionCaption(std::int32_t level, std::string_view tileCountText, std::string_view layerName)
{
    // An example caption is "12/40:" followed by the layer name.
    std::string caption = std::to_string(level) + "/" + std::string(tileCountText) + ":" + std::string(layerName);
    // Cut by characters, never inside a UTF-8 sequence.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // Continuation bytes are not counted, so the cut falls at the start of the 251st
        // character.
        if ((static_cast<unsigned char>(caption[i]) & 0xC0) == 0x80) continue;
        if (chars == kMaxCaptionLength) {
            caption.resize(i);
            break;
        }
        ++chars;
    }
    return caption;
}

CompileRegion MakeCompileRegion(const RegionEdges& selected, std::int32_t level, std::uint8_t mapType,
                                std::string_view layerName)
{
    const RegionEdges edges = FillRegionEdits(selected);
    // A bad level throws here, before a flat region is reported.
    const RegionSize size = UpdateRegionSize(edges, level);
    if (!HasExtent(edges)) throw Error(std::string(msg::kRegionWithoutExtent));
    CompileRegion region;
    region.topLat = edges.topLat;
    region.leftLon = edges.leftLon;
    region.bottomLat = edges.bottomLat;
    region.rightLon = edges.rightLon;
    region.level = level;
    region.mapType = mapType;
    region.caption = RegionCaption(level, size.tileCountText, layerName);
    return region;
}

std::string LayerName(std::uint8_t mapType)
{
    // The first item with the same map type names the layer; an unknown type 7 yields "MT 7".
    for (const auto& item : kMapTypeItems)
        if (item.mapType == mapType) return std::string(item.caption);
    return "MT " + std::to_string(mapType);
}

} // namespace orvane::mapview
