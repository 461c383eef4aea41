#pragma once

// The marks the map view draws over its tiles and grids: the users of the
// position service, the centre mark, the GPS read-out and marker, the
// centre's coordinates, the focus frame and the selection rectangle.
//
// Each Build... function returns Shapes in drawing order; the widget paints
// them as they are. The selection rectangle is the exception: the widget
// inverts the pixels inside SelectionRectangle (XOR with white) itself, as
// that is a pixel operation rather than a shape.
//
// Angles: a course is in degrees clockwise from north; an arrow's tip points
// along it. Offsets from a mark's centre are truncated toward zero before
// they are added, so a mark has the same shape wherever it lies.

#include "gps/GpsFix.hpp"
#include "mapview/RegionSize.hpp"
#include "mapview/ViewOptions.hpp"
#include "mapview/ViewShapes.hpp"
#include "vistrel/VistrelUsers.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane::mapview {

/// Users at this speed (km/h) or slower are drawn as circles; faster ones
/// as an arrow along their course.
inline constexpr double kUserStandingSpeed = 4.2;
/// The GPS marker is an arrow from this speed (km/h) on.
inline constexpr double kGpsMovingSpeed = 3;

inline constexpr Rgb kUserArrowFill{192, 220, 192};

/// Size in pixels of a mark for speed class v in a view `viewWidth` wide:
/// a base of 3 for v = 1, 5 for v = 2 and v <= 0, 6 for 3, 7 for 4, 8 for
/// 5..7, 9 for 8..11, 10 for 12..49 and 11 from 50 on, times viewWidth / 240
/// (integer arithmetic).
std::int32_t MarkerSize(std::int32_t v, std::int32_t viewWidth);

/// A point at `radius` pixels from `centre` in direction `angle` (radians,
/// clockwise from the positive x axis, as y grows downwards); the offset is
/// truncated toward zero.
ViewPoint PointAt(ViewPoint centre, double angle, double radius);

/// Heading of an arrow for a course in degrees: course - 90 degrees, in
/// radians, and the two corners 120 degrees to each side.
struct ArrowAngles {
    double tip = 0;
    double left = 0;
    double right = 0;
};
ArrowAngles ArrowAnglesFor(double courseDegrees);

// ---- users ------------------------------------------------------------------

struct UserMarker {
    ViewPoint position;           // where the user is in the view
    bool arrow = false;           // moving (an arrow) or standing (two circles)
    std::int32_t size = 0;        // MarkerSize(Trunc(speed) - 2)
    std::int32_t arrowLength = 0; // from the position to the arrow's tip
    std::int32_t arrowWidth = 0;  // from the position to the arrow's corners
    std::string speedText;        // e.g. "13 км/ч"
    Shapes shapes;                // marker, then the label box and texts
};

/// The marker of one user, or nullopt when the user lies more than a view's
/// size outside the view. The label needs the width of the user's name and
/// the text height.
std::optional<UserMarker> BuildUserMarker(const ViewGeometry& view, const vistrel::VistrelUser& user,
                                          const TextMetrics& metrics);

/// The markers of all users in list order, as one list of shapes.
Shapes BuildUserMarkers(const ViewGeometry& view, std::span<const vistrel::VistrelUser> users,
                        const TextMetrics& metrics);

/// A user's speed beside the marker: rounded to a whole number (halves away
/// from zero, as the info panel rounds), then " км/ч".
std::string UserSpeedText(double speed);

// ---- the centre and the GPS ---------------------------------------------

/// The red cross at the view's centre: upright without a GPS fix, diagonal
/// with one (the view then follows the fix).
Shapes BuildCentreMark(const ViewGeometry& view, bool gpsFixValid);

/// "CRS=84 °" (the fix's whole-degree course) and "SPD=41 km/h" (the speed
/// truncated).
struct GpsReadoutTexts {
    std::string course;
    std::string speed;
};
GpsReadoutTexts GpsReadout(const gps::GpsFix& fix);

/// The read-out texts in the lower-left corner (white, then black one pixel
/// up and left) and the marker at the view's centre: an arrow along the
/// course from 3 km/h on, else a green and a red circle.
Shapes BuildGpsMarker(const ViewGeometry& view, const gps::GpsFix& fix, const TextMetrics& metrics);

/// The centre's latitude and longitude texts in the lower-right corner,
/// black with a white shadow one pixel to the lower right.
struct CentreCoordinateTexts {
    std::string latitude;
    std::string longitude;
};
CentreCoordinateTexts CentreCoordinates(const ViewGeometry& view, const CoordinateStyle& style);
Shapes BuildCentreCoordinates(const ViewGeometry& view, const CoordinateStyle& style, const TextMetrics& metrics);

/// The one-pixel frame along the view's edges: red while the view has the
/// focus and the blink is on; otherwise black on a white background and
/// white on any other.
Shapes BuildFocusFrame(const ViewGeometry& view, bool focused, bool blinkOn, Rgb background = kRgbWhite);

// ---- the selection ------------------------------------------------------------

struct ViewRectangle {
    ViewPoint topLeft;     // top-left edge of the region: left longitude, top latitude
    ViewPoint bottomRight; // right longitude, bottom latitude
    bool operator==(const ViewRectangle&) const = default;
};

/// Where the selected region lies in the view (the corners as the edges
/// give them, not reordered).
ViewRectangle SelectionRectangle(const ViewGeometry& view, const RegionEdges& edges);

} // namespace orvane::mapview
