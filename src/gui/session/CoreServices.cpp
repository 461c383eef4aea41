#include "session/CoreServices.hpp"

#include "tiles/CacheFolder.hpp"
#include "util/Error.hpp"
#include "util/RunningProgram.hpp"

#include <iostream>

namespace orvane::gui {

namespace {

/// The tile sources by the command line's rules. A window cannot refuse to
/// start over them: when the file named by ORVANE_MAPS_INI cannot be read,
/// that is said on standard error and the other places are looked at.
tiles::TileSourceCatalogue LoadCatalogue()
{
    tiles::MapsIniInputs inputs = tiles::MapsIniInputsFromEnvironment();
    try {
        return tiles::LoadTileSourceCatalogue(inputs);
    } catch (const Error& e) {
        std::cerr << e.what() << '\n';
        inputs.envOverride.clear();
        return tiles::LoadTileSourceCatalogue(inputs);
    }
}

} // namespace

CoreServices::CoreServices()
    : m_programDir(RunningProgramFolder()), m_cacheFolders(tiles::DefaultCacheFolders({})),
      m_proxyVariables(ProxyEnvironment::FromProcess()), m_downloads(std::make_unique<tiles::TileDownloads>())
{
    m_catalogue = std::make_shared<const tiles::TileSourceCatalogue>(LoadCatalogue());
    auto context = std::make_shared<tiles::TileContext>();
    context->catalogue = m_catalogue;
    context->cacheFolder = m_cacheFolders.tiles;
    context->customLayerFolder = m_cacheFolders.customLayers;
    context->downloads = m_downloads.get();
    m_tileContext = std::move(context);
    // With no proxy in the settings, the downloads go the way the
    // environment's proxy variables say, as the command line's do.
    m_downloads->SetProxyEnvironment(m_proxyVariables);
}

CoreServices::~CoreServices() = default;

std::int64_t CoreServices::DownloadedBytes() const
{
    return m_downloads->DownloadedBytes();
}

} // namespace orvane::gui
