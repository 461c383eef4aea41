#pragma once

// The tile object: one 256 x 256 cell of one layer at one level, its image
// (once loaded from the disk cache or downloaded) and the state of its
// download. Drawing is the widget's; this is the part without a toolkit.
//
// Life of a tile:
//   created -> reading       (cache file found; ReadingCache while it is
//                             read and decoded, on the queue's cache readers
//                             when the context has a queue, else at once)
//           -> waiting       (file missing, online, not custom: queued)
//           -> refreshing    (file older than the context's refresh age,
//                             online: queued with a conditional request)
//           -> absent        (offline, custom, or a cache file that decodes
//                             neither way; such a file is left on disk)
//           -> unavailable   (file missing and its source's server gone:
//                             ErrorText says so, nothing is queued)
//   reading -> cached        (image set, ReadingCache false)
//           -> unreadable    (a file too large or not a regular file:
//                             ErrorText says why, ReadingCache false)
//   waiting, refreshing -> downloaded (image set, DownloadRequested false)
//           -> failed        (ErrorText set, DownloadRequested still true;
//                             never retried)
//
// Tiles are always held by std::shared_ptr: the view's list, the download
// queue and a running download each hold one, so a tile outlives every
// download that refers to it whatever the view does with its list.
//
// Threads: the fields set at creation never change. Graphic,
// DownloadRequested, ReadingCache and ErrorText are written by the download
// thread or the cache reader that works on the tile (one at a time) and read
// by the view's thread; each is published as one atomic store.

#include "image/RgbImage.hpp"
#include "tiles/TileSourceCatalogue.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace orvane::tiles {

class TileDownloads;

/// What a tile needs besides its own fields: the catalogue that names its
/// cache folder and address, the cache root, the queue that downloads it
/// (none: tiles are never queued), and whether it decodes its image. Shared
/// by all tiles of one list (a view's, a compile's); never changed once
/// made, so any thread may read it.
struct TileContext {
    std::shared_ptr<const TileSourceCatalogue> catalogue;
    std::filesystem::path cacheFolder;
    TileDownloads* downloads = nullptr;
    /// Off for tiles whose cache files are only packed as they are (a region
    /// compile): a cache file found is not decoded and downloaded bytes are
    /// only written to the cache, so memory does not grow with the region.
    bool decodeImages = true;
    /// Cache files older than this are asked for again, with the validators
    /// kept from their last answer (If-None-Match, If-Modified-Since): "304
    /// Not Modified" keeps the file and renews its time, a new body replaces
    /// it. Unset (the default): a cached tile is never asked for again.
    std::optional<std::chrono::seconds> refreshOlderThan = std::nullopt;
};

/// A context holding `catalogue`; `downloads` must outlive every tile made
/// with it.
std::shared_ptr<const TileContext> MakeTileContext(TileSourceCatalogue catalogue, std::filesystem::path cacheFolder,
                                                   TileDownloads* downloads);

/// Largest image a tile accepts from its cache file or a server.
inline constexpr std::uint64_t kMaxTilePixels = 4096 * 4096;

/// Largest cache file a tile reads, and the largest answer a download
/// accepts: a 256 x 256 tile takes a few hundred kilobytes at most.
inline constexpr std::size_t kMaxTileFileBytes = std::size_t{8} << 20;

class Tile : public std::enable_shared_from_this<Tile> {
    struct PrivateKey {};

public:
    /// Use CreateTile.
    Tile(PrivateKey, std::shared_ptr<const TileContext> context, std::int32_t x, std::int32_t y, std::int32_t level,
         MapType mt);
    Tile(const Tile&) = delete;
    Tile& operator=(const Tile&) = delete;

