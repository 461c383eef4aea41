#pragma once

// The size checks every decoder and the readers by rows share: sides and
// pixel count against a cap, and a whole image against the machine's
// memory. They come before any image is allocated.

#include <cstdint>

namespace orvane::image {

/// Largest image the whole-image decoders accept unless a caller says
/// otherwise: one gigapixel (3 GB as a 24-bit image). Tiles and other images
/// decoded whole from memory keep it; map images, read by rows, have no
/// cap of their own (kNoPixelLimit).
inline constexpr std::uint64_t kDefaultMaxPixels = 1'000'000'000;

/// No cap on a map image's pixels beyond the formats' own sides and the
/// machine's memory.
inline constexpr std::uint64_t kNoPixelLimit = ~std::uint64_t{0};

/// Throws Error unless 0 < width, 0 < height, both fit RgbImage, and
/// width × height ≤ maxPixels.
void CheckImageSides(std::int64_t width, std::int64_t height, std::uint64_t maxPixels);

/// CheckImageSides, and the image held whole fits the machine's memory:
/// asked by every decoder that holds the whole image, before allocating it.
void CheckImageSize(std::int64_t width, std::int64_t height, std::uint64_t maxPixels);

/// Bytes of physical memory of the machine (0 when unknown).
std::uint64_t PhysicalMemoryBytes();

/// Throws Error when a whole width × height image would not fit in the
/// machine's memory.
void CheckWholeImageFitsMemory(std::int64_t width, std::int64_t height);
/// The same for a reader that holds `heldBytes` of a width × height image
/// at once (a progressive JPEG holds all of its coefficients).
void CheckHeldImageFitsMemory(std::int64_t width, std::int64_t height, long double heldBytes);

} // namespace orvane::image
