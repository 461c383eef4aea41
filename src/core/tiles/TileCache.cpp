#include "tiles/TileCache.hpp"

#include "geo/TileGrid.hpp"
#include "image/ImageCodecs.hpp"
#include "tiles/CacheFolder.hpp"
#include "tiles/Tile.hpp"
#include "util/FileIo.hpp"
#include "util/Messages.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::tiles {

namespace fs = std::filesystem;

namespace {

/// Bytes enough to tell JPEG and PNG apart.
constexpr std::size_t kSignatureBytes = 8;

/// Opens a cache file for reading without following a link at its name and
/// without waiting on a FIFO; the descriptor is closed with the object.
class CacheFileReader {
public:
    explicit CacheFileReader(const fs::path& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)), m_errno(m_fd < 0 ? errno : 0)
    {}
    ~CacheFileReader()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    CacheFileReader(const CacheFileReader&) = delete;
    CacheFileReader& operator=(const CacheFileReader&) = delete;

    bool Missing() const { return m_fd < 0 && (m_errno == ENOENT || m_errno == ENOTDIR); }
    /// errno of a failed open, 0 when open.
    int OpenError() const { return m_errno; }

    /// fstat of the open file; nullopt when closed or fstat fails.
    std::optional<struct stat> Stat() const
    {
        struct stat st {};
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return std::nullopt;
        return st;
    }

    /// Size of a regular file of at most maxBytes; nullopt for anything else.
    std::optional<std::uint64_t> RegularSize(std::uint64_t maxBytes) const
    {
        struct stat st {};
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (size > maxBytes) return std::nullopt;
        return size;
    }

    /// Reads up to bytes.size() bytes from the start; the count read, or
    /// nullopt on a read error.
    std::optional<std::size_t> Read(std::span<std::uint8_t> bytes) const
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pread(m_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::nullopt;
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

private:
    int m_fd;
    int m_errno;
};

bool IsPackableImage(std::span<const std::uint8_t> bytes)
{
    const TileFormat format = image::SniffTileFormat(bytes);
    return format == TileFormat::Jpeg || format == TileFormat::Png;
}

} // namespace

CacheFileState InspectCacheFile(const fs::path& path, std::uint64_t maxBytes)
{
    const CacheFileReader file(path);
    if (file.Missing()) return CacheFileState::Missing;
    const auto size = file.RegularSize(maxBytes);
    if (!size) return CacheFileState::NotATile;
    std::uint8_t head[kSignatureBytes] = {};
    const auto got = file.Read({head, static_cast<std::size_t>(std::min<std::uint64_t>(*size, kSignatureBytes))});
    if (!got || !IsPackableImage({head, *got})) return CacheFileState::NotATile;
    return CacheFileState::Tile;
}

std::optional<std::vector<std::uint8_t>> ReadCacheFileTile(const fs::path& path, std::uint64_t maxBytes)
{
    const CacheFileReader file(path);
    const auto size = file.RegularSize(maxBytes);
    if (!size) return std::nullopt;
    // One byte more than the size seen, so that a file that shrank or grew
    // meanwhile is noticed rather than packed in part.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size) + 1);
    const auto got = file.Read(bytes);
    if (!got || *got != *size) return std::nullopt;
    bytes.pop_back();
    if (!IsPackableImage(bytes)) return std::nullopt;
    return bytes;
}

