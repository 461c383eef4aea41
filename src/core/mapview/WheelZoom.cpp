/*
 * Turns wheel deltas into notches and level changes into new centres; a level change scales the
 * world pixel under the pointer by a power of two and places the centre so that pixel keeps its
 * view position.
 */
#include "mapview/WheelZoom.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::mapview {
namespace {

constexpr std::int32_t kMinLevel = 1;
constexpr std::int32_t kMaxLevel = 18;

/// World pixel `p` of one level at a level `shift` levels deeper (negative:
/// coarser), rounded to the nearest pixel, halves up.
std::int64_t ScaleWorldPixel(std::int64_t p, std::int32_t shift)
{
    // ldexp multiplies by 2^shift: p = 301, shift -1 gives floor(150.5 + 0.5) = 151; shift 1 gives
    // 602.
    return static_cast<std::int64_t>(std::floor(std::ldexp(static_cast<double>(p), shift) + 0.5));
}

} // namespace

std::int32_t WheelNotches::Add(std::int32_t angleDelta)
{
    m_rest += angleDelta;
    // Division truncates toward zero, so the remainder keeps its sign: deltas 60 and 60 give 0
    // then 1 notch; -130 gives -1 with -10 kept.
    const std::int64_t notches = m_rest / kWheelNotchDelta;
    m_rest -= notches * kWheelNotchDelta;
    return SaturateToInt32(notches);
}

ZoomedView ZoomAboutPoint(const ViewGeometry& view, std::int32_t pointerX, std::int32_t pointerY, std::int32_t notches)
{
    // The sum is clamped in 64 bits, so any notch count is taken without overflow.
    const std::int32_t level =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{view.level} + notches, kMinLevel, kMaxLevel));
    if (level == view.level) return {view.level, view.centreX, view.centreY};
    const std::int32_t shift = level - view.level;

    const std::int64_t dx = std::int64_t{pointerX} - view.HalfWidth();
    const std::int64_t dy = std::int64_t{pointerY} - view.HalfHeight();
    // Example: centre 1000, half width 400, pointer 600 gives dx 200, world pixel 1200, at one
    // level deeper 2400, new centre 2200.
    const std::int64_t worldX = ScaleWorldPixel(view.centreX + dx, shift);
    const std::int64_t worldY = ScaleWorldPixel(view.centreY + dy, shift);
    return {level, SaturateToInt32(worldX - dx), SaturateToInt32(worldY - dy)};
}

ZoomedView ViewAfterKey(const ViewGeometry& view, ViewKey key)
{
    const auto moved = [&](std::int64_t quartersRight, std::int64_t quartersDown) {
        // A quarter is the integer quotient, e.g. width 802 moves 200 pixels.
        return ZoomedView{view.level, SaturateToInt32(view.centreX + quartersRight * (view.width / 4)),
                          SaturateToInt32(view.centreY + quartersDown * (view.height / 4))};
    };
    switch (key) {
    case ViewKey::Left: return moved(-1, 0);
    case ViewKey::Right: return moved(1, 0);
    case ViewKey::Up: return moved(0, -1);
    case ViewKey::Down: return moved(0, 1);
    case ViewKey::Closer: return ZoomAboutPoint(view, view.HalfWidth(), view.HalfHeight(), 1);
    case ViewKey::Farther: return ZoomAboutPoint(view, view.HalfWidth(), view.HalfHeight(), -1);
    }
    // A value outside the enumerators leaves the view unchanged.
    return {view.level, view.centreX, view.centreY};
}

} // namespace orvane::mapview
