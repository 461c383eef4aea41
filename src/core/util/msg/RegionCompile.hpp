#pragma once

// Texts of the map view's region compiler: the compile list, its plan files
// and the message boxes of the "Compile" page.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::msg {

// ---- captions of the size labels before the first computation ------------
inline constexpr std::string_view kMapDimInitial = "10000x?";
inline constexpr std::string_view kTileCountInitial = "a x b";

// ---- message boxes ---------------------------------------------------------
inline constexpr std::string_view kNothingSelected =
    "Nothing selected! To select region move mouse over map while pressing left button.";
inline constexpr std::string_view kNothingSelectedCaption = "Warn";
inline constexpr std::string_view kSelectRegionToDelete =
    "Select region in list to delete\n\rВыделите регион в списке для удаления";
inline constexpr std::string_view kSelectRegionToDeleteCaption = "Information";

inline std::string MapReady(std::int64_t tileCount)
{
    return "Map of " + std::to_string(tileCount) + " tiles ready.";
}
inline constexpr std::string_view kMapReadyCaption = "Done";

// ---- regions ---------------------------------------------------------------
/// A region whose level lies outside the range of the level selector.
inline std::string RegionLevelOutOfRange(std::int32_t level)
{
    return "Region level " + std::to_string(level) + " is outside 1 to 18";
}

/// An edit's text that is not a decimal number.
inline std::string NotAFloatingPointValue(std::string_view text)
{
    return "'" + std::string(text) + "' is not a valid floating point value";
}

/// A region whose clamped edges enclose nothing.
inline constexpr std::string_view kRegionWithoutExtent =
    "The region has no extent: its top and bottom latitude, or its left and right longitude, are equal";

// ---- compile ---------------------------------------------------------------
inline constexpr std::string_view kCompileListEmpty = "The compile list is empty: add a region first";

inline std::string TooManyCompileTiles(std::int64_t limit)
{
    return "The regions cover more than " + std::to_string(limit) +
           " tiles; compile them as several maps or at a smaller zoom";
}

/// A cache file that held a JPEG or PNG image when the compile looked at it
/// and no longer did when it was packed.
inline std::string CacheFileChanged(const std::string& path)
{
    return "The cache file \"" + path + "\" changed while the map was compiled; compile again";
}

// ---- the compile command -----------------------------------------------------
inline constexpr std::string_view kCompileCancelled = "Cancelled; no package was written.";

/// Tiles left out because the cache has no file for them.
inline std::string TilesNotInCache(std::int64_t count, const std::string& cacheFolder, bool offline,
                                   const std::string& firstFailure)
{
    std::string text = std::to_string(count) + " tiles are not in the cache " + cacheFolder +
                       (offline ? " (compiled offline)" : "") + " and were left out";
    if (!firstFailure.empty()) text += "; first download failure: " + firstFailure;
    return text;
}

/// Tiles left out because their cache file is no JPEG or PNG image.
inline std::string CacheFilesNotImages(std::int64_t count, const std::string& firstFile)
{
    return std::to_string(count) + " cache files are not JPEG or PNG images and were left out; the first is \"" +
           firstFile + "\"";
}

/// A compile that left no tile at all.
inline constexpr std::string_view kNoTileCompiled = "No tile could be compiled; no package was written.";

// ---- plan files ------------------------------------------------------------
inline std::string PlanWithoutCount(std::size_t fileSize)
{
    return "the file is " + std::to_string(fileSize) + " bytes long, too short to hold the region count";
}
inline std::string PlanNegativeCount(std::int32_t count)
{
    return "the region count " + std::to_string(count) + " is negative";
}
inline std::string PlanSizeMissing(std::int32_t region, std::int32_t count)
{
    return "the file ends before the record size of region " + std::to_string(region) + " of " + std::to_string(count);
}
inline std::string PlanBadRecordSize(std::int32_t region, std::int32_t size)
{
    return "region " + std::to_string(region) + " announces a record of " + std::to_string(size) +
           " bytes; a record holds 0 to 296 bytes";
}
inline std::string PlanRecordTruncated(std::int32_t region, std::int32_t size, std::size_t left)
{
    return "the record of region " + std::to_string(region) + " announces " + std::to_string(size) +
           " bytes, but only " + std::to_string(left) + " are left in the file";
}
/// A plan file that could be read but not decoded; `cause` is one of the
/// texts above.
inline std::string CannotLoadPlan(const std::string& path, const std::string& cause)
{
    return "Cannot load plan \"" + path + "\": " + cause;
}

} // namespace orvane::msg
