#pragma once

// Texts of the conversion pipeline.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::msg {

inline constexpr std::string_view kTooDetailed =
    "Your map is too highly detailed (Zoom >= 20 can not be used). Lower resolution and try again.";
inline constexpr std::string_view kNoTilesByWidth = "Can not ignore borders - no tiles left (by width)";
inline constexpr std::string_view kNoTilesByHeight = "Can not ignore borders - no tiles left (by height)";
inline constexpr std::string_view kPreparing = "Preparing mobile map file... please, wait";
inline constexpr std::string_view kUsedDatum = "Used datum:";
inline constexpr std::string_view kNoProgressYet = "---/---";
inline constexpr std::string_view kFinalBuild = "Map final build...";
inline constexpr std::string_view kPauseCaption = "Pause";
inline constexpr std::string_view kPauseText = "Press OK when you finished with tile processing to make map build";
inline constexpr std::string_view kDoneCaption = "Done";

inline std::string UnsupportedImageType(const std::string& bareName)
{
    return "Only JPG, GIF, BMP, PNG map file supported! Unknown file type:" + bareName;
}
inline std::string ErrorOnLoad(const std::string& cause)
{
    return "Error on load: " + cause;
}
inline std::string ErrorOnBitmapAssign(const std::string& cause)
{
    return "Error on bitmap assign: " + cause;
}

/// A map whose rows, streamed through the cutter, still need more memory than the machine has.
inline std::string MapNeedsMoreMemory(std::int64_t width, std::int64_t height, std::uint64_t neededMb,
                                      std::uint64_t memoryMb)
{
    return "The map is too large for this machine: cutting " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels needs about " + std::to_string(neededMb) + " MB, the machine has " + std::to_string(memoryMb) +
           " MB. Use fewer levels or another map fit.";
}

/// The closing message of a package conversion ("\n\r" is LF then CR).
inline std::string MapReady(std::int32_t baseLevel, std::int32_t lowLevel)
{
    return "Map ready. Used levels from " + std::to_string(baseLevel) + " to " + std::to_string(lowLevel) + "\n\r" +
           "When correcting map offset you must use M=" + std::to_string(baseLevel);
}

/// Progress label while cutting: i/total/L.
inline std::string TileProgress(std::int64_t done, std::int64_t total, std::int32_t level)
{
    return std::to_string(done) + "/" + std::to_string(total) + "/" + std::to_string(level);
}

/// The lowest level would fall below 1.
inline std::string LevelCountTooLarge(std::int32_t levelCount, std::int32_t baseLevel)
{
    return "Too many levels of scaling: " + std::to_string(levelCount) + " levels from level " +
           std::to_string(baseLevel) + " would go below level 1. Use at most " +
           std::to_string(baseLevel < 1 ? 0 : baseLevel) + " levels for this map.";
}

inline constexpr std::string_view kMapTooCoarse =
    "The map's resolution is too low to fit any tile level (level 1 is the whole world in one tile).";

inline std::string OffsetNotWholeNumber(const std::string& text)
{
    return "'" + text + "' is not a valid integer value";
}

/// The first level at which Ignore border leaves no tile, and how many
/// levels from the base level down would have worked (0: not even the base
/// level), as advice on the command line.
inline std::string NoTilesLeftAdvice(std::int32_t level, std::int32_t levelsThatFit)
{
    if (levelsThatFit <= 0)
        return "At level " + std::to_string(level) +
               ", the most detailed one, the map spans too few tiles to drop its border tiles: use "
               "--no-ignore-border.";
    return "At level " + std::to_string(level) +
           " the map spans too few tiles to drop its border tiles: use --levels " + std::to_string(levelsThatFit) +
           " or fewer, or --no-ignore-border.";
}

/// Tiles of the plan beyond the tile grid (north of about 85.05 degrees,
/// south of about -85.05 degrees, or across the 180th meridian).
inline std::string TilesOutsideGridLeftOut(std::int64_t count)
{
    return std::to_string(count) +
           " tiles lie outside the tile grid (beyond latitude 85.05 degrees north or south, or across the 180th "
           "meridian) and were left out.";
}

inline constexpr std::string_view kNoTilesWritten =
    "No tile was written: every tile of the map is blank (black) or outside the tile grid.";

/// Where the paused run keeps its temporary tiles.
inline std::string TemporaryTilesIn(const std::string& folder)
{
    return "The temporary tiles are in " + folder;
}
inline constexpr std::string_view kPressEnterToContinue = "(press Enter to continue)";

/// A cancelled conversion into a package: the temporary tiles stay.
inline std::string ConversionCancelled(const std::string& temporaryFolder)
{
    if (temporaryFolder.empty()) return "Cancelled; no package was written.";
    return "Cancelled; no package was written. The temporary tiles stay in " + temporaryFolder + ".";
}
/// A cancelled conversion into a cache folder.
inline constexpr std::string_view kCacheConversionCancelled = "Cancelled; the tiles written so far stay in the cache.";

} // namespace orvane::msg

namespace orvane::msg {

inline std::string GeoTiffUnavailable(const std::string& file)
{
    return "Cannot convert " + file + ": GeoTIFF sources need the qvegeotiff component, which is not available.";
}

} // namespace orvane::msg
