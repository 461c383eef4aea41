#pragma once

// Images read through GDAL's C API: OziExplorer's .ozf2, .ozf3 and .ozfx3
// (GDAL's OZI driver) and whatever other raster format GDAL reads.
//
// Like the other decoders the result is 24-bit RGB: a palette is expanded,
// grey is copied to the three channels, 16-bit samples keep their high byte
// and alpha is dropped. The pixel limit is checked before the image is
// allocated, and the pixels are read a band of whole rows at a time.
//
// GDAL's drivers are registered once, on the first image read this way, so
// programs that never meet such an image do not pay for it. GDAL's error
// messages become the text of our Error; nothing is printed. The drivers
// that would reach for the network or for other files named inside the
// image file (VRT, WMS and the like) are not registered, and a dataset is
// read without looking for files beside it (.aux.xml, world files, masks).
//
// Built without GDAL (ORVANE_WITH_GDAL=OFF), GdalAvailable() is false and the
// decoders throw Error.

#include "image/ImageCodecs.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

namespace orvane::image {

/// True when the program is built with GDAL.
bool GdalAvailable();

/// True for the image extensions that only GDAL reads: .OZF2, .OZF3 and
/// .OZFX3, in any case.
bool IsOziImageName(std::string_view bareName);

/// Which of GDAL's drivers may read a file.
enum class GdalDrivers {
    Ozi, ///< OziExplorer images only
    Any, ///< every registered raster driver
};

/// Decodes bytes in memory (GDAL reads them as a file of its in-memory file
/// system). Errors name the cause; with GdalDrivers::Any, UnknownImageFormat
/// (ImageCodecs.hpp) when no driver recognises the bytes.
RgbImage DecodeGdal(std::span<const std::uint8_t> bytes, GdalDrivers drivers,
                    std::uint64_t maxPixels = kDefaultMaxPixels);

class ImageRowSource;

/// Opens a map image that only GDAL reads for reading by rows
/// (ImageRows.hpp): OziExplorer images by their extension, any other
/// extension through every driver. Refused and failing as DecodeMapImageFile
/// refuses and fails such an image.
std::unique_ptr<ImageRowSource> OpenGdalRows(const std::filesystem::path& path, std::string_view bareName,
                                             std::uint64_t maxPixels, int decodeThreads = 1);

/// Decodes a file; GDAL opens and reads it itself. Errors name the file.
RgbImage DecodeGdalFile(const std::filesystem::path& path, GdalDrivers drivers,
                        std::uint64_t maxPixels = kDefaultMaxPixels);

} // namespace orvane::image
