#pragma once

// Texts of the online tiles: the status panel, the tile placeholder, the
// refusals of the tile sources and the failures of HTTP transfers.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::msg {

/// Drawn on a tile whose download is queued or running.
inline constexpr std::string_view kMapLoading = "map loading";

/// Status panel while tiles wait in the download queue: "Downloading...12 left".
inline std::string DownloadingLeft(std::size_t waiting)
{
    return "Downloading..." + std::to_string(waiting) + " left";
}

/// Status panel when no tile waits: tiles in memory and cells of the last paint.
inline std::string ReadyCounts(std::size_t tilesInMemory, std::int64_t cellsPainted)
{
    return "Ready (" + std::to_string(tilesInMemory) + ":" + std::to_string(cellsPainted) + ")";
}

/// A map type for which no download address exists (custom layers, unknown sources).
inline std::string NoTileUrl(unsigned mapType)
{
    return "Map type " + std::to_string(mapType) + " has no download address";
}

/// The missing tiles of a built-in layer whose server was shut down.
inline std::string OsmrenderServerGone(std::string_view host)
{
    return "The server of this layer (" + std::string(host) +
           ") was shut down: its tiles can no longer be downloaded, only those already in the cache show";
}

// ---- cache files a tile of the view reads (drawn on its placeholder) -------
inline std::string CacheFileTooLarge(const std::string& path, std::uint64_t size, std::uint64_t maxBytes)
{
    return "Cache file too large for a tile (" + std::to_string(size) + " bytes, at most " + std::to_string(maxBytes) +
           "): " + path;
}

inline std::string CacheFileNotRegular(const std::string& path)
{
    return "Cache file is not a regular file: " + path;
}

inline std::string CacheFileUnreadable(const std::string& path, const std::string& cause)
{
    return "Cannot read cache file " + path + ": " + cause;
}

inline constexpr std::string_view kChangedWhileRead = "it changed while it was read";

/// `orvane tile-url`'s note on standard error when the address is reached
/// through a proxy; `source` is "--proxy" or the environment variable.
inline std::string TileUrlProxy(const std::string& proxy, const std::string& source)
{
    return "through the proxy " + proxy + " (" + source + ")";
}

/// A tile request answered with a status that is not a success and no status line.
inline std::string HttpStatusFailed(int status)
{
    return "HTTP status " + std::to_string(status);
}

/// A download that failed for a reason nobody worded.
inline constexpr std::string_view kDownloadFailed = "Download failed";

/// A region compile that would download from a source whose servers forbid
/// bulk downloading.
inline std::string BulkDownloadRefused(const std::string& sourceName)
{
    return "The tile servers of \"" + sourceName +
           "\" do not allow bulk downloading for offline use. Compile offline to pack the tiles already in the cache.";
}

/// A transfer whose body grew, or was announced, beyond the limit its caller set.
inline std::string ResponseTooLarge(std::uint64_t limitBytes)
{
    return "The server's answer is larger than " + std::to_string(limitBytes) + " bytes and was refused";
}

/// A transfer ended by its caller (Cancel, or the program closing).
inline constexpr std::string_view kTransferCancelled = "Download cancelled";

/// $ORVANE_MAPS_INI names a file that cannot be read; `cause` names the file.
inline std::string MapsIniUnreadable(const std::string& cause)
{
    return "The tile source catalogue named by ORVANE_MAPS_INI cannot be read: " + cause;
}

} // namespace orvane::msg
