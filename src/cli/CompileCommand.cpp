// orvane compile [--offline] [--cache DIR] [--format qvm|mbtiles] [--proxy URL]
//                [--rate N] [--refresh-older-than DAYS] [--quiet] PLAN OUTPUT
//
// Compiles the regions of a plan file (.mapp) into the package OUTPUT.qvm +
// OUTPUT.qvo (or OUTPUT.mbtiles) from the tile cache, downloading the missing
// tiles of the online layers first (unless --offline), through --proxy or
// else the environment's http_proxy / https_proxy (no_proxy honoured), at
// most N requests a second with --rate, and asking again for cached tiles
// older than DAYS with --refresh-older-than. Ctrl-C cancels: queued downloads
// are dropped, running ones stopped, and no package is written. A compile
// that leaves no tile writes nothing and fails (exit 1); one that leaves
// some tiles out says how many and succeeds.

#include "CliCommon.hpp"
#include "Commands.hpp"
#include "OutputFormat.hpp"
#include "TerminalProgress.hpp"

#include "mapview/CompileRegions.hpp"
#include "mapview/PlanFile.hpp"
#include "tiles/CacheFolder.hpp"
#include "tiles/Tile.hpp"
#include "tiles/TileDownloads.hpp"
#include "tiles/TileSourceCatalogue.hpp"
#include "util/Messages.hpp"
#include "util/ProxyEnvironment.hpp"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvane::cli {
namespace {

namespace fs = std::filesystem;

/// Bounds of --rate (requests a second).
constexpr double kMinRate = 0.01;
constexpr double kMaxRate = 1000;

/// One line on standard error, rewritten in place: tiles created, then the
/// tiles still to download (the progress page's "Tiles to download:").
class CompileTerminalProgress final : public mapview::CompileProgress {
public:
    explicit CompileTerminalProgress(bool quiet) : m_show(!quiet && isatty(STDERR_FILENO) == 1) {}
    ~CompileTerminalProgress() override { Finish(); }
    CompileTerminalProgress(const CompileTerminalProgress&) = delete;
    CompileTerminalProgress& operator=(const CompileTerminalProgress&) = delete;

    void TilesCreated(std::int64_t done, std::int64_t total) override
    {
        if (!Due(done >= total)) return;
        Draw("Creating tiles: " + std::to_string(done) + " of " + std::to_string(total));
    }

    void TilesToDownload(std::size_t queued, int running) override
    {
        if (!Due(queued == 0 && running == 0)) return;
        Draw("Tiles to download: " + std::to_string(queued + static_cast<std::size_t>(running)));
    }

    bool CancelRequested() override { return m_interrupt.Interrupted(); }

    void Finish() { m_line.End(); }

private:
    bool Due(bool last)
    {
        if (!m_show) return false;
        const auto now = std::chrono::steady_clock::now();
        if (!last && now - m_lastDraw < std::chrono::milliseconds(200)) return false;
        m_lastDraw = now;
        return true;
    }

    void Draw(const std::string& text) { m_line.Draw(text); }

