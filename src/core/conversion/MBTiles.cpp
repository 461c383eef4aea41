/*
 * Maps tile grid positions to geographic bounds by spherical Mercator, where a level has
 * 2^(level-1) tiles per side, and gathers those bounds into a TileExtent as tiles are added.
 * ChooseCenter, BoundsText and CenterText build the MBTiles bounds and center texts from an extent
 * and a map description. ParseBounds and ParseCenter read such texts back, refusing any wrong
 * count, non-finite number or out-of-range value.
 */
#include "conversion/MBTiles.hpp"

#include "image/TileFormat.hpp"
#include "util/NumberText.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <system_error>
#include <vector>

namespace orvane::conversion {

namespace {

/// Longitude of the western edge of tile column `x` of a level with `n`
/// tiles per side.
double EdgeLon(double x, double n)
{
    // Column 0 gives -180 and column n gives 180.
    return x / n * 360.0 - 180.0;
}

/// Latitude of the northern edge of tile row `y` (inverse spherical Mercator).
double EdgeLat(double y, double n)
{
    // Row 0 gives about 85.05 degrees north, and row n/2 gives the equator.
    return std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y / n))) * 180.0 / std::numbers::pi;
}

std::string NumberText(double v)
{
    char text[32];
    // to_chars writes the shortest text that reads back to the same value; if it fails, the text
    // "0" is used.
    const auto r = std::to_chars(text, text + sizeof text, v);
    return r.ec == std::errc{} ? std::string(text, r.ptr) : std::string("0");
}

/// Splits at commas; the parts keep their blanks.
std::vector<std::string_view> SplitCommas(std::string_view text)
{
    std::vector<std::string_view> parts;
    // "a,,b" gives three parts, the middle one empty; text without a comma, even empty text, gives
    // one part.
    for (;;) {
        const std::size_t comma = text.find(',');
        parts.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) return parts;
        text.remove_prefix(comma + 1);
    }
}

std::optional<std::vector<double>> ParseNumbers(std::string_view text, std::size_t count)
{
    const auto parts = SplitCommas(text);
    // Exactly `count` parts are needed, so a trailing comma makes one too many.
    if (parts.size() != count) return std::nullopt;
    std::vector<double> values;
    for (std::string_view part : parts) {
        const auto v = ParseDouble(part);
        if (!v || !std::isfinite(*v)) return std::nullopt;
        values.push_back(*v);
    }
    return values;
}

bool ValidLon(double lon)
{
    return lon >= -180.0 && lon <= 180.0;
}
bool ValidLat(double lat)
{
    return lat >= -90.0 && lat <= 90.0;
}

} // namespace

GeoBounds TileArea(std::int32_t x, std::int32_t y, std::int32_t level)
{
    // Level 1 is one tile covering the world; at level 2, x=1 spans longitude 0 to 180.
    const double n = std::ldexp(1.0, level - 1);
    GeoBounds area;
    area.west = EdgeLon(x, n);
    area.east = EdgeLon(static_cast<double>(x) + 1, n);
    area.north = EdgeLat(y, n);
    area.south = EdgeLat(static_cast<double>(y) + 1, n);
    return area;
}

void TileExtent::Add(std::int32_t x, std::int32_t y, std::int32_t level)
{
    const GeoBounds area = TileArea(x, y, level);
    // The first tile sets the bounds and both levels; each later tile widens them.
    if (Empty()) {
        m_bounds = area;
        m_lowestLevel = m_highestLevel = level;
        return;
    }
    m_bounds.west = std::min(m_bounds.west, area.west);
    m_bounds.south = std::min(m_bounds.south, area.south);
    m_bounds.east = std::max(m_bounds.east, area.east);
    m_bounds.north = std::max(m_bounds.north, area.north);
    m_lowestLevel = std::min(m_lowestLevel, level);
    m_highestLevel = std::max(m_highestLevel, level);
}

MBTilesCenter ChooseCenter(const MapDescription& description, const GeoBounds& bounds, std::int32_t minZoom,
                           std::int32_t maxZoom)
{
    MBTilesCenter center;
    // A centre outside the tiles' bounds is replaced by the midpoint of the bounds.
    if (bounds.Contains(description.centreLat, description.centreLon)) {
        center.lat = description.centreLat;
        center.lon = description.centreLon;
    } else {
        center.lat = (bounds.south + bounds.north) / 2;
        center.lon = (bounds.west + bounds.east) / 2;
    }
    // The upper limit is raised to minZoom when maxZoom is smaller, because std::clamp needs low
    // <= high.
    center.zoom = std::clamp(ZoomOfLevel(description.startLevel), minZoom, std::max(minZoom, maxZoom));
    return center;
}

std::string BoundsText(const GeoBounds& bounds)
{
    return NumberText(bounds.west) + "," + NumberText(bounds.south) + "," + NumberText(bounds.east) + "," +
           NumberText(bounds.north);
}

std::string CenterText(const MBTilesCenter& center)
{
    // MBTiles order: longitude before latitude; bounds go west, south, east, north.
    return NumberText(center.lon) + "," + NumberText(center.lat) + "," + std::to_string(center.zoom);
}

std::optional<GeoBounds> ParseBounds(std::string_view text)
{
    const auto v = ParseNumbers(text, 4);
    if (!v) return std::nullopt;
    const GeoBounds bounds{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
    if (!ValidLon(bounds.west) || !ValidLon(bounds.east) || !ValidLat(bounds.south) || !ValidLat(bounds.north))
        return std::nullopt;
    // Bounds with west east of east are refused, so bounds crossing the 180th meridian are
    // refused.
    if (bounds.west > bounds.east || bounds.south > bounds.north) return std::nullopt;
    return bounds;
}

std::optional<MBTilesCenter> ParseCenter(std::string_view text)
{
    const auto v = ParseNumbers(text, 3);
    if (!v || !ValidLon((*v)[0]) || !ValidLat((*v)[1])) return std::nullopt;
    const double zoom = (*v)[2];
    if (zoom < 0 || zoom > kMaxMBTilesZoom) return std::nullopt;
    // A fractional zoom is truncated: 3.7 becomes 3.
    return MBTilesCenter{(*v)[0], (*v)[1], static_cast<std::int32_t>(zoom)};
}

std::string_view FormatOfTiles(std::uint64_t jpegTiles, std::uint64_t pngTiles)
{
    // Ties, including zero of each, give "jpg".
    return pngTiles > jpegTiles ? "png" : "jpg";
}

bool IsImageTile(std::span<const std::uint8_t> data)
{
    const image::TileFormat format = image::SniffTileFormat(data);
    return format == image::TileFormat::Jpeg || format == image::TileFormat::Png;
}

} // namespace orvane::conversion
