#pragma once

// Where the tile cache lives, and the fixed layout of the folders that the
// conversion writes tiles into: the custom layers of the tile cache and the
// GoogleMV cache, <root>/<LL>/<TileKey>.png whatever the data is.

#include "tiles/TileSourceCatalogue.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace orvane::tiles {

/// Level folder name: the level with at least two digits ("05", "12").
std::string LevelFolderName(std::int32_t level);

/// <folder>/Cache/mt/<LL>/<TileKey>.png
std::filesystem::path GoogleMvTilePath(const std::filesystem::path& folder, std::int32_t level, std::int32_t x,
                                       std::int32_t y);

/// Folder of a custom layer: <cache>/MP/SUR (First) or <cache>/MP/MAP (Second).
std::filesystem::path CustomLayerFolder(const std::filesystem::path& cacheFolder, CustomLayer layer);

/// <cache>/MP/SUR|MAP/<LL>/<TileKey>.png
std::filesystem::path CustomLayerTilePath(const std::filesystem::path& cacheFolder, CustomLayer layer,
                                          std::int32_t level, std::int32_t x, std::int32_t y);

/// Where tiles are kept: the downloaded tiles, and the custom layers (the
/// user's own maps, MP/SUR and MP/MAP below their root). One folder for
/// both unless the program is installed.
struct CacheFolders {
    std::filesystem::path tiles;
    std::filesystem::path customLayers;
};

/// Inputs of the tile cache's location, gathered by the caller.
struct CacheFolderInputs {
    std::filesystem::path programDir;  // folder of the running program
    bool portable = false;             // a portable copy, or the build tree (IsPortableProgram)
    bool programCacheWritable = false; // <programDir>/Cache exists or can be made, and is writable
    std::string explicitFolder;        // --cache DIR, or empty
    std::string envCache;              // $ORVANE_CACHE, or empty
    std::string xdgCacheHome;          // $XDG_CACHE_HOME, or empty
    std::string xdgDataHome;           // $XDG_DATA_HOME, or empty
    std::string home;                  // $HOME, or empty
};

/// An explicit folder, else $ORVANE_CACHE, else for a portable program the
/// program's folder + "Cache" when writable: one folder for both. Otherwise
/// (an installed program) the downloaded tiles go to $XDG_CACHE_HOME/orvane
/// (~/.cache/orvane), a cache the user may clear, and the custom layers to
/// $XDG_DATA_HOME/orvane/Cache (~/.local/share/orvane/Cache), as they are
/// the user's own data. Relative XDG variables are ignored.
CacheFolders ResolveCacheFolders(const CacheFolderInputs& inputs);

/// ResolveCacheFolders for the running program and the environment.
CacheFolders DefaultCacheFolders(const std::string& explicitFolder);

} // namespace orvane::tiles

// The conversion's writers (the GoogleMV export, imports into the custom
// layers) and the commands that run them name these as their own.
namespace orvane::conversion {
using tiles::CacheFolderInputs;
using tiles::CacheFolders;
using tiles::CustomLayerFolder;
using tiles::CustomLayerTilePath;
using tiles::DefaultCacheFolders;
using tiles::GoogleMvTilePath;
using tiles::LevelFolderName;
using tiles::ResolveCacheFolders;
} // namespace orvane::conversion
