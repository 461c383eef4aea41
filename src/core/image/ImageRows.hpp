#pragma once

// A map image read top to bottom a band of rows at a time, so that a
// conversion holds only the rows its tiles still need instead of the whole
// bitmap. JPEG (scanlines), PNG (rows, unless interlaced), TIFF (scanlines,
// whole tiles of a tile row, or bands through libtiff's RGBA interface) and
// the images GDAL reads (windows of rows) stream; GIF, BMP, interlaced PNG and
// TIFF with separate planes in strips are decoded whole when opened.
//
// The pixels are those of the whole-image decoders of ImageCodecs.hpp and
// GdalCodec.hpp, row for row. Files are read, not mapped, so that the rows
// already passed do not stay resident.
//
// Where bands of rows decode independently (TIFF strips and tile rows, the
// blocks GDAL reads), several threads may decode bands ahead, each with a
// decoder of its own (ParallelBandRows); the rows handed out are the same.

#include "image/ImageSize.hpp"
#include "image/RgbImage.hpp"
#include "util/Error.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::image {

/// A failure while reading rows (damaged or truncated data, a read error).
class ImageRowsError : public Error {
public:
    using Error::Error;
};

class ImageRowSource {
public:
    virtual ~ImageRowSource() = default;
    ImageRowSource(const ImageRowSource&) = delete;
    ImageRowSource& operator=(const ImageRowSource&) = delete;

    std::int32_t Width() const { return m_width; }
    std::int32_t Height() const { return m_height; }
    std::size_t RowBytes() const { return static_cast<std::size_t>(m_width) * 3; }
    /// Rows delivered so far.
    std::int32_t RowsRead() const { return m_next; }
    /// True when the whole image was decoded on opening.
    virtual bool HoldsWholeImage() const { return false; }
    /// About the most memory the decoder holds for rows decoded ahead, in
    /// bytes (beyond what any reader of this format holds).
    virtual std::uint64_t ReadAheadBytes() const { return 0; }

    /// Decodes the next `count` rows, packed (count × RowBytes() bytes), into
    /// `rows`. @pre 0 < count <= Height() - RowsRead(). Throws
    /// ImageRowsError naming the file and the cause.
    void ReadRows(std::uint8_t* rows, std::int32_t count);

protected:
    ImageRowSource(std::string fileName, std::int32_t width, std::int32_t height);
    /// Decodes rows RowsRead() .. RowsRead() + count - 1.
    virtual void DecodeRows(std::uint8_t* rows, std::int32_t count) = 0;

private:
    std::string m_fileName;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_next = 0;
};

/// The rows of an image already decoded (`fileName` names it in errors).
std::unique_ptr<ImageRowSource> RowsOfDecodedImage(RgbImage image, std::string fileName = {});

/// Decodes any band of rows of one image, on one thread at a time.
class BandDecoder {
public:
    virtual ~BandDecoder() = default;
    /// Rows top .. top + count - 1, packed RGB (count × width × 3 bytes).
    /// Throws Error naming the cause.
    virtual void Decode(std::int32_t top, std::int32_t count, std::uint8_t* rows) = 0;
};

/// Rows whose bands `decoders` (one per thread, at least two) decode ahead
/// of the reader, in bands of a whole number of `unitRows` (the rows the
/// format decodes at once) of about 4 MB; at most one band more than there
/// are threads is held. A band that fails throws when the reader reaches
/// it, as reading in order would have.
std::unique_ptr<ImageRowSource> ParallelBandRows(std::string fileName, std::int32_t width, std::int32_t height,
                                                 std::int32_t unitRows,
                                                 std::vector<std::unique_ptr<BandDecoder>> decoders);

/// Opens a map image for reading by rows; the decoder is chosen as
/// DecodeMapImageFile chooses it, and the same errors are thrown, before any
/// row is read: the header is read and the size checked against maxPixels
/// (and, for an image decoded whole, against the machine's memory) here.
/// With `decodeThreads` above 1, formats whose bands decode independently
/// decode on that many threads.
std::unique_ptr<ImageRowSource> OpenMapImageRows(const std::filesystem::path& path, std::string_view bareName,
                                                 std::uint64_t maxPixels = kNoPixelLimit, int decodeThreads = 1);

/// The streaming readers of one format; errors name the file.
std::unique_ptr<ImageRowSource> OpenJpegRows(const std::filesystem::path& path, std::uint64_t maxPixels);
std::unique_ptr<ImageRowSource> OpenPngRows(const std::filesystem::path& path, std::uint64_t maxPixels);
std::unique_ptr<ImageRowSource> OpenTiffRows(const std::filesystem::path& path, std::uint64_t maxPixels,
                                             int decodeThreads = 1);

} // namespace orvane::image
