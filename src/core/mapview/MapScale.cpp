/*
 * Chooses a round scale length and draws it as a square grid centred on the view. ScaleStep
 * converts a third of the view's width into kilometres at the centre's latitude. It takes the
 * first candidate in the descending list that is not longer, formats it in km or m, and turns it
 * back into a pixel step. BuildScaleGrid places lines at half a step and then whole steps from the
 * centre, draws them shadow first, and adds the label.
 */
#include "mapview/MapScale.hpp"

#include "geo/TileGrid.hpp"
#include "util/Messages.hpp"
#include "util/NumberText.hpp"

#include <cmath>
#include <numbers>

namespace orvane::mapview {
namespace {

constexpr int kLinesPerSide = 8;

// The cast truncates toward zero and prints no decimals.
std::string WholeNumberText(double value)
{
    return std::to_string(static_cast<std::int64_t>(value));
}

} // namespace

std::optional<ScaleChoice> ScaleStep(std::int32_t level, std::int32_t viewWidth, double centreLatitude,
                                     char decimalSeparator)
{
    constexpr double kPi = std::numbers::pi;
    const double cosLat = std::cos(std::fabs(centreLatitude) * kPi / 180);
    // The integer division happens before conversion: width 100 gives 33, not 33.33.
    const double span = viewWidth / 3;
    const double degrees = span / geo::ViewPixelsPerDegree(level);
    // Equals cosLat × degrees × 40000 / 360: 10 degrees at the equator is about 1111 km.
    const double km = cosLat * degrees * kPi / 180 * 40000 / (2 * kPi);
    if (!std::isfinite(km)) return std::nullopt;

    const double* chosen = nullptr;
    // The list is descending, so the first fit is the largest; 1111 km chooses 1000.
    for (const double& candidate : kScaleLengthsKm) {
        if (candidate <= km) {
            chosen = &candidate;
            break;
        }
    }
    // Nothing fits when km is below the smallest candidate, including zero at a pole.
    if (chosen == nullptr) return std::nullopt;

    ScaleChoice choice;
    choice.lengthKm = *chosen;
    // 0.5 truncates to 0 and falls to metres, as 500 m.
    if (std::trunc(*chosen) != 0) {
        choice.valueText = WholeNumberText(std::trunc(*chosen));
        choice.unit = msg::kScaleUnitKilometres;
    } else {
        const double metres = *chosen * 1000;
        // Whole metres down to one; the candidates below one metre have a
        // single significant digit.
        const int decimals = std::trunc(metres) != 0 ? 0 : (metres >= 0.1 - 1e-9 ? 1 : 2);
        choice.valueText =
            decimals == 0 ? WholeNumberText(std::trunc(metres)) : FormatFixed(metres, decimals, 1, decimalSeparator);
        choice.unit = msg::kScaleUnitMetres;
    }
    // Converts the chosen length back to pixels: 1000 km at the equator is 1000 / 6366.2 ≈ 0.157
    // radians times the level's pixels per radian.
    const double step =
        geo::ViewPixelsPerRadian(level) * *chosen / (std::cos(centreLatitude * kPi / 180) * kScaleEarthRadiusKm);
    // A step below one pixel would collapse the grid's lines together, so such a view gets no
    // grid.
    if (!std::isfinite(step) || step < 1) return std::nullopt;
    choice.step = TruncToInt32(step);
    return choice;
}

std::optional<ScaleGrid> BuildScaleGrid(const ViewGeometry& view, const TextMetrics& metrics, char decimalSeparator)
{
    auto choice = ScaleStep(view.level, view.width, view.CentreLatitude(), decimalSeparator);
    if (!choice) return std::nullopt;

    ScaleGrid grid;
    grid.choice = std::move(*choice);
    const std::int64_t cx = view.HalfWidth();
    const std::int64_t cy = view.HalfHeight();
    const std::int64_t step = grid.choice.step;
    // Starting half a step out puts the centre midway between two lines: step 50 gives columns cx
    // - 25, cx + 25, cx - 75, cx + 75, and so on.
    const std::int64_t h = step / 2;
    for (int i = 0; i < kLinesPerSide; ++i) {
        grid.columns.push_back(SaturateToInt32(cx - h - i * step));
        grid.columns.push_back(SaturateToInt32(cx + h + i * step));
        grid.rows.push_back(SaturateToInt32(cy - h - i * step));
        grid.rows.push_back(SaturateToInt32(cy + h + i * step));
    }

    // The same grid twice: shifted one pixel right and down in the dark
    // colour, then in place in the light one.
    for (const auto& [shift, colour] : {std::pair{1, kScaleShadowColour}, std::pair{0, kScaleLineColour}}) {
        const Pen pen{colour};
        // Columns and rows have the same count, so one index draws a vertical and a horizontal
        // line together.
        for (std::size_t k = 0; k < grid.columns.size(); ++k) {
            const std::int32_t x = SaturateToInt32(std::int64_t{grid.columns[k]} + shift);
            const std::int32_t y = SaturateToInt32(std::int64_t{grid.rows[k]} + shift);
            grid.shapes.emplace_back(
                LineShape{{x, shift}, {x, SaturateToInt32(std::int64_t{view.height} + shift)}, pen});
            grid.shapes.emplace_back(
                LineShape{{shift, y}, {SaturateToInt32(std::int64_t{view.width} + shift), y}, pen});
        }
    }
    // The label's left edge lies one label width right of the centre, on the first row below it.
    std::string label = grid.choice.Label();
    const std::int32_t labelWidth = metrics.width(label);
    grid.shapes.emplace_back(
        TextShape{std::move(label), {SaturateToInt32(cx + labelWidth), SaturateToInt32(cy + h)}, kRgbBlack, kRgbWhite});
    return grid;
}

} // namespace orvane::mapview
