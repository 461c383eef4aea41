#pragma once

// Helpers of the overlay tests: a font of fixed advance (every character,
// counted in UTF-8 code points, is 6 pixels wide, every line 13 pixels
// high) and readable failure output for view points.

#include "mapview/ViewShapes.hpp"

#include <cstdint>
#include <ostream>
#include <string_view>

namespace orvane::mapview::test {

inline constexpr std::int32_t kCharWidth = 6;
inline constexpr std::int32_t kLineHeight = 13;

inline std::int32_t FixedWidth(std::string_view text)
{
    std::int32_t chars = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
    return chars * kCharWidth;
}

inline TextMetrics FixedMetrics()
{
    return TextMetrics{&FixedWidth, kLineHeight};
}

} // namespace orvane::mapview::test

namespace orvane::mapview {

inline void PrintTo(const ViewPoint& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}

} // namespace orvane::mapview
