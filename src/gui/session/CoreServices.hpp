#pragma once

// What the window uses of the core and keeps for the whole run: where the
// program, the tile cache and the tile sources are, the download queue with
// its online mode and proxy, and the downloaded-bytes figure of the status
// bar. The window, a test or a benchmark makes one and hands it on.

#include "tiles/Tile.hpp"
#include "tiles/TileDownloads.hpp"
#include "tiles/TileSourceCatalogue.hpp"
#include "util/HttpClient.hpp"
#include "util/ProxyEnvironment.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace orvane::gui {

class CoreServices {
public:
    /// Finds the tile cache and maps.ini by the command line's rules
    /// (ORVANE_CACHE, ORVANE_MAPS_INI, beside the program, the XDG folders),
    /// loads the tile sources and reads the environment's proxy variables
    /// (used while the settings name no proxy).
    CoreServices();
    ~CoreServices();
    CoreServices(const CoreServices&) = delete;
    CoreServices& operator=(const CoreServices&) = delete;

    const std::filesystem::path& ProgramDir() const { return m_programDir; }
    const std::filesystem::path& CacheFolder() const { return m_cacheFolder; }
    const std::shared_ptr<const tiles::TileSourceCatalogue>& Catalogue() const { return m_catalogue; }
    /// The context of the map view's tiles: this catalogue, cache and queue.
    const std::shared_ptr<const tiles::TileContext>& TileContext() const { return m_tileContext; }

    tiles::TileDownloads& Downloads() { return *m_downloads; }

    /// The environment's proxy variables as the program started with them;
    /// requests take them when the settings name no proxy (ChooseProxy).
    const ProxyEnvironment& ProxyVariables() const { return m_proxyVariables; }

    /// Bytes received by the tile downloads and the update check.
    std::int64_t DownloadedBytes() const;

    /// HTTP clients of the update check.
    HttpClientFactory MakeHttpClient = MakeCurlHttpClient;

private:
    std::filesystem::path m_programDir;
    std::filesystem::path m_cacheFolder;
    ProxyEnvironment m_proxyVariables;
    std::shared_ptr<const tiles::TileSourceCatalogue> m_catalogue;
    std::unique_ptr<tiles::TileDownloads> m_downloads;
    std::shared_ptr<const tiles::TileContext> m_tileContext;
};

} // namespace orvane::gui
