/*
 * Checks that a level picked on the track bar reaches the view only after the bar has been still
 * for a while. Each row replays a timed script of bar moves, timer ticks and wheel follows against
 * one LevelChangeDelay and a running view level. The levels that Tick hands back are collected
 * with their times and compared with the row's list. Tick is always given the view level as it
 * stands after the earlier steps, so a level already applied or followed is not applied again.
 */
#include "mapview/LevelChangeDelay.hpp"

#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orvane::mapview {
namespace {

using std::chrono::milliseconds;

/// One thing that happens to the track bar and its timer.
struct Step {
    // Move drags the bar, Tick is the timer firing and Follow is the bar being set to a level the
    // view already shows.
    enum Kind { Move, Tick, Follow } kind;
    int atMs;
    std::int32_t value = 0; // the bar's position (Move, Follow)
};

struct DelayCase {
    const char* name;
    std::int32_t startLevel;
    std::vector<Step> steps;
    /// The levels applied, in order, with the time each was applied.
    std::vector<std::pair<int, std::int32_t>> applied;
};

// The rows assume a one-second delay: moves end at 600 ms, so the tick at 1599 applies nothing and
// the one at 1600 applies 9. A bar moved back to the view's level, a follow, or a tick with no
// move pending yields nothing.
const DelayCase kDelayCases[] = {
    {"five_to_nine_in_steps_within_a_second",
     5,
     {{Step::Move, 0, 6},
      {Step::Move, 200, 7},
      {Step::Move, 400, 8},
      {Step::Move, 600, 9},
      {Step::Tick, 1000},
      {Step::Tick, 1599},
      {Step::Tick, 1600},
      {Step::Tick, 2600}},
     {{1600, 9}}},
    {"back_where_it_started", 5, {{Step::Move, 0, 6}, {Step::Move, 300, 5}, {Step::Tick, 1300}}, {}},
    {"two_changes_a_while_apart",
     5,
     {{Step::Move, 0, 6}, {Step::Tick, 1000}, {Step::Move, 1500, 8}, {Step::Tick, 2500}},
     {{1000, 6}, {2500, 8}}},
    {"a_late_tick_still_applies", 3, {{Step::Move, 0, 4}, {Step::Tick, 5000}}, {{5000, 4}}},
    {"the_wheel_moves_the_bar_to_the_view",
     5,
     {{Step::Move, 0, 6}, {Step::Follow, 100, 7}, {Step::Tick, 1000}, {Step::Tick, 1100}},
     {}},
    {"tick_without_a_move", 5, {{Step::Tick, 1000}}, {}},
};

class LevelChangeDelayTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(LevelChangeDelayTest, AppliesTheLastPositionOneSecondAfterTheLastMove)
{
    const auto& c = GetParam();
    LevelChangeDelay delay;
    std::int32_t viewLevel = c.startLevel;
    std::vector<std::pair<int, std::int32_t>> applied;
    for (const Step& step : c.steps) {
        const milliseconds now{step.atMs};
        switch (step.kind) {
        case Step::Move:
            delay.Moved(step.value, now);
            EXPECT_EQ(delay.Position(), step.value);
            // Every move restarts the wait from its own time, so only the last of a run of moves
            // sets the deadline.
            EXPECT_EQ(delay.Deadline(), now + LevelChangeDelay::kDelay);
            break;
        case Step::Follow:
            viewLevel = step.value;
            delay.Follow(step.value);
            EXPECT_FALSE(delay.Waiting());
            break;
        case Step::Tick:
            // The applied level becomes the view level, so the later tick at 2600 in the first row
            // finds nothing left to apply.
            if (const auto level = delay.Tick(now, viewLevel)) {
                viewLevel = *level;
                applied.emplace_back(step.atMs, *level);
            }
            break;
        }
    }
    EXPECT_EQ(applied, c.applied);
    // Whatever the script, no change may still be pending once it has been played out.
    EXPECT_FALSE(delay.Waiting());
}

INSTANTIATE_TEST_SUITE_P(Rows, LevelChangeDelayTest, ::testing::ValuesIn(kDelayCases), orvane::test::CaseName{});

} // namespace
} // namespace orvane::mapview
