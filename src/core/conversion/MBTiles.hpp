#pragma once

// The rules of the MBTiles container (an SQLite database of tiles, version
// 1.3) that need no database: how our levels and rows become its zoom levels
// and TMS rows, and the metadata texts "bounds", "center" and "format".
//
// Level L is zoom L - 1 (level 1, the one world tile, is zoom 0). Rows count
// from the south: tile_row = 2^zoom - 1 - y, where y counts from the north.

#include "conversion/MapWriter.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane::conversion {

/// The deepest zoom the reader and writer take: level 32, the deepest a
/// package names (x and y stay 32-bit).
inline constexpr std::int32_t kMaxMBTilesZoom = 31;

/// "\"SQLite format 3\" and a NUL", the first 16 bytes of every database.
inline constexpr std::string_view kSQLiteFileHeader{"SQLite format 3\0", 16};
/// The application id of MBTiles files ("MPBX"), in the database header.
inline constexpr std::int32_t kMBTilesApplicationId = 0x4d504258;

constexpr std::int32_t ZoomOfLevel(std::int32_t level)
{
    return level - 1;
}
constexpr std::int32_t LevelOfZoom(std::int32_t zoom)
{
    return zoom + 1;
}
/// tile_row of row `y` (from the north) at `zoom`, and back: the flip is
/// its own inverse. Precondition: 0 <= zoom <= kMaxMBTilesZoom.
constexpr std::int64_t FlipTileRow(std::int64_t row, std::int32_t zoom)
{
    return (std::int64_t{1} << zoom) - 1 - row;
}

/// West, south, east, north in degrees (WGS 84, as MBTiles "bounds").
struct GeoBounds {
    double west = 0;
    double south = 0;
    double east = 0;
    double north = 0;

    bool Contains(double lat, double lon) const
    {
        return lat >= south && lat <= north && lon >= west && lon <= east;
    }
    bool operator==(const GeoBounds&) const = default;
};

/// The area tile (x, y) of `level` covers on the spherical Mercator world.
/// Precondition: the tile lies in the grid of its level.
GeoBounds TileArea(std::int32_t x, std::int32_t y, std::int32_t level);

/// The union of the areas of the tiles added, and their lowest and highest
/// levels.
class TileExtent {
public:
    void Add(std::int32_t x, std::int32_t y, std::int32_t level);
    bool Empty() const { return m_lowestLevel == 0; }
    /// Meaningful unless Empty().
    const GeoBounds& Bounds() const { return m_bounds; }
    std::int32_t LowestLevel() const { return m_lowestLevel; }
    std::int32_t HighestLevel() const { return m_highestLevel; }

private:
    GeoBounds m_bounds;
    std::int32_t m_lowestLevel = 0;
    std::int32_t m_highestLevel = 0;
};

/// The default view of an MBTiles file ("center": longitude, latitude, zoom).
struct MBTilesCenter {
    double lon = 0;
    double lat = 0;
    std::int32_t zoom = 0;

    bool operator==(const MBTilesCenter&) const = default;
};

/// The map's own centre where it lies inside `bounds`, else the middle of
/// `bounds` (an assembly's centre is that of its last input, which may lie
/// anywhere); the zoom is that of the start level, kept within the zooms
/// the tiles have.
MBTilesCenter ChooseCenter(const MapDescription& description, const GeoBounds& bounds, std::int32_t minZoom,
                           std::int32_t maxZoom);

/// "west,south,east,north" and "lon,lat,zoom", each number in its shortest
/// text that reads back as the same double, with "." as separator.
std::string BoundsText(const GeoBounds& bounds);
std::string CenterText(const MBTilesCenter& center);
/// The inverse of BoundsText and CenterText for any file's metadata: four
/// (three) numbers separated by commas, blanks allowed around each; nothing
/// for anything else, for longitudes beyond +-180 or latitudes beyond +-90,
/// and for bounds whose west lies east of their east or south north of
/// their north. The zoom of a center may be written as a decimal number
/// ("11.5" gives 11).
std::optional<GeoBounds> ParseBounds(std::string_view text);
std::optional<MBTilesCenter> ParseCenter(std::string_view text);

/// MBTiles "format" of a set of tiles: "png" when PNG tiles outnumber JPEG
/// ones, else "jpg" (the package's own default, also for no tile at all).
std::string_view FormatOfTiles(std::uint64_t jpegTiles, std::uint64_t pngTiles);

/// Whether the bytes hold a JPEG or a PNG image by their signature: the only
/// tiles an MBTiles file of this program holds, and the only ones read from
/// other files.
bool IsImageTile(std::span<const std::uint8_t> data);

} // namespace orvane::conversion
