#include "mapview/MapScale.hpp"

#include "OverlayTestSupport.hpp"
#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orvane::mapview {
namespace {

using test::FixedMetrics;

struct ScaleCase {
    const char* name;
    std::int32_t level;
    std::int32_t width;
    double latitude;
    char separator;
    double lengthKm;
    const char* label;
    std::int32_t step;
};

const ScaleCase kScaleCases[] = {
    // A third of 500 pixels at level 1 spans 25 937 km at the equator.
    {"level_1_equator", 1, 500, 0, '.', 20000, "20000km", 128},
    // So wide that no candidate is too long: the longest one.
    {"level_1_wider_than_the_longest", 1, 5000, 0, '.', 50000, "50000km", 320},
    // 58.6 km at Moscow's latitude.
    {"level_10_moscow", 10, 1024, 55.75, '.', 50, "50km", 291},
    {"southern_latitude", 13, 800, -33.9, '.', 5, "5km", 157},
    {"level_5_sixty_north", 5, 640, 60, '.', 1000, "1000km", 204},
    // Below a kilometre the label is in whole metres.
    {"level_18_metres", 18, 300, 0, '.', 0.1, "100m", 83},
    // Below a metre (a view panned far north of the world at the deepest
    // level): the metres with their decimals, not a "0m" label.
    {"below_a_metre", 18, 300, 89.66, '.', 0.0005, "0.5m", 70},
    {"below_a_metre_comma", 18, 300, 89.9, ',', 0.0002, "0,2m", 96},
    {"hundredths_of_a_metre", 18, 300, 89.99, '.', 0.00002, "0.02m", 96},
};

class ScaleStepTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleStepTest, ChoosesTheLongestCandidateWithinAThirdOfTheView)
{
    const auto& c = GetParam();
    const auto choice = ScaleStep(c.level, c.width, c.latitude, c.separator);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->lengthKm, c.lengthKm);
    EXPECT_EQ(choice->Label(), c.label);
    EXPECT_EQ(choice->step, c.step);
}

INSTANTIATE_TEST_SUITE_P(Rows, ScaleStepTest, ::testing::ValuesIn(kScaleCases), orvane::test::CaseName{});

TEST(ScaleStepTest, NothingFitsAViewOfTwoPixelsOrACentreAtAPole)
{
    EXPECT_FALSE(ScaleStep(18, 2, 0).has_value());
    EXPECT_FALSE(ScaleStep(10, 1024, 90).has_value());
    // One pixel of span is shorter than any candidate's step.
    EXPECT_FALSE(ScaleStep(18, 3, 80).has_value());
}

TEST(ScaleGridTest, SquareGridAboutTheCentreWithShadowAndLabel)
{
    // Level 1, 500 x 400, centred on the equator: step 128, half step 64.
    const ViewGeometry view{1, 128, 128, 500, 400};
    const auto grid = BuildScaleGrid(view, FixedMetrics());
    ASSERT_TRUE(grid.has_value());
    EXPECT_EQ(grid->choice.Label(), "20000km");
    ASSERT_EQ(grid->columns.size(), 16u);
    EXPECT_EQ((std::vector<std::int32_t>(grid->columns.begin(), grid->columns.begin() + 6)),
              (std::vector<std::int32_t>{186, 314, 58, 442, -70, 570}));
    EXPECT_EQ(grid->columns.back(), 250 + 64 + 7 * 128);
    EXPECT_EQ((std::vector<std::int32_t>(grid->rows.begin(), grid->rows.begin() + 4)),
              (std::vector<std::int32_t>{136, 264, 8, 392}));

    // 32 shadow lines, 32 light lines, one label.
    ASSERT_EQ(grid->shapes.size(), 65u);
    const auto& shadow = std::get<LineShape>(grid->shapes[0]);
    EXPECT_EQ(shadow.pen.colour, kScaleShadowColour);
    EXPECT_EQ(shadow.from, (ViewPoint{187, 1}));
    EXPECT_EQ(shadow.to, (ViewPoint{187, 401}));
    const auto& shadowRow = std::get<LineShape>(grid->shapes[1]);
    EXPECT_EQ(shadowRow.from, (ViewPoint{1, 137}));
    EXPECT_EQ(shadowRow.to, (ViewPoint{501, 137}));
    const auto& light = std::get<LineShape>(grid->shapes[32]);
    EXPECT_EQ(light.pen.colour, kScaleLineColour);
    EXPECT_EQ(light.from, (ViewPoint{186, 0}));
    EXPECT_EQ(light.to, (ViewPoint{186, 400}));

    // The label sits its own width right of the centre, half a step below.
    const auto& label = std::get<TextShape>(grid->shapes.back());
    EXPECT_EQ(label.text, "20000km");
    EXPECT_EQ(label.topLeft, (ViewPoint{250 + 7 * test::kCharWidth, 200 + 64}));
}

TEST(ScaleGridTest, UsesTheLatitudeOfTheViewsCentre)
{
    const std::int32_t moscowY = geo::ViewLatToPixelY(10, 55.75);
    const auto grid = BuildScaleGrid({10, 79190, moscowY, 1024, 768}, FixedMetrics());
    ASSERT_TRUE(grid.has_value());
    EXPECT_EQ(grid->choice.Label(), "50km");
    EXPECT_NEAR(grid->choice.step, 291, 1);
}

} // namespace
} // namespace orvane::mapview
