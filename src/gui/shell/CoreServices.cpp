/*
 * Builds, once at construction, the services the window shares. These are the running program's
 * folder, the default cache folder derived from it, a TileDownloads object, and a tile context.
 * The context bundles the loaded map catalogue, the cache folder and a pointer to the downloads.
 */
#include "shell/CoreServices.hpp"

#include "conversion/CacheLayout.hpp"

#include <system_error>

namespace orvane::gui {

namespace {

std::filesystem::path RunningProgramDir()
{
    std::error_code ec;
    // On Linux /proc/self/exe links to the running executable. When it cannot be read, the program
    // folder is an empty path.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
}

} // namespace

CoreServices::CoreServices()
    : m_programDir(RunningProgramDir()),
      m_cacheFolder(conversion::DefaultCacheFolder(m_programDir, {})),
      m_downloads(std::make_unique<tiles::TileDownloads>())
{
    // The catalogue is loaded before its copy is taken for the context.
    tiles::LoadMapCatalogue();
    m_catalogue = tiles::MapCatalogue();
    auto context = std::make_shared<tiles::TileContext>();
    context->catalogue = m_catalogue;
    context->cacheFolder = m_cacheFolder;
    // The context holds a plain pointer; the downloads object it points to is owned here through
    // m_downloads.
    context->downloads = m_downloads.get();
    m_tileContext = std::move(context);
}

CoreServices::~CoreServices() = default;

std::int64_t CoreServices::DownloadedBytes() const
{
    // The total counts the tile downloads plus the bytes kept in m_otherBytes.
    return m_downloads->DownloadedBytes() + m_otherBytes.load();
}

} // namespace orvane::gui
