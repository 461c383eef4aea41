#include "mapview/CompileRegions.hpp"

#include "conversion/MapPackage.hpp"
#include "geo/TileGrid.hpp"
#include "mapview/Attribution.hpp"
#include "mapview/MapViewModel.hpp"
#include "tiles/TileCache.hpp"
#include "tiles/TileDownloads.hpp"
#include "tiles/TileList.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace orvane::mapview {

namespace fs = std::filesystem;

namespace {

/// Tiles between two reports while the tiles are created.
constexpr std::int64_t kCreateReportEvery = 1024;
constexpr std::chrono::milliseconds kWaitStep{100};

/// The layer whose tiles a region yields: at level 1 the view has only the
/// Google Surface tile.
tiles::MapType TileMapType(const CompileRegion& region)
{
    return region.level == 1 ? tiles::kGoogleSurface : region.mapType;
}

/// Whether any tile of the region lacks its cache file, or has one older
/// than the context's refresh age: either is downloaded.
bool AnyTileToDownload(const tiles::TileContext& context, const CompileRegion& region, const RegionTiles& cells,
                       tiles::MapType mt)
{
    const auto now = fs::file_time_type::clock::now();
    for (std::int64_t i = cells.firstColumn; i <= cells.lastColumn; ++i)
        for (std::int64_t j = cells.firstRow; j <= cells.lastRow; ++j) {
            std::error_code ec;
            const fs::path file =
                tiles::TileCachePath(*context.catalogue, context.cacheFolder, mt, static_cast<std::int32_t>(i),
                                     static_cast<std::int32_t>(j), region.level);
            if (!fs::exists(file, ec)) return true;
            if (!context.refreshOlderThan) continue;
            const auto written = fs::last_write_time(file, ec);
            if (!ec && now - written > *context.refreshOlderThan) return true;
        }
    return false;
}

/// Refuses the list before anything is created: bad levels, too many tiles,
/// and downloads from a source whose servers forbid them.
std::int64_t CheckRegions(const tiles::TileContext& context, std::span<const CompileRegion> regions)
{
    if (regions.empty()) throw Error(std::string(msg::kCompileListEmpty));
    std::int64_t total = 0;
    for (const CompileRegion& region : regions) {
        if (region.level < kMinViewLevel || region.level > kMaxViewLevel)
            throw Error(msg::RegionLevelOutOfRange(region.level));
        total += TilesOfRegion(region).Count();
        if (total > kMaxCompileTiles) throw Error(msg::TooManyCompileTiles(kMaxCompileTiles));
    }

    const tiles::TileDownloads* downloads = context.downloads;
    if (downloads == nullptr || !downloads->OnlineMode()) return total;
    const auto& catalogue = *context.catalogue;
    for (const CompileRegion& region : regions) {
        const tiles::MapType mt = TileMapType(region);
        if (!tiles::HasTiles(tiles::KindOf(mt))) continue;              // no tiles at all
        if (tiles::SourceOf(mt) == tiles::SourceCode::Custom) continue; // never downloaded
        if (!tiles::UnavailableReason(catalogue, mt).empty()) continue; // its server is gone
        if (tiles::BulkAllowed(catalogue, mt)) continue;
        if (AnyTileToDownload(context, region, TilesOfRegion(region), mt))
            throw Error(msg::BulkDownloadRefused(tiles::SourceName(catalogue, mt)));
    }
    return total;
}

/// The credits of the regions' tile sources, each once, first entry first.
std::string AttributionOf(const tiles::TileSourceCatalogue& catalogue, std::span<const CompileRegion> regions)
{
    std::vector<std::string> texts;
    for (const CompileRegion& region : regions) {
        const tiles::MapType mt = TileMapType(region);
        const tiles::TileSource* entry = tiles::FindEntry(catalogue, mt);
        texts.push_back(AttributionText(mt, entry != nullptr ? std::string_view(entry->Attribution) : ""));
    }
    return conversion::JoinAttributions(texts);
}

} // namespace

RegionTiles TilesOfRegion(const CompileRegion& region)
{
    RegionTiles cells;
    if (region.level < kMinViewLevel || region.level > kMaxViewLevel) return cells;
    const std::int64_t side = geo::TilesPerSide(region.level);
    // Pixels truncate toward zero on their way to tiles; cells outside the
    // world would get no tile, so the range stops at its edges.
    cells.firstColumn = std::max<std::int64_t>(geo::LonToPixelX(region.level, region.leftLon) / kTileSide, 0);
    cells.lastColumn = std::min<std::int64_t>(geo::LonToPixelX(region.level, region.rightLon) / kTileSide, side - 1);
    cells.firstRow = std::max<std::int64_t>(geo::LatToPixelY(region.level, region.topLat) / kTileSide, 0);
    cells.lastRow = std::min<std::int64_t>(geo::LatToPixelY(region.level, region.bottomLat) / kTileSide, side - 1);
    return cells;
}

