#pragma once

// The disk tile cache: one folder per source and kind (named by the
// catalogue), one sub-folder per level ("02" ... "18"), one file per tile
// named by its letter key. A file holds exactly the bytes the server sent or
// the import wrote. The level-1 tile is always the Google Surface tile and
// lives in the Google Surface folder as "01/t.jpg.jpg".
//
// Catalogue folders are written with "\" (as in maps.ini); on this system
// each "\" or "/" separates folders, and empty, "." and ".." parts are
// dropped so that a path never leaves the cache root.

#include "image/RgbImage.hpp"
#include "image/TileFormat.hpp"
#include "tiles/TileSourceCatalogue.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane::tiles {

class Tile;

/// ".png" for the sources Gurtam, Custom and OpenStreetMap; otherwise
/// ".jpg" for TileKind::Surface and ".png" for every other kind.
std::string TileFileExtension(MapType mt);

/// Cache file of tile (x, y) at `level` of map type `mt` below `cacheFolder`.
std::filesystem::path TileCachePath(const TileSourceCatalogue& catalogue, const std::filesystem::path& cacheFolder,
                                    MapType mt, std::int32_t x, std::int32_t y, std::int32_t level);

/// `cacheFolder` joined with a "\"-separated relative path.
std::filesystem::path JoinCachePath(const std::filesystem::path& cacheFolder, std::string_view relative);

/// The tile's cache file, from its context.
std::filesystem::path TileCachePath(const Tile& tile);
/// The file at TileCachePath exists.
bool CacheFileExists(const Tile& tile);
/// The tile's download URL, from its context's catalogue (empty: none).
std::string BuildTileUrl(const Tile& tile);

/// What a cache file can give a package.
enum class CacheFileState {
    Missing,  // nothing has the name
    NotATile, // a link, a folder or another non-regular file, an unreadable
              // or oversized file, or bytes that begin as neither JPEG nor
              // PNG (an error page or an empty answer, cached as sent)
    Tile,     // a regular file of at most the size asked for, JPEG or PNG
};

/// Looks at a cache file without following a link at its name and without
/// reading more than its first bytes.
CacheFileState InspectCacheFile(const std::filesystem::path& path, std::uint64_t maxBytes);

/// The bytes of a cache file that InspectCacheFile calls a Tile; nullopt for
/// any other (read the same way, so a file changed in between is caught).
std::optional<std::vector<std::uint8_t>> ReadCacheFileTile(const std::filesystem::path& path, std::uint64_t maxBytes);

/// A cache file's bytes as a tile of the view reads them, or why not.
struct CacheFileBytes {
    std::optional<std::vector<std::uint8_t>> bytes;
    bool missing = false;
    /// Why a file that is there gives no bytes (too large, not a regular
    /// file, a read error), worded for the tile's placeholder.
    std::string problem;
};

/// Reads a whole cache file of at most maxBytes, opened as InspectCacheFile
/// opens it (no link followed at its name, no wait on a FIFO); a larger
/// file is refused before any of it is read.
CacheFileBytes ReadCacheFileBytes(const std::filesystem::path& path, std::uint64_t maxBytes);

/// Where the validators of a cache file's last answer (its ETag and
/// Last-Modified) are kept: beside it, its name + ".validators".
std::filesystem::path ValidatorsPath(const std::filesystem::path& cacheFile);

using image::TileFormat;

/// Decodes tile bytes trying the formats in the given order; null when none
/// accepts them. Never throws for bad data.
std::shared_ptr<const image::RgbImage> DecodeTileBytes(std::span<const std::uint8_t> bytes,
                                                       std::initializer_list<TileFormat> order);

} // namespace orvane::tiles
