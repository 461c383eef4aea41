/*
 * Checks an image's size before anything is allocated. CheckImageSize runs CheckImageSides
 * (positive sides that fit int32, pixel count within the cap), then the whole-image memory check.
 * The memory check takes 3 bytes a pixel and compares that with physical memory from sysconf,
 * checking nothing when memory is unknown.
 */
#include "image/ImageSize.hpp"

#include "util/Error.hpp"
#include "util/Messages.hpp"

#include <limits>
#include <unistd.h>

namespace orvane::image {

void CheckImageSize(std::int64_t width, std::int64_t height, std::uint64_t maxPixels)
{
    CheckImageSides(width, height, maxPixels);
    CheckWholeImageFitsMemory(width, height);
}

void CheckImageSides(std::int64_t width, std::int64_t height, std::uint64_t maxPixels)
{
    if (width <= 0 || height <= 0) throw Error(msg::ImageSizeInvalid(width, height));
    // RgbImage holds sides up to 2^31 - 1. The product below may wrap when a
    // side is longer than that, and such a side is refused on its own.
    constexpr std::int64_t kMaxSide = std::numeric_limits<std::int32_t>::max();
    const bool sideTooLong = width > kMaxSide || height > kMaxSide;
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (sideTooLong || pixels > maxPixels) throw Error(msg::ImageTooLarge(width, height, maxPixels));
}

std::uint64_t PhysicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 when it cannot tell; 0 then stands for unknown memory.
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

void CheckWholeImageFitsMemory(std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0) return;
    // A long double product cannot overflow; 40000 x 30000 gives 3.6e9 bytes.
    CheckHeldImageFitsMemory(width, height, static_cast<long double>(width) * static_cast<long double>(height) * 3);
}

void CheckHeldImageFitsMemory(std::int64_t width, std::int64_t height, long double heldBytes)
{
    const std::uint64_t memory = PhysicalMemoryBytes();
    // With memory unknown, every size passes.
    if (memory == 0) return;
    if (heldBytes > static_cast<long double>(memory))
        throw Error(
            msg::ImageNeedsMoreMemory(width, height, static_cast<std::uint64_t>(heldBytes / (1 << 20)), memory >> 20));
}

} // namespace orvane::image
