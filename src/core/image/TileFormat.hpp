#pragma once

// The image formats a tile's bytes may hold, and telling them apart by their
// first bytes.

#include <cstdint>
#include <span>
#include <string_view>

namespace orvane::image {

enum class TileFormat { Jpeg, Png, Gif, Unknown };

/// JPEG data begin with FF D8, PNG data with 89 50 4E 47 0D 0A 1A 0A; any
/// other bytes are Unknown (GIF is decoded when asked for, never sniffed).
TileFormat SniffTileFormat(std::span<const std::uint8_t> data);
/// "JPEG", "PNG", "GIF" or "unknown".
std::string_view TileFormatName(TileFormat format);

} // namespace orvane::image
