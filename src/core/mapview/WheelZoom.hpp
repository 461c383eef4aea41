#pragma once

// Zooming with the mouse wheel: one level per notch, about the point under
// the pointer, which stays where it is on the screen. And the keyboard's
// moves of a focused view.
//
// The widget feeds each wheel event's angle delta to WheelNotches::Add; for
// a non-zero result it calls ZoomAboutPoint with the model's geometry and
// the pointer's view position, applies the result with SetLevel(level) and
// SetCentre(centreX, centreY), moves the level bar there through
// LevelChangeDelay::Follow, and repaints.

#include "mapview/ViewShapes.hpp"

#include <cstdint>

namespace orvane::mapview {

/// Angle delta of one wheel notch (eighths of a degree).
inline constexpr std::int32_t kWheelNotchDelta = 120;

/// Turns angle deltas into whole notches, keeping the remainder of
/// high-resolution wheels for the next event. Positive deltas (turned away
/// from the user) are positive notches.
class WheelNotches {
public:
    std::int32_t Add(std::int32_t angleDelta);

private:
    std::int64_t m_rest = 0;
};

struct ZoomedView {
    std::int32_t level = 1;
    std::int32_t centreX = 0;
    std::int32_t centreY = 0;
    bool operator==(const ZoomedView&) const = default;
};

/// The view after `notches` notches (positive: closer) with the pointer at
/// view point (pointerX, pointerY). The level stays within 1 to 18; at a
/// limit the view is returned unchanged. World pixels double per level on
/// both axes (the grid is linear in longitude and in the Mercator ordinate),
/// so the point under the pointer keeps its place to within half a pixel of
/// the new level.
ZoomedView ZoomAboutPoint(const ViewGeometry& view, std::int32_t pointerX, std::int32_t pointerY, std::int32_t notches);

/// The keys of a focused view: the arrows move it by a quarter of its width
/// or height, "+" and "-" change the level about its centre.
enum class ViewKey { Left, Right, Up, Down, Closer, Farther };

/// The view after `key`. A pan keeps the level (the centre saturates at the
/// 32-bit range, as dragging does); a level change at a limit returns the
/// view unchanged.
ZoomedView ViewAfterKey(const ViewGeometry& view, ViewKey key);

} // namespace orvane::mapview
