#pragma once

// Compiling the compile list into one package: every tile of every region
// is created once in a tile list of the compile's own (loading its cache file
// or queueing its download), the downloads are waited for, the tiles whose
// cache file is still missing or holds no JPEG or PNG image drop out, and the
// cache files of the rest are packed in the order the tiles were created.
//
//   CompileRegions(context, regions, "out.qvm", progress)
//     -> checks every region and the sources' bulk rule (nothing created yet)
//     -> tiles of the last region first, column by column, each region at
//        its own level and layer
//     -> waits while downloads run (a view's too: the queue is shared);
//        Cancel ends here without a package
//     -> drops tiles without a usable cache file, then duplicates
//     -> package, "Map of N tiles ready."
//
// Threads: CompileRegions may run on any thread, also while the user
// interface's thread paints a MapViewModel over the same context: it never
// touches a view, and what it shares with one (the download queue, the
// catalogue, the cache files) is safe to share. Its CompileProgress is called
// on the thread that runs it; a cancel flag that CancelRequested reads may be
// set from another thread when it is atomic.

#include "conversion/MapOutput.hpp"
#include "mapview/PlanFile.hpp"
#include "tiles/Tile.hpp"
#include "util/msg/Tiles.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane::mapview {

/// Most tiles the regions of one compile may cover (each tile lives in
/// memory until the package is written, and no package of that many tiles
/// stays below the package size limit).
inline constexpr std::int64_t kMaxCompileTiles = 1'000'000;

/// What a compile tells its caller and how the caller stops it. Every call
/// comes from the thread that runs CompileRegions.
class CompileProgress {
public:
    virtual ~CompileProgress() = default;
    /// Tiles created so far of all the regions cover (before duplicates).
    virtual void TilesCreated(std::int64_t /*done*/, std::int64_t /*total*/) {}
    /// While waiting: downloads queued and running.
    virtual void TilesToDownload(std::size_t /*queued*/, int /*running*/) {}
    /// Asked between steps and while waiting; true stops the compile
    /// before any package file is made.
    virtual bool CancelRequested() { return false; }
};

struct CompileOptions {
    /// Whether a compile that leaves no tile still writes its (empty)
    /// package. The command line refuses instead, and writes nothing.
    bool writeEmptyPackage = true;
    /// The kind of file written where the output's extension names none
    /// (conversion::ChooseMapOutput): a package unless asked otherwise.
    std::optional<conversion::MapFileKind> outputKind;
    /// The refusal's advice on compiling without downloads (the window's
    /// "Online" switch unless the caller words it otherwise).
    std::string_view howOffline = msg::kCompileOfflineInWindow;
    /// Cached tiles older than this are asked for again (conditionally, see
    /// TileContext::refreshOlderThan) before they are packed; unset: cached
    /// tiles are packed as they are.
    std::optional<std::chrono::seconds> refreshOlderThan = std::nullopt;
};

/// Most days a refresh of cached tiles may reach back (a hundred years):
/// the bound of the window's choice and of --refresh-older-than.
inline constexpr int kMaxRefreshOlderThanDays = 36500;

/// CompileOptions::refreshOlderThan for tiles older than `days` (0 to
/// kMaxRefreshOlderThanDays; a fraction of a day is kept to the second).
inline std::chrono::seconds RefreshAgeOfDays(double days)
{
    constexpr double kSecondsPerDay = 86400;
    return std::chrono::seconds(static_cast<std::int64_t>(days * kSecondsPerDay));
}

struct CompileResult {
    bool cancelled = false;
    /// A package was written (false when cancelled, and when no tile was left
    /// and the options asked for no empty package).
    bool written = false;
    std::int64_t tileCount = 0; // tiles in the package
    /// Tiles left out because their cache file is missing (a failed
    /// download, offline, or a custom tile never imported), and the failure
    /// text of the first of them that has one.
    std::int64_t missingTiles = 0;
    std::string firstFailure;
    /// Tiles left out because their cache file is not a regular file or
    /// holds neither a JPEG nor a PNG image (an error page the server sent
    /// with a success status), and the first such file.
    std::int64_t unusableTiles = 0;
    std::filesystem::path firstUnusable;
    conversion::MapOutput output;  // what was (or would have been) written
    std::filesystem::path qvmFile; // written as a package
    std::filesystem::path qvoFile;
    std::string message; // "Map of N tiles ready."
};

/// Tile columns and rows a region covers at its level, limited to the world
/// (empty when its right lies west of its left or its bottom north of its top).
struct RegionTiles {
    std::int64_t firstColumn = 0;
    std::int64_t lastColumn = -1;
    std::int64_t firstRow = 0;
    std::int64_t lastRow = -1;
    std::int64_t Count() const
    {
        return lastColumn < firstColumn || lastRow < firstRow
                   ? 0
                   : (lastColumn - firstColumn + 1) * (lastRow - firstRow + 1);
    }
};
RegionTiles TilesOfRegion(const CompileRegion& region);

/// Compiles `regions` (the compile list, first entry first) into the package
/// `outFile` (its extension is replaced by .qvm and .qvo; its folder is
/// created), or the MBTiles file that ChooseMapOutput makes of it (whose
/// attribution names the credits of the regions' tile sources), with the catalogue, cache folder and download queue of
/// `context` (its tiles decode no images, whatever `context` says). Throws
/// Error, before any tile is created, for an empty list, a level outside 1
/// to 18, regions covering more than kMaxCompileTiles tiles, and a source
/// that forbids bulk downloading when tiles of it would be downloaded; a
/// failure while writing throws Error too. Tiles due for refreshing
/// (options.refreshOlderThan) count as missing for the bulk rule. On Cancel
/// its queued downloads are dropped and its running transfers cancelled;
/// the downloads of others (a view's) go on.
CompileResult CompileRegions(const tiles::TileContext& context, std::span<const CompileRegion> regions,
                             const std::filesystem::path& outFile, CompileProgress& progress,
                             const CompileOptions& options = {});

} // namespace orvane::mapview
