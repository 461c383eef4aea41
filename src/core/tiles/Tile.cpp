#include "tiles/Tile.hpp"

#include "geo/TileGrid.hpp"
#include "tiles/TileCache.hpp"
#include "tiles/TileDownloads.hpp"
#include "util/FileIo.hpp"

#include <cctype>
#include <fstream>
#include <iterator>
#include <vector>

namespace orvane::tiles {

namespace fs = std::filesystem;

namespace {

/// The whole file, or nullopt when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadTileFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

} // namespace

std::shared_ptr<const TileContext> MakeTileContext(TileSourceCatalogue catalogue, fs::path cacheFolder,
                                                   TileDownloads* downloads, fs::path customLayerFolder)
{
    TileContext context{std::make_shared<const TileSourceCatalogue>(std::move(catalogue)), std::move(cacheFolder),
                        downloads};
    context.customLayerFolder = std::move(customLayerFolder);
    return std::make_shared<const TileContext>(std::move(context));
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
    if (fs::is_regular_file(path, ec)) {
        // A region compile packs the file as it is and needs no image;
        // decoding every cached tile of a large region would hold all of
        // them in memory.
        if (!m_context->decodeImages) return;
        // By the extension first, then as the other of JPEG and PNG (GIF as
        // a last resort). A file that decodes no way leaves the tile empty;
        // it stays on disk.
        if (const auto bytes = ReadTileFile(path)) {
            const bool png = UpperExtension(path) == ".PNG";
            auto image = png ? DecodeTileBytes(*bytes, {TileFormat::Png, TileFormat::Jpeg, TileFormat::Gif})
                             : DecodeTileBytes(*bytes, {TileFormat::Jpeg, TileFormat::Png, TileFormat::Gif});
            if (image) SetGraphic(std::move(image));
        }
        return;
    }
    if (DownloadRequested() || Source == SourceCode::Custom || downloads == nullptr || !downloads->OnlineMode()) return;
    // DownloadRequested is set before the tile is handed over, as the
    // download may start and end at once on another thread.
    SetDownloadRequested(true);
    downloads->EnqueueTileDownload(shared_from_this());
}

bool Tile::ReleaseImage()
{
    if (DownloadRequested() || !m_graphic.load()) return false;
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