    const std::int32_t Level;
    const std::int32_t X;
    const std::int32_t Y;
    /// TileKey(X, Y, Level).
    const std::string Key;
    const SourceCode Source;
    const TileKind Kind;
    const MapType MT;
    /// Downloaded bytes are tried as PNG before JPEG (the second layer of
    /// every source, and the first layer of OpenStreetMap and Gurtam);
    /// otherwise JPEG comes first. GIF is always the last resort.
    const bool PngFirst;

    /// Decoded image; null when none.
    std::shared_ptr<const image::RgbImage> Graphic() const { return m_graphic.load(); }
    void SetGraphic(std::shared_ptr<const image::RgbImage> graphic) { m_graphic.store(std::move(graphic)); }

    /// Lets go of the decoded image to save memory (a view browsing far and
    /// wide); ReloadReleasedImage reads it again from the cache file. A tile
    /// whose download is still queued or running keeps its image slot: the
    /// download will fill it. Returns whether an image was released.
    bool ReleaseImage();
    /// The image was released and not loaded again since.
    bool ImageReleased() const { return m_imageReleased.load(); }
    /// After ReleaseImage: loads the cache file again (or asks for the
    /// download when the file has gone meanwhile). Does nothing otherwise.
    void ReloadReleasedImage();

    /// A download was queued and has not finished successfully: still true
    /// after a failed download (see ErrorText), which is never retried.
    bool DownloadRequested() const { return m_downloadRequested.load(); }
    void SetDownloadRequested(bool requested) { m_downloadRequested.store(requested); }

    /// Text of the last failed download; empty when none.
    std::string ErrorText() const;
    void SetErrorText(std::string text);

    const TileContext& Context() const { return *m_context; }

    /// The cache file is being read and decoded on the queue's cache readers.
    bool ReadingCache() const { return m_readingCache.load(); }
    /// Something under way will change what the tile shows: its cache file
    /// is being read, or its download is queued or running (not failed). A
    /// view that shows the tile repaints once this turns false.
    bool AwaitingContent() const { return ReadingCache() || (DownloadRequested() && ErrorText().empty()); }

    /// Looks for the cache file. Present: unless the context decodes no
    /// images, has it read (at most kMaxTileFileBytes) and decoded (by its
    /// extension, then as JPEG) on the queue's cache readers, so that the
    /// caller's thread never reads a file, or at once without a queue; when
    /// it is older than the context's refresh age, queues a conditional
    /// download instead. Missing: queues the download when no download was
    /// requested yet, not a custom layer, its source can be downloaded and
    /// the context's queue is online.
    void LoadFromCacheOrDownload();

    /// Reads and decodes the cache file into Graphic now, on the calling
    /// thread, and clears ReadingCache. A file too large or not a regular
    /// file leaves the tile without an image and ErrorText saying why; one
    /// that decodes no way leaves it absent.
    void ReadCachedImage();

    /// Decodes downloaded bytes into Graphic, in the tile's decoder order
    /// (PngFirst). On failure Graphic stays as it was and nothing is raised.
    /// Returns whether an image was decoded.
    bool LoadFromBytes(std::span<const std::uint8_t> bytes);

private:
    friend std::shared_ptr<Tile> CreateTile(std::shared_ptr<const TileContext> context, std::int32_t x, std::int32_t y,
                                            std::int32_t level, MapType mt, bool loadNow);

    std::shared_ptr<const TileContext> m_context;
    std::atomic<std::shared_ptr<const image::RgbImage>> m_graphic;
    std::atomic<bool> m_downloadRequested{false};
    std::atomic<bool> m_readingCache{false};
    std::atomic<bool> m_imageReleased{false};
    std::atomic<std::shared_ptr<const std::string>> m_errorText;
};

/// Creates the tile object for map type `mt` (of kind 1 or 2; none for any
/// other kind). With loadNow it runs LoadFromCacheOrDownload at once.
std::shared_ptr<Tile> CreateTile(std::shared_ptr<const TileContext> context, std::int32_t x, std::int32_t y,
                                 std::int32_t level, MapType mt, bool loadNow);

} // namespace orvane::tiles
