/*
 * Builds the fixed paths of tile files below a cache root and decides where that root lies. The
 * path helpers join a root, a level folder and a PNG named by TileKey. ResolveCacheFolders chooses
 * only from its inputs, in a fixed order of precedence, while DefaultCacheFolders gathers those
 * inputs from the running program and the environment.
 */
#include "tiles/CacheFolder.hpp"

#include "geo/TileGrid.hpp"
#include "util/RunningProgram.hpp"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace orvane::tiles {

namespace fs = std::filesystem;

std::string LevelFolderName(std::int32_t level)
{
    char buf[16];
    // %02d only pads: level 5 gives "05", 123 gives "123", -1 gives "-1".
    std::snprintf(buf, sizeof buf, "%02d", static_cast<int>(level));
    return buf;
}

fs::path GoogleMvTilePath(const fs::path& folder, std::int32_t level, std::int32_t x, std::int32_t y)
{
    // A trailing separator of the folder and the one before "Cache" are one.
    return folder / "Cache" / "mt" / LevelFolderName(level) / (geo::TileKey(x, y, level) + ".png");
}

fs::path CustomLayerFolder(const fs::path& cacheFolder, CustomLayer layer)
{
    // Any layer other than First maps to MAP.
    return cacheFolder / "MP" / (layer == CustomLayer::First ? "SUR" : "MAP");
}

fs::path CustomLayerTilePath(const fs::path& cacheFolder, CustomLayer layer, std::int32_t level, std::int32_t x,
                             std::int32_t y)
{
    return CustomLayerFolder(cacheFolder, layer) / LevelFolderName(level) / (geo::TileKey(x, y, level) + ".png");
}

namespace {

/// $XDG_<...>_HOME when absolute, else $HOME (or ".") followed by `fallback`.
fs::path XdgHome(const std::string& variable, const std::string& home, const fs::path& fallback)
{
    // An empty or relative variable is ignored; with no HOME the fallback is taken below the
    // current folder, as in ./.cache.
    if (!variable.empty() && fs::path(variable).is_absolute()) return variable;
    return (home.empty() ? fs::path(".") : fs::path(home)) / fallback;
}

} // namespace

CacheFolders ResolveCacheFolders(const CacheFolderInputs& in)
{
    auto both = [](const fs::path& folder) { return CacheFolders{folder, folder}; };
    if (!in.explicitFolder.empty()) return both(in.explicitFolder);
    if (!in.envCache.empty()) return both(in.envCache);
    // A portable copy whose Cache cannot be written falls through to the per-user folders below.
    if (in.portable && in.programCacheWritable && !in.programDir.empty()) return both(in.programDir / "Cache");
    // Example: HOME=/home/u with neither XDG variable set gives /home/u/.cache/orvane and
    // /home/u/.local/share/orvane/Cache.
    return {XdgHome(in.xdgCacheHome, in.home, ".cache") / "orvane",
            XdgHome(in.xdgDataHome, in.home, fs::path(".local") / "share") / "orvane" / "Cache"};
}

CacheFolders DefaultCacheFolders(const std::string& explicitFolder)
{
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::string(v) : std::string();
    };
    CacheFolderInputs in;
    in.programDir = RunningProgramFolder();
    in.portable = IsPortableProgram(in.programDir);
    in.explicitFolder = explicitFolder;
    in.envCache = env("ORVANE_CACHE");
    in.xdgCacheHome = env("XDG_CACHE_HOME");
    in.xdgDataHome = env("XDG_DATA_HOME");
    in.home = env("HOME");
    const fs::path& programDir = in.programDir;
    // The writability probe runs only when its answer is used: a portable program with no explicit
    // folder and no ORVANE_CACHE.
    if (in.explicitFolder.empty() && in.envCache.empty() && in.portable) {
        std::error_code ec;
        const fs::path cache = programDir / "Cache";
        // An existing Cache folder must itself be writable; when it is not a directory, the
        // program folder's writability stands for whether Cache can be made there.
        in.programCacheWritable =
            fs::is_directory(cache, ec) ? access(cache.c_str(), W_OK) == 0 : access(programDir.c_str(), W_OK) == 0;
    }
    return ResolveCacheFolders(in);
}

} // namespace orvane::tiles
