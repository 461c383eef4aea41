#pragma once

// Texts of image decoding and tile encoding failures. A decoding failure is
// shown to the user behind "Error on load: ".

#include "util/msg/Conversion.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::msg {

inline std::string ImageSizeInvalid(std::int64_t width, std::int64_t height)
{
    return "Invalid image size " + std::to_string(width) + " x " + std::to_string(height);
}

inline std::string ImageTooLarge(std::int64_t width, std::int64_t height, std::uint64_t limit)
{
    return "The image is too large: " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels exceeds the limit of " + std::to_string(limit) + " pixels";
}

/// An image decoded whole (GIF, BMP, interlaced PNG, ...) that the machine's memory cannot hold.
inline std::string ImageNeedsMoreMemory(std::int64_t width, std::int64_t height, std::uint64_t neededMb,
                                        std::uint64_t memoryMb)
{
    return "The image is too large for this machine: " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels are read whole and need " + std::to_string(neededMb) + " MB, the machine has " +
           std::to_string(memoryMb) + " MB";
}

/// The same when the reader could not get the memory it needed although the
/// machine has it (other programs hold it, or a limit of the process).
inline std::string ImageNeedsMoreFreeMemory(std::int64_t width, std::int64_t height, std::uint64_t neededMb)
{
    return "The image is too large for this machine: " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels are read whole and need " + std::to_string(neededMb) + " MB, more than the memory free";
}

/// format: "JPEG", "PNG", "GIF", "BMP" or "TIFF"; cause: the library's text or
/// one of the causes below.
inline std::string ImageDataInvalid(std::string_view format, const std::string& cause)
{
    return "Invalid " + std::string(format) + " image: " + cause;
}

/// A decoding failure of a file: the path, then what went wrong.
inline std::string ImageFileUnreadable(const std::string& path, const std::string& cause)
{
    return "Cannot read image \"" + path + "\": " + cause;
}

inline std::string ImageEncodeFailed(std::string_view format, const std::string& cause)
{
    return "Cannot encode " + std::string(format) + " image: " + cause;
}

inline constexpr std::string_view kImageTypeUnknown = "Unknown image type";
inline constexpr std::string_view kImageDataTruncated = "the data ends early";
inline constexpr std::string_view kImageNoFrame = "the file holds no image";
inline constexpr std::string_view kImageOutOfMemory = "out of memory";
inline constexpr std::string_view kImageRowLayout = "unexpected row layout after conversion to RGB";

// Causes found by the BMP reader.
inline constexpr std::string_view kBmpNotBmp = "the file does not start with \"BM\"";
inline constexpr std::string_view kBmpHeaderTruncated = "the headers end past the end of the file";
inline constexpr std::string_view kBmpPaletteTruncated = "the colour table ends past the end of the file";
inline constexpr std::string_view kBmpPixelsPastEnd = "the pixel data starts past the end of the file";
inline constexpr std::string_view kBmpPixelsTruncated = "the pixel data ends past the end of the file";
inline constexpr std::string_view kBmpRleDamaged = "the run-length data is damaged";
inline constexpr std::string_view kBmpRleTopDown = "run-length data in a top-down image";

inline std::string BmpHeaderUnsupported(std::uint32_t headerSize)
{
    return "unsupported header size " + std::to_string(headerSize);
}
inline std::string BmpPlanesInvalid(std::uint32_t planes)
{
    return "invalid number of planes " + std::to_string(planes);
}
inline std::string BmpBitDepthUnsupported(std::uint32_t bitsPerPixel)
{
    return "unsupported bit depth " + std::to_string(bitsPerPixel);
}
inline std::string BmpCompressionUnsupported(std::uint32_t compression, std::uint32_t bitsPerPixel)
{
    return "unsupported compression " + std::to_string(compression) + " at bit depth " + std::to_string(bitsPerPixel);
}

// Images read through GDAL. The refusal of a map image that neither our
// decoders nor GDAL read is the refusal of an unknown type followed by what
// is read.
inline std::string UnsupportedImageTypeBesidesGdal(const std::string& bareName)
{
    return UnsupportedImageType(bareName) +
           "\r\nSupported: JPG, JPEG, GIF, BMP, PNG, TIF, OZF2, OZF3, OZFX3 and the other raster formats GDAL reads";
}
inline constexpr std::string_view kGdalOziUnrecognised =
    "GDAL's OziExplorer driver does not recognise it (not an OZF2 or OZF3 image, or its header is damaged)";
inline constexpr std::string_view kGdalUnrecognised = "GDAL recognises no image format in it";
inline std::string GdalDriverCannotOpen(std::string_view driver)
{
    return "GDAL's " + std::string(driver) + " driver cannot open it";
}
inline constexpr std::string_view kGdalNoRasterBand = "it holds no raster band";
inline constexpr std::string_view kGdalReadFailed = "GDAL could not read its pixels";
inline std::string GdalSampleTypeUnsupported(std::string_view sampleType)
{
    return "unsupported sample type " + std::string(sampleType);
}
inline constexpr std::string_view kGdalVirtualPath = "a path beginning with /vsi names a GDAL virtual file";
inline constexpr std::string_view kGdalNotBuiltIn = "this build reads no images through GDAL";

// Causes found by the TIFF reader.
inline std::string TiffLayoutUnsupported(std::uint32_t photometric, std::uint32_t bitsPerSample,
                                         std::uint32_t samplesPerPixel)
{
    return "unsupported layout (photometric " + std::to_string(photometric) + ", " + std::to_string(bitsPerSample) +
           " bits per sample, " + std::to_string(samplesPerPixel) + " samples per pixel)";
}

} // namespace orvane::msg
