#pragma once

// A 24-bit colour as plain values, for the rules that choose colours
// without a drawing toolkit; the widgets map it to their own colour type.

#include <cstdint>

namespace orvane {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kRgbBlack{0, 0, 0};
inline constexpr Rgb kRgbWhite{255, 255, 255};
inline constexpr Rgb kRgbRed{255, 0, 0};
inline constexpr Rgb kRgbYellow{255, 255, 0};
inline constexpr Rgb kRgbGreen{0, 128, 0};

} // namespace orvane