CacheFileBytes ReadCacheFileBytes(const fs::path& path, std::uint64_t maxBytes)
{
    CacheFileBytes result;
    const CacheFileReader file(path);
    if (file.Missing()) {
        result.missing = true;
        return result;
    }
    // A link at the name is refused by the open itself (ELOOP).
    if (file.OpenError() == ELOOP) {
        result.problem = msg::CacheFileNotRegular(path.string());
        return result;
    }
    const auto st = file.Stat();
    if (!st) {
        result.problem = msg::CacheFileUnreadable(path.string(), SystemErrorText(file.OpenError()));
        return result;
    }
    if (!S_ISREG(st->st_mode)) {
        result.problem = msg::CacheFileNotRegular(path.string());
        return result;
    }
    const auto size = static_cast<std::uint64_t>(st->st_size);
    if (size > maxBytes) {
        result.problem = msg::CacheFileTooLarge(path.string(), size, maxBytes);
        return result;
    }
    // One byte more than the size seen, so that a file that grew meanwhile
    // is refused rather than read in part.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
    const auto got = file.Read(bytes);
    if (!got) {
        result.problem = msg::CacheFileUnreadable(path.string(), SystemErrorText(errno));
        return result;
    }
    if (*got > size) {
        result.problem = msg::CacheFileUnreadable(path.string(), std::string(msg::kChangedWhileRead));
        return result;
    }
    bytes.resize(*got);
    result.bytes = std::move(bytes);
    return result;
}

fs::path ValidatorsPath(const fs::path& cacheFile)
{
    fs::path path = cacheFile;
    path += ".validators";
    return path;
}

std::string TileFileExtension(MapType mt)
{
    const SourceCode source = SourceOf(mt);
    if (source == SourceCode::Gurtam || source == SourceCode::Custom || source == SourceCode::OpenStreetMap)
        return ".png";
    return KindOf(mt) == TileKind::Surface ? ".jpg" : ".png";
}

fs::path JoinCachePath(const fs::path& cacheFolder, std::string_view relative)
{
    fs::path out = cacheFolder;
    std::size_t pos = 0;
    while (pos <= relative.size()) {
        std::size_t end = relative.find_first_of("\\/", pos);
        if (end == std::string_view::npos) end = relative.size();
        const std::string_view part = relative.substr(pos, end - pos);
        if (!part.empty() && part != "." && part != "..") out /= fs::path(std::string(part));
        pos = end + 1;
    }
    return out;
}

fs::path TileCachePath(const TileSourceCatalogue& catalogue, const fs::path& cacheFolder, MapType mt, std::int32_t x,
                       std::int32_t y, std::int32_t level)
{
    // The relative part is put together as one string first, as the folder
    // code need not end with a separator (the default "\D_F\MAP" does not).
    const std::string key = geo::TileKey(x, y, level);
    std::string relative;
    if (level == 1) relative = FindCacheFolder(catalogue, 1) + "01\\" + key + ".jpg" + TileFileExtension(mt);
    else relative = FindCacheFolder(catalogue, mt) + LevelFolderName(level) + "\\" + key + TileFileExtension(mt);
    return JoinCachePath(cacheFolder, relative);
}

fs::path TileCachePath(const Tile& tile)
{
    const TileContext& context = tile.Context();
    return TileCachePath(*context.catalogue, context.cacheFolder, tile.MT, tile.X, tile.Y, tile.Level);
}

bool CacheFileExists(const Tile& tile)
{
    std::error_code ec;
    return fs::is_regular_file(TileCachePath(tile), ec);
}

std::string BuildTileUrl(const Tile& tile)
{
    return BuildTileUrl(*tile.Context().catalogue, tile.MT, tile.X, tile.Y, tile.Level);
}

std::shared_ptr<const image::RgbImage> DecodeTileBytes(std::span<const std::uint8_t> bytes,
                                                       std::initializer_list<TileFormat> order)
{
    for (const TileFormat format : order) {
        try {
            switch (format) {
            case TileFormat::Jpeg:
                return std::make_shared<const image::RgbImage>(image::DecodeJpeg(bytes, kMaxTilePixels));
            case TileFormat::Png:
                return std::make_shared<const image::RgbImage>(image::DecodePng(bytes, kMaxTilePixels));
            case TileFormat::Gif:
                return std::make_shared<const image::RgbImage>(image::DecodeGif(bytes, kMaxTilePixels));
            case TileFormat::Unknown: break;
            }
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // Not this format: try the next one.
        }
    }
    return nullptr;
}

} // namespace orvane::tiles
