#pragma once

// Texts of MBTiles files (written and read), of the choice of the output
// kind, and the descriptions written into MBTiles metadata.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::msg {

// ---- choosing the output kind ----------------------------------------------

/// The name's extension says one kind, the format asked for the other.
inline std::string OutputKindConflict(const std::string& name, std::string_view extensionKind,
                                      std::string_view askedKind)
{
    return "The output \"" + name + "\" names " + std::string(extensionKind) + " by its extension, but " +
           std::string(askedKind) + " was asked for. Give a name without that extension, or ask for " +
           std::string(extensionKind) + ".";
}
inline constexpr std::string_view kPackageKindName = "a map package (.qvm / .qvo)";
inline constexpr std::string_view kMBTilesKindName = "an MBTiles file (.mbtiles)";

// ---- writing ---------------------------------------------------------------

inline std::string TileNotAnImage(const std::string& path, std::uint64_t tileNumber)
{
    return "Cannot write tile " + std::to_string(tileNumber) + " to \"" + path +
           "\": its data hold neither a JPEG nor a PNG image.";
}

inline std::string TileGivenTwice(const std::string& path, std::uint64_t tileNumber, std::int32_t x, std::int32_t y,
                                  std::int32_t level)
{
    return "Cannot write tile " + std::to_string(tileNumber) + " to \"" + path + "\": tile (" + std::to_string(x) +
           ", " + std::to_string(y) + ") of level " + std::to_string(level) + " was written already.";
}

/// The MBTiles file was not written; the file of that name is as it was.
inline std::string MBTilesNotWritten(const std::string& cause, const std::string& file, bool earlierFileKept)
{
    if (earlierFileKept) return cause + "\r\nThe MBTiles file was not written: the earlier " + file + " is unchanged.";
    return cause + "\r\nThe MBTiles file was not written: no " + file + " was left behind.";
}

/// Metadata "description" of the files this program writes.
inline std::string ConvertedDescription(const std::string& source)
{
    return "Converted by Orvane Studio from " + source;
}
inline std::string CompiledDescription(std::uint64_t regions)
{
    return "Compiled by Orvane Studio from " + std::to_string(regions) +
           (regions == 1 ? " region" : " regions") + " of online tiles";
}
inline std::string AssembledDescription(std::uint64_t maps)
{
    return "Assembled by Orvane Studio from " + std::to_string(maps) + (maps == 1 ? " map" : " maps");
}

// ---- reading ---------------------------------------------------------------

inline std::string NotAnMBTilesFile(const std::string& path, const std::string& detail)
{
    return "Not an MBTiles file \"" + path + "\": " + detail;
}
inline constexpr std::string_view kNotSQLite = "it is not an SQLite database.";
inline constexpr std::string_view kNoTilesTable =
    "it has no table or view \"tiles\" with the columns zoom_level, tile_column, tile_row and tile_data.";
inline constexpr std::string_view kNoMetadataTable =
    "it has no table or view \"metadata\" with the columns name and value.";
inline std::string VectorTiles(const std::string& format)
{
    return "its tiles are vector tiles (format \"" + format + "\"), not JPEG or PNG images.";
}

inline std::string MalformedMBTiles(const std::string& path, const std::string& detail)
{
    return "Malformed MBTiles file \"" + path + "\": " + detail;
}
/// The values as stored, whatever their type.
inline std::string TileOutsideZoomGrid(const std::string& zoom, const std::string& column, const std::string& row)
{
    return "the tile at zoom_level " + zoom + ", tile_column " + column + ", tile_row " + row +
           " lies outside the tile grid (zoom levels 0 to 31, columns and rows 0 to 2^zoom - 1).";
}
inline constexpr std::string_view kMBTilesTooSlow = "reading it takes more work than any tile file needs.";

/// Tiles of the inputs the assembly left out.
inline std::string TilesNotImagesLeftOut(std::uint64_t count, const std::string& firstFile)
{
    return std::to_string(count) + (count == 1 ? " tile" : " tiles") +
           " of the inputs held neither a JPEG nor a PNG image and " + (count == 1 ? "was" : "were") +
           " left out (the first in \"" + firstFile + "\").";
}

} // namespace orvane::msg
