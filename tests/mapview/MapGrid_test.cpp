#include "mapview/MapGrid.hpp"

#include "OverlayTestSupport.hpp"
#include "geo/CoordinateText.hpp"
#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orvane::mapview {
namespace {

using test::FixedMetrics;
using test::FixedWidth;

// ---- step tables -------------------------------------------------------------

struct StepCase {
    const char* name;
    std::int32_t level;
    double meridianStep;
    double parallelStep;
};

const StepCase kStepCases[] = {
    {"level_1", 1, 30, 30},
    {"level_2", 2, 30, 20},
    {"level_3", 3, 30, 15},
    {"level_4", 4, 30, 15},
    {"level_5", 5, 10, 10},
    {"level_6", 6, 10, 10},
    {"level_7", 7, 2, 2},
    {"level_8", 8, 2, 2},
    {"level_9", 9, 0.5, 0.5},
    {"level_10", 10, 0.5, 0.5},
    {"level_11", 11, 0.166666666667, 0.166666666667},
    {"level_12", 12, 0.166666666667, 0.166666666667},
    {"level_13", 13, 0.05, 0.05},
    {"level_14", 14, 0.05, 0.05},
    {"level_15", 15, 0.016666666667, 0.016666666667},
    {"level_16", 16, 0.016666666667, 0.016666666667},
    {"level_17", 17, 0.0027777778, 0.0027777778},
    {"level_18", 18, 0.0027777778, 0.0027777778},
};

class GridStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(GridStepTest, FollowsTheLevelTable)
{
    const auto& c = GetParam();
    EXPECT_EQ(MeridianStep(c.level), c.meridianStep);
    EXPECT_EQ(ParallelStep(c.level), c.parallelStep);
}

INSTANTIATE_TEST_SUITE_P(Rows, GridStepTest, ::testing::ValuesIn(kStepCases), orvane::test::CaseName{});

// ---- the first grid value -------------------------------------------------------

struct StartCase {
    const char* name;
    double edge;
    double step;
    double first;
};

const StartCase kStartCases[] = {
    // (37.75 - 0.5) / 0.5 = 74.5: the even neighbour 74, not 75.
    {"half_rounds_down_to_even", 37.75, 0.5, 37.0},
    // 73.5 rounds up to the even 74.
    {"half_rounds_up_to_even", 37.25, 0.5, 37.0},
    // -76.5 goes to -76, toward zero, where halves away from zero give -77.
    {"negative_half_to_even", -37.75, 0.5, -38.0},
    {"below_half", 36.0955810546875, 0.5, 35.5},
    {"above_half", 55.9, 0.5, 55.5},
    {"on_a_line", 60.0, 30, 30.0},
};

class FirstGridValueTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(FirstGridValueTest, RoundsHalfToEven)
{
    const auto& c = GetParam();
    EXPECT_DOUBLE_EQ(FirstGridValue(c.edge, c.step), c.first);
}

INSTANTIATE_TEST_SUITE_P(Rows, FirstGridValueTest, ::testing::ValuesIn(kStartCases), orvane::test::CaseName{});

TEST(RoundHalfEvenTest, TakesTheEvenNeighbourOfAHalf)
{
    EXPECT_EQ(RoundHalfEven(0.5), 0);
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(-3.5), -4);
    EXPECT_EQ(RoundHalfEven(2.4999), 2);
    EXPECT_EQ(RoundHalfEven(-2.5001), -3);
}

// ---- lines of a view ----------------------------------------------------------------

std::vector<std::int32_t> Positions(const CoordinateGrid& grid, bool meridians)
{
    std::vector<std::int32_t> out;
    for (const auto& line : grid.lines)
        if (line.meridian == meridians) out.push_back(line.position);
    return out;
}

std::vector<double> Values(const CoordinateGrid& grid, bool meridians)
{
    std::vector<double> out;
    for (const auto& line : grid.lines)
        if (line.meridian == meridians) out.push_back(line.gridValue);
    return out;
}

// A 1024 x 768 view at level 10 over Moscow (centre 37.5 E, 55.71 N).
constexpr ViewGeometry kMoscowLevel10{10, 79190, 41000, 1024, 768};

TEST(CoordinateGridTest, MeridiansAtTheLevelsStepAcrossTheView)
{
    const CoordinateGrid grid = BuildCoordinateGrid(kMoscowLevel10, {}, FixedMetrics());
    // West edge 36.096 E: the grid starts at 35.5 E, one line left of the view.
    EXPECT_EQ(Values(grid, true), (std::vector<double>{35.5, 36, 36.5, 37, 37.5, 38, 38.5}));
    EXPECT_EQ(Positions(grid, true), (std::vector<std::int32_t>{-217, -35, 147, 329, 511, 693, 875}));
}

TEST(CoordinateGridTest, ParallelsAtTheLevelsStepAcrossTheView)
{
    const CoordinateGrid grid = BuildCoordinateGrid(kMoscowLevel10, {}, FixedMetrics());
    // South edge 55.116 N: the grid starts at 54.5 N, below the view.
    EXPECT_EQ(Values(grid, false), (std::vector<double>{54.5, 55, 55.5, 56}));
    EXPECT_EQ(Positions(grid, false), (std::vector<std::int32_t>{1157, 842, 522, 199}));
}

