#include "tiles/Tile.hpp"

#include "geo/TileGrid.hpp"
#include "tiles/TileCache.hpp"
#include "tiles/TileDownloads.hpp"
#include "util/FileIo.hpp"

#include <vector>

namespace orvane::tiles {

namespace fs = std::filesystem;

namespace {

/// Whether the cache file at `path` is older than the context's refresh age.
bool NeedsRefresh(const TileContext& context, const fs::path& path)
{
    if (!context.refreshOlderThan) return false;
    std::error_code ec;
    const auto written = fs::last_write_time(path, ec);
    if (ec) return false;
    return fs::file_time_type::clock::now() - written > *context.refreshOlderThan;
}

} // namespace

std::shared_ptr<const TileContext> MakeTileContext(TileSourceCatalogue catalogue, fs::path cacheFolder,
                                                   TileDownloads* downloads)
{
    return std::make_shared<const TileContext>(TileContext{
        std::make_shared<const TileSourceCatalogue>(std::move(catalogue)), std::move(cacheFolder), downloads});
}

Tile::Tile(PrivateKey, std::shared_ptr<const TileContext> context, std::int32_t x, std::int32_t y, std::int32_t level,
           MapType mt)
    : Level(level), X(x), Y(y), Key(geo::TileKey(x, y, level)), Source(SourceOf(mt)), Kind(KindOf(mt)), MT(mt),
      PngFirst(KindOf(mt) == TileKind::Map || SourceOf(mt) == SourceCode::OpenStreetMap ||
               SourceOf(mt) == SourceCode::Gurtam),
      m_context(std::move(context))
{}

std::string Tile::ErrorText() const
{
    const auto text = m_errorText.load();
    return text ? *text : std::string();
}

void Tile::SetErrorText(std::string text)
{
    m_errorText.store(std::make_shared<const std::string>(std::move(text)));
}

void Tile::LoadFromCacheOrDownload()
{
    const fs::path path = TileCachePath(*this);
    std::error_code ec;
    TileDownloads* downloads = m_context->downloads;
    const bool online = Source != SourceCode::Custom && downloads != nullptr && downloads->OnlineMode();
    const bool cached = fs::exists(fs::symlink_status(path, ec));
    if (cached) {
        // A file due for refreshing is asked for again; the download decodes
        // what it ends with (the new body, or the kept file after a 304).
        if (online && !DownloadRequested() && NeedsRefresh(*m_context, path) &&
            UnavailableReason(*m_context->catalogue, MT).empty()) {
            SetDownloadRequested(true);
            downloads->EnqueueTileDownload(shared_from_this());
            return;
        }
        // A region compile packs the file as it is and needs no image;
        // decoding every cached tile of a large region would hold all of
        // them in memory.
        if (!m_context->decodeImages) return;
        if (downloads == nullptr) {
            ReadCachedImage();
            return;
        }
        if (m_readingCache.exchange(true)) return; // already being read
        downloads->EnqueueCacheRead(shared_from_this());
        return;
    }
    if (DownloadRequested() || !online) return;
    if (std::string reason = UnavailableReason(*m_context->catalogue, MT); !reason.empty()) {
        SetErrorText(std::move(reason));
        return;
    }
    // DownloadRequested is set before the tile is handed over, as the
    // download may start and end at once on another thread.
    SetDownloadRequested(true);
    downloads->EnqueueTileDownload(shared_from_this());
}

void Tile::ReadCachedImage()
{
    try {
        const fs::path path = TileCachePath(*this);
        const CacheFileBytes file = ReadCacheFileBytes(path, kMaxTileFileBytes);
        if (file.bytes) {
            // By the extension first, then as the other of JPEG and PNG (GIF
            // as a last resort). A file that decodes no way leaves the tile
            // empty; it stays on disk.
            const bool png = UpperExtension(path) == ".PNG";
            auto image = png ? DecodeTileBytes(*file.bytes, {TileFormat::Png, TileFormat::Jpeg, TileFormat::Gif})
                             : DecodeTileBytes(*file.bytes, {TileFormat::Jpeg, TileFormat::Png, TileFormat::Gif});
            if (image) SetGraphic(std::move(image));
        } else if (!file.problem.empty()) {
            SetErrorText(file.problem);
        }
    } catch (const std::exception& e) {
        // No memory for its image: the tile stays empty and says so.
        SetErrorText(e.what());
    }
    m_readingCache.store(false);
}

bool Tile::ReleaseImage()
{
    if (DownloadRequested() || ReadingCache() || !m_graphic.load()) return false;
    m_imageReleased.store(true);
    m_graphic.store(nullptr);
    return true;
}

void Tile::ReloadReleasedImage()
{
    if (!m_imageReleased.exchange(false)) return;
    LoadFromCacheOrDownload();
}

bool Tile::LoadFromBytes(std::span<const std::uint8_t> bytes)
{
    auto image = PngFirst ? DecodeTileBytes(bytes, {TileFormat::Png, TileFormat::Jpeg, TileFormat::Gif})
                          : DecodeTileBytes(bytes, {TileFormat::Jpeg, TileFormat::Png, TileFormat::Gif});
    if (!image) return false;
    SetGraphic(std::move(image));
    return true;
}

std::shared_ptr<Tile> CreateTile(std::shared_ptr<const TileContext> context, std::int32_t x, std::int32_t y,
                                 std::int32_t level, MapType mt, bool loadNow)
{
    if (!HasTiles(KindOf(mt))) return nullptr;
    auto tile = std::make_shared<Tile>(Tile::PrivateKey{}, std::move(context), x, y, level, mt);
    if (loadNow) tile->LoadFromCacheOrDownload();
    return tile;
}

} // namespace orvane::tiles