    bool m_show;
    StatusLine m_line;
    std::chrono::steady_clock::time_point m_lastDraw;
    InterruptWatch m_interrupt;
};

constexpr OptionSpec kCompileOptions[] = {
    {.name = "--offline", .meaning = "download nothing: compile only the tiles the cache holds"},
    kTileCacheOption,
    {.name = "--proxy",
     .valueName = "URL",
     .meaning = "download through this proxy (http://user:password@host:port or host:port)",
     .kind = ValueKind::Text,
     .defaultText = "$http_proxy / $https_proxy unless $no_proxy covers the host, else none"},
    {.name = "--rate",
     .valueName = "N",
     .meaning = "send at most N tile requests a second",
     .kind = ValueKind::Decimal,
     .range = "0.01 to 1000",
     .defaultText = "no limit"},
    {.name = "--refresh-older-than",
     .valueName = "DAYS",
     .meaning = "ask again for cached tiles older than DAYS (If-Modified-Since; \"304 Not Modified\" keeps them)",
     .kind = ValueKind::Decimal,
     .range = "0 to 36500",
     .defaultText = "a cached tile is never asked for again"},
    {.name = "--quiet", .shortName = "-q", .meaning = "print only errors and warnings: no progress, no summary"},
};

int RunCompile(const ParsedCommand& line)
{
    const bool offline = line.Has("--offline");
    const bool quiet = line.Has("--quiet");
    const std::string cache = line.Text("--cache");
    HttpProxy proxy;
    if (line.Has("--proxy")) proxy = ProxyOption(line.Text("--proxy"));
    const double rate = line.Has("--rate") ? DecimalInRange(line, "--rate", kMinRate, kMaxRate) : 0;
    std::optional<std::chrono::seconds> refreshOlderThan;
    if (line.Has("--refresh-older-than"))
        refreshOlderThan = mapview::RefreshAgeOfDays(
            DecimalInRange(line, "--refresh-older-than", 0, mapview::kMaxRefreshOlderThanDays));
    const std::vector<std::string>& files = line.Operands();
    if (files.size() != 2) throw UsageError{"expected PLAN and OUTPUT"};
    const conversion::MapOutput output = ChooseOutput(line, files[1]);

    std::vector<mapview::CompileRegion> regions;
    mapview::LoadPlan(files[0], regions);

    // Made first, so destroyed last: its destructor stops the downloads still
    // running, which hold tiles of the context.
    tiles::TileDownloads downloads;
    downloads.SetOnlineMode(!offline);
    downloads.SetProxySettings(proxy);
    downloads.SetProxyEnvironment(ProxyEnvironment::FromProcess());
    downloads.SetMaxRequestsPerSecond(rate);
    const tiles::CacheFolders folders = tiles::DefaultCacheFolders(cache);
    const fs::path& cacheFolder = folders.tiles;
    const auto context =
        tiles::MakeTileContext(tiles::LoadTileSourceCatalogue(), cacheFolder, &downloads, folders.customLayers);

    CompileTerminalProgress progress(quiet);
    mapview::CompileOptions options;
    options.writeEmptyPackage = false;
    options.outputKind = output.kind;
    options.howOffline = msg::kCompileOfflineOnCommandLine;
    options.refreshOlderThan = refreshOlderThan;
    const mapview::CompileResult result = mapview::CompileRegions(*context, regions, files[1], progress, options);
    progress.Finish();
    if (result.cancelled) {
        std::cerr << msg::kCompileCancelled << "\n";
        return kExitCancelled;
    }
    if (result.missingTiles > 0)
        std::cerr << msg::TilesNotInCache(result.missingTiles, cacheFolder.string(), offline, result.firstFailure)
                  << "\n";
    if (result.unusableTiles > 0)
        std::cerr << msg::CacheFilesNotImages(result.unusableTiles, result.firstUnusable.string()) << "\n";
    if (!result.written) {
        std::cerr << msg::kNoTileCompiled << "\n";
        return kExitFailure;
    }
    if (quiet) return kExitOk;
    std::cout << result.message << "\n" << WroteText(result.output) << "\n";
    return kExitOk;
}

} // namespace

const Command& CompileCommand()
{
    static const Command command{
        .name = "compile",
        .summary = "Compile the regions of a plan file into the package OUTPUT.qvm + OUTPUT.qvo (or the MBTiles "
                   "file OUTPUT.mbtiles) from the tile cache, first downloading the tiles it lacks (five at a time, "
                   "and no more than a source's MaxConnections to one host).",
        .options = JoinOptions(kCompileOptions, OutputFormatOptions()),
        .operands = {{"PLAN", OperandKind::Plan}, {"OUTPUT", OperandKind::PackageOutput}},
        .run = RunCompile,
        .notes = "Sources marked Bulk=0 in maps.ini are compiled from the cache only. Ctrl-C cancels before any "
                 "package file is written. A compile that leaves no tile writes nothing and exits 1.",
    };
    return command;
}

} // namespace orvane::cli