CompileResult CompileRegions(const tiles::TileContext& context, std::span<const CompileRegion> regions,
                             const fs::path& outFile, CompileProgress& progress, const CompileOptions& options)
{
    // The compile's own tiles: their cache files are packed as they are, so
    // none of them decodes an image; those due for refreshing are asked for.
    tiles::TileContext own = context;
    own.decodeImages = false;
    own.refreshOlderThan = options.refreshOlderThan;
    const std::int64_t total = CheckRegions(own, regions);
    CompileResult result;
    result.output = conversion::ChooseMapOutput(outFile, options.outputKind);
    if (outFile.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(outFile.parent_path(), ec);
        if (ec) throw Error(msg::CannotCreateFolder(outFile.parent_path().string(), ec.message()));
    }

    const auto compileContext = std::make_shared<const tiles::TileContext>(std::move(own));
    tiles::TileList list(compileContext);
    tiles::TileDownloads* downloads = context.downloads;

    const auto cancel = [&] {
        if (downloads != nullptr) downloads->CancelDownloads(*compileContext);
        result.cancelled = true;
        return result;
    };

    // The last entry first: where entries share a cell and level, the tile of
    // the later entry is the one packed.
    std::int64_t created = 0;
    for (auto region = regions.rbegin(); region != regions.rend(); ++region) {
        const RegionTiles cells = TilesOfRegion(*region);
        const tiles::MapType mt = TileMapType(*region);
        for (std::int64_t i = cells.firstColumn; i <= cells.lastColumn; ++i)
            for (std::int64_t j = cells.firstRow; j <= cells.lastRow; ++j) {
                list.FindOrCreate(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j), region->level, mt);
                if (++created % kCreateReportEvery == 0) {
                    progress.TilesCreated(created, total);
                    if (progress.CancelRequested()) return cancel();
                }
            }
    }
    progress.TilesCreated(created, total);

    if (downloads != nullptr) {
        for (;;) {
            progress.TilesToDownload(downloads->QueueLength(), downloads->RunningDownloads());
            if (progress.CancelRequested()) return cancel();
            if (downloads->WaitForIdle(kWaitStep)) break;
        }
        progress.TilesToDownload(0, 0);
    }
    if (progress.CancelRequested()) return cancel();

    // A tile whose cache file is missing failed (or never had) its download;
    // one whose file is no image got an error page or an empty answer.
    const std::size_t dropped = list.DropTilesIf([&](const tiles::Tile& tile) {
        const fs::path file = tiles::TileCachePath(tile);
        switch (tiles::InspectCacheFile(file, conversion::kMaxTileDataSize)) {
        case tiles::CacheFileState::Tile: return false;
        case tiles::CacheFileState::NotATile:
            if (result.unusableTiles++ == 0) result.firstUnusable = file;
            return true;
        case tiles::CacheFileState::Missing: break;
        }
        if (result.firstFailure.empty()) result.firstFailure = tile.ErrorText();
        return true;
    });
    result.missingTiles = static_cast<std::int64_t>(dropped) - result.unusableTiles;
    list.DropDuplicateTiles();

    const auto count = static_cast<std::uint32_t>(list.Count());
    result.tileCount = count;
    result.message = msg::MapReady(count);
    if (count == 0 && !options.writeEmptyPackage) return result;

    const CompileRegion& first = regions.front();
    conversion::MapDescription description;
    description.centreLat = (first.topLat + first.bottomLat) / 2;
    description.centreLon = (first.leftLon + first.rightLon) / 2;
    description.startLevel = first.level;
    description.description = msg::CompiledDescription(regions.size());
    description.attribution = AttributionOf(*context.catalogue, regions);
    const auto writer = conversion::OpenMapWriter(result.output, description, count);
    for (const auto& tile : list) {
        const fs::path file = tiles::TileCachePath(*tile);
        // Read as it was inspected; a file changed since then fails the package.
        const auto bytes = tiles::ReadCacheFileTile(file, conversion::kMaxTileDataSize);
        if (!bytes) throw Error(msg::CacheFileChanged(file.string()));
        writer->AddTile(tile->X, tile->Y, tile->Level, *bytes);
    }
    writer->Finish();

    result.written = true;
    if (result.output.kind == conversion::MapFileKind::Package) {
        result.qvmFile = result.output.Files()[0];
        result.qvoFile = result.output.Files()[1];
    }
    return result;
}

} // namespace orvane::mapview
