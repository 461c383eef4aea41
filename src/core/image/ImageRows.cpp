#include "image/ImageRows.hpp"

#include "image/GdalCodec.hpp"
#include "image/ImageCodecs.hpp"
#include "util/Error.hpp"
#include "util/Messages.hpp"

#include <cassert>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace orvane::image {

namespace {

/// An image decoded whole, handed out row by row.
class DecodedImageRows : public ImageRowSource {
public:
    DecodedImageRows(RgbImage image, std::string fileName)
        : ImageRowSource(std::move(fileName), image.Width(), image.Height()), m_image(std::move(image))
    {}
    bool HoldsWholeImage() const override { return true; }

protected:
    void DecodeRows(std::uint8_t* rows, std::int32_t count) override
    {
        std::memcpy(rows, m_image.Row(RowsRead()), RowBytes() * static_cast<std::size_t>(count));
        // The rows handed out are not asked for again.
        if (RowsRead() + count == Height()) m_image = RgbImage();
    }

private:
    RgbImage m_image;
};

} // namespace

ImageRowSource::ImageRowSource(std::string fileName, std::int32_t width, std::int32_t height)
    : m_fileName(std::move(fileName)), m_width(width), m_height(height)
{}

void ImageRowSource::ReadRows(std::uint8_t* rows, std::int32_t count)
{
    assert(count > 0 && count <= m_height - m_next);
    try {
        DecodeRows(rows, count);
    } catch (const Error& e) {
        if (m_fileName.empty()) throw ImageRowsError(e.what());
        throw ImageRowsError(msg::ImageFileUnreadable(m_fileName, e.what()));
    }
    m_next += count;
}

std::unique_ptr<ImageRowSource> RowsOfDecodedImage(RgbImage image, std::string fileName)
{
    return std::make_unique<DecodedImageRows>(std::move(image), std::move(fileName));
}

std::unique_ptr<ImageRowSource> OpenMapImageRows(const std::filesystem::path& path, std::string_view bareName,
                                                 std::uint64_t maxPixels)
{
    switch (ImageTypeFromExtension(bareName)) {
    case ImageType::Jpeg: return OpenJpegRows(path, maxPixels);
    case ImageType::Png: return OpenPngRows(path, maxPixels);
    case ImageType::Tiff: return OpenTiffRows(path, maxPixels);
    case ImageType::Gif:
    case ImageType::Bmp: return RowsOfDecodedImage(DecodeMapImageFile(path, bareName, maxPixels), path.string());
    case ImageType::Unknown: break;
    }
    return OpenGdalRows(path, bareName, maxPixels);
}

} // namespace orvane::image
