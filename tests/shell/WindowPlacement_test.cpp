/*
 * Tests the saving of a window's place and size through the shared in-memory settings store, and
 * the fitting of a window onto a screen. The read rows map stored name and text pairs to the
 * placement ReadWindowPlacement must return. There is none when X, Y, Width or Height is missing,
 * is not a number, lies beyond 32 bits or gives an empty or negative size. A round trip writes
 * placements and reads them back unchanged. The fit rows check FitOnScreen with a fixed minimum of
 * 600 x 400.
 */
#include "shell/WindowPlacement.hpp"

#include "support/CaseName.hpp"
#include "support/MemorySettingsStore.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::shell {
namespace {

using MemoryStore = orvane::test::MemorySettingsStore;

// `placement` is nullopt where the stored values must yield no placement at all.
struct ReadCase {
    const char* name;
    std::map<std::string, std::string, std::less<>> stored;
    std::optional<WindowPlacement> placement;
};

// Maximized is optional: "true" and "1" read as maximized, while absence or any other text reads
// as not maximized. A bad position or size discards the whole placement.
const ReadCase kReadCases[] = {
    {"all_five",
     {{"X", "40"}, {"Y", "-20"}, {"Width", "900"}, {"Height", "700"}, {"Maximized", "true"}},
     WindowPlacement{{40, -20, 900, 700}, true}},
    {"maximized_absent",
     {{"X", "0"}, {"Y", "0"}, {"Width", "800"}, {"Height", "600"}},
     WindowPlacement{{0, 0, 800, 600}, false}},
    {"maximized_as_one",
     {{"X", "0"}, {"Y", "0"}, {"Width", "800"}, {"Height", "600"}, {"Maximized", "1"}},
     WindowPlacement{{0, 0, 800, 600}, true}},
    {"maximized_other_text",
     {{"X", "0"}, {"Y", "0"}, {"Width", "800"}, {"Height", "600"}, {"Maximized", "yes!"}},
     WindowPlacement{{0, 0, 800, 600}, false}},
    {"nothing_stored", {}, std::nullopt},
    {"height_missing", {{"X", "0"}, {"Y", "0"}, {"Width", "800"}}, std::nullopt},
    {"width_not_a_number", {{"X", "0"}, {"Y", "0"}, {"Width", "800px"}, {"Height", "600"}}, std::nullopt},
    {"x_beyond_32_bits", {{"X", "4294967296"}, {"Y", "0"}, {"Width", "800"}, {"Height", "600"}}, std::nullopt},
    {"y_a_list", {{"X", "0"}, {"Y", "<list>"}, {"Width", "800"}, {"Height", "600"}}, std::nullopt},
    {"zero_width", {{"X", "0"}, {"Y", "0"}, {"Width", "0"}, {"Height", "600"}}, std::nullopt},
    {"negative_height", {{"X", "0"}, {"Y", "0"}, {"Width", "800"}, {"Height", "-5"}}, std::nullopt},
};

class ReadWindowPlacementTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadWindowPlacementTest, ReadsAWholePlaceOrNone)
{
    MemoryStore store;
    // Each case starts from a fresh store that holds exactly the row's values.
    store.values = GetParam().stored;
    EXPECT_EQ(ReadWindowPlacement(store), GetParam().placement);
}

INSTANTIATE_TEST_SUITE_P(Rows, ReadWindowPlacementTest, ::testing::ValuesIn(kReadCases), orvane::test::CaseName{});

TEST(WindowPlacement, WrittenPlaceReadsBack)
{
    // One placement lies to the left of the origin and is maximized; the other is tiny and not
    // maximized.
    for (const WindowPlacement& placement :
         {WindowPlacement{{-1200, 30, 1024, 768}, true}, WindowPlacement{{5, 6, 7, 8}, false}}) {
        MemoryStore store;
        // ASSERT ends this placement's check if the write fails, so the read-back is only compared
        // after a successful write.
        ASSERT_TRUE(WriteWindowPlacement(store, placement));
        EXPECT_EQ(ReadWindowPlacement(store), placement);
    }
}

// `window` and `screen` go into FitOnScreen, and `fitted` is the rectangle it must return.
struct FitCase {
    const char* name;
    WindowRect window;
    WindowRect screen;
    WindowRect fitted;
};

// A 1920 x 1050 free area below a 30-pixel panel; the window's minimum is 600 x 400.
const FitCase kFitCases[] = {
    {"inside_stays", {100, 200, 800, 600}, {0, 30, 1920, 1050}, {100, 200, 800, 600}},
    {"on_the_edges_stays", {1120, 480, 800, 600}, {0, 30, 1920, 1050}, {1120, 480, 800, 600}},
    {"under_the_panel_moves_down", {100, 0, 800, 600}, {0, 30, 1920, 1050}, {100, 30, 800, 600}},
    {"past_the_right_moves_left", {1500, 200, 800, 600}, {0, 30, 1920, 1050}, {1120, 200, 800, 600}},
    {"past_the_bottom_moves_up", {100, 900, 800, 600}, {0, 30, 1920, 1050}, {100, 480, 800, 600}},
    // A second screen that is gone: the window comes back onto this one.
    {"on_a_lost_screen", {2500, 100, 800, 600}, {0, 30, 1920, 1050}, {1120, 100, 800, 600}},
    {"far_to_the_left", {-3000, -3000, 800, 600}, {0, 30, 1920, 1050}, {0, 30, 800, 600}},
    {"larger_than_the_screen_shrinks", {-10, -10, 2500, 1400}, {0, 30, 1920, 1050}, {0, 30, 1920, 1050}},
    // A screen smaller than the window's minimum: the minimum at its corner.
    {"screen_below_the_minimum", {50, 50, 800, 600}, {0, 0, 500, 300}, {0, 0, 600, 400}},
    {"screen_not_at_the_origin", {0, 0, 800, 600}, {1920, 0, 1280, 1024}, {1920, 0, 800, 600}},
    {"extreme_values", {2147483647, -2147483647 - 1, 800, 600}, {0, 30, 1920, 1050}, {1120, 30, 800, 600}},
};

class FitOnScreenTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitOnScreenTest, LiesWithinTheScreen)
{
    const auto& c = GetParam();
    // The minimum of 600 x 400 is fixed here. For example, in past_the_right_moves_left the right
    // edge 1500 + 800 lies beyond 1920, so x becomes 1920 - 800 = 1120. In
    // screen_below_the_minimum the window becomes 600 x 400 at the screen's corner, even though
    // the screen is only 500 x 300.
    EXPECT_EQ(FitOnScreen(c.window, c.screen, 600, 400), c.fitted);
}

INSTANTIATE_TEST_SUITE_P(Rows, FitOnScreenTest, ::testing::ValuesIn(kFitCases), orvane::test::CaseName{});

} // namespace
} // namespace orvane::shell
