/*
 * Classifies a tile's bytes by their leading signature and maps a format to its display name. The
 * two functions share no state and can be called in any order.
 */
#include "image/TileFormat.hpp"

#include <algorithm>
#include <iterator>

namespace orvane::image {

TileFormat SniffTileFormat(std::span<const std::uint8_t> data)
{
    static constexpr std::uint8_t kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // JPEG is tested first. Input shorter than either signature, including an empty span, falls
    // through to Unknown.
    if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8) return TileFormat::Jpeg;
    if (data.size() >= sizeof kPng && std::equal(std::begin(kPng), std::end(kPng), data.begin()))
        return TileFormat::Png;
    return TileFormat::Unknown;
}

std::string_view TileFormatName(TileFormat format)
{
    switch (format) {
    case TileFormat::Jpeg: return "JPEG";
    case TileFormat::Png: return "PNG";
    case TileFormat::Gif: return "GIF";
    case TileFormat::Unknown: break;
    }
    // Unknown breaks out of the switch, and so would any value outside the enumerators.
    return "unknown";
}

} // namespace orvane::image