TEST(CoordinateGridTest, LinesCrossTheViewAndLabelsSitAtTheirEdges)
{
    const CoordinateGrid grid = BuildCoordinateGrid(kMoscowLevel10, {}, FixedMetrics());
    const GridLine& meridian = grid.lines[3]; // 37 E at x 329
    EXPECT_EQ(meridian.line.from, (ViewPoint{329, 0}));
    EXPECT_EQ(meridian.line.to, (ViewPoint{329, 768}));
    EXPECT_EQ(meridian.line.pen.colour, kRgbRed);
    EXPECT_EQ(meridian.label.text, "37.00000E");
    // Centred on the line (9 characters of 6 pixels), 5 pixels below the top.
    EXPECT_EQ(meridian.label.topLeft, (ViewPoint{329 - 27, 5}));

    const GridLine& parallel = grid.lines[7 + 2]; // 55.5 N at y 522
    EXPECT_EQ(parallel.line.from, (ViewPoint{0, 522}));
    EXPECT_EQ(parallel.line.to, (ViewPoint{1024, 522}));
    EXPECT_EQ(parallel.label.text, "55.50000N");
    // 5 pixels from the left, centred on the line (13-pixel lines: 6 up).
    EXPECT_EQ(parallel.label.topLeft, (ViewPoint{5, 516}));

    // Each line is followed by its label in the drawing list.
    ASSERT_EQ(grid.shapes.size(), 2 * grid.lines.size());
    EXPECT_TRUE(std::holds_alternative<LineShape>(grid.shapes[6]));
    EXPECT_EQ(std::get<TextShape>(grid.shapes[7]).text, "37.00000E");
}

TEST(CoordinateGridTest, LabelsUseTheChosenNotationAndSeparator)
{
    const CoordinateStyle style{geo::kFormatDegreesMinutes, geo::kDisplayWgs84, ','};
    const CoordinateGrid grid = BuildCoordinateGrid(kMoscowLevel10, style, FixedMetrics());
    EXPECT_EQ(grid.lines[4].label.text, "37 30,000E");
    EXPECT_EQ(grid.lines[4].label.topLeft.x, 511 - FixedWidth("37 30,000E") / 2);
}

TEST(CoordinateGridTest, WholeWorldAtLevelOneStopsAtTheWorldsEdges)
{
    // A 500 x 500 view at level 1 reaches beyond the world on every side.
    const CoordinateGrid grid = BuildCoordinateGrid({1, 127, 128, 500, 500}, {}, FixedMetrics());
    std::vector<double> meridians;
    for (double lon = -180; lon <= 180; lon += 30) meridians.push_back(lon);
    EXPECT_EQ(Values(grid, true), meridians);
    // The parallels start at 120 S and run to 90 N by the step; those at
    // and beyond the poles have no row and are left out (no "120.00000S"
    // label drawn on the 60 S line).
    EXPECT_EQ(Values(grid, false), (std::vector<double>{-60, -30, 0, 30, 60}));
    for (const auto& line : grid.lines) EXPECT_NE(line.label.text, "120.00000S");
}

TEST(CoordinateGridTest, PulkovoLinesFallOnRoundPulkovoValues)
{
    // Level 12 near the datum worked example (WGS 84 60.333279 N,
    // 28.997702 E is Pulkovo 1942 60.33333 N, 29.00000 E).
    const ViewGeometry view{12, geo::ViewLonToPixelX(12, 28.997702), geo::ViewLatToPixelY(12, 60.333279), 800, 600};
    const CoordinateStyle pulkovo{geo::kFormatDegrees, geo::kDisplayPulkovo1942, '.'};
    const CoordinateGrid shifted = BuildCoordinateGrid(view, pulkovo, FixedMetrics());
    const CoordinateGrid plain = BuildCoordinateGrid(view, {}, FixedMetrics());

    const GridLine* meridian29 = nullptr;
    for (const auto& line : shifted.lines)
        if (line.meridian && std::abs(line.gridValue - 29.0) < 1e-9) meridian29 = &line;
    ASSERT_NE(meridian29, nullptr);
    // The Pulkovo 29 E meridian lies at WGS 84 28.9977 E, at the view's centre.
    EXPECT_NEAR(meridian29->wgsValue, 28.997702, 2e-5);
    EXPECT_NEAR(meridian29->position, 400, 1);

    // Every label reads the round Pulkovo value of its line, and the lines
    // lie apart from the WGS 84 grid's.
    for (const auto& line : shifted.lines)
        EXPECT_EQ(line.label.text, geo::FormatCoordinate(geo::kFormatDegrees, !line.meridian, line.gridValue))
            << line.gridValue;
    ASSERT_EQ(Values(shifted, true), Values(plain, true));
    EXPECT_NE(Positions(shifted, true), Positions(plain, true));
    EXPECT_NE(Positions(shifted, false), Positions(plain, false));
}

} // namespace
} // namespace orvane::mapview
