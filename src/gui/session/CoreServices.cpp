#include "session/CoreServices.hpp"

#include "tiles/CacheFolder.hpp"
#include "util/Error.hpp"

#include <iostream>

#include <system_error>

namespace orvane::gui {

namespace {

std::filesystem::path RunningProgramDir()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
}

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
    : m_programDir(RunningProgramDir()), m_cacheFolder(tiles::DefaultCacheFolder(m_programDir, {})),
      m_proxyVariables(ProxyEnvironment::FromProcess()), m_downloads(std::make_unique<tiles::TileDownloads>())
{
    m_catalogue = std::make_shared<const tiles::TileSourceCatalogue>(LoadCatalogue());
    auto context = std::make_shared<tiles::TileContext>();
    context->catalogue = m_catalogue;
    context->cacheFolder = m_cacheFolder;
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
