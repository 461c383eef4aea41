/*
 * Table-driven checks of EstimateProgress, which turns a done count, a total and the elapsed
 * milliseconds into a percent and an optional number of seconds left, and of ProgressText, which
 * formats those figures. Each row expects both the figures and the text, so the arithmetic and the
 * formatting are pinned together.
 */
#include "util/ProgressEstimate.hpp"

#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace orvane {
namespace {

struct EstimateCase {
    const char* name;
    std::int64_t done, total, elapsedMs;
    ProgressFigures figures;
    const char* text;
};

// The rows fix the rules. The percent is rounded down and the time left is rounded up: 10 of 100
// in 7000 ms leaves 63 s, shown as 2 min. No time is given at 1999 ms, but one is at 2001 ms.
// Counts below 0 or above the total are clamped, and a zero total gives 0%. At 0% and 100% the
// text shows no time. The huge_counts row checks that a full-range int64 total does not overflow.
const EstimateCase kEstimateCases[] = {
    {"nothing_done", 0, 500, 10000, {0, std::nullopt}, "0%"},
    {"too_early_for_a_time", 100, 500, 1999, {20, std::nullopt}, "20%"},
    // A fifth in 5 s: four fifths take 20 s more.
    {"a_fifth_in_five_seconds", 100, 500, 5000, {20, 20}, "20% \u00B7 20 s left"},
    {"rounded_down_percent_rounded_up_time", 2, 3, 2001, {66, 2}, "66% \u00B7 2 s left"},
    {"minutes_rounded_up", 10, 100, 7000, {10, 63}, "10% \u00B7 2 min left"},
    {"exactly_one_minute", 50, 100, 60000, {50, 60}, "50% \u00B7 1 min left"},
    {"hours_and_minutes", 1, 100, 100000, {1, 9900}, "1% \u00B7 2 h 45 min left"},
    {"one_step_short_of_all", 999, 1000, 999000, {99, 1}, "99% \u00B7 1 s left"},
    {"all_done", 1000, 1000, 5000, {100, 0}, "100%"},
    {"count_beyond_the_total", 1200, 1000, 5000, {100, 0}, "100%"},
    {"negative_count", -5, 1000, 5000, {0, std::nullopt}, "0%"},
    {"no_total", 3, 0, 5000, {0, std::nullopt}, "0%"},
    {"huge_counts",
     std::numeric_limits<std::int64_t>::max() / 2,
     std::numeric_limits<std::int64_t>::max(),
     4000,
     {50, 4},
     "50% \u00B7 4 s left"},
};

class EstimateProgressTest : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(EstimateProgressTest, PercentTimeAndText)
{
    const auto& c = GetParam();
    const ProgressFigures figures = EstimateProgress(c.done, c.total, c.elapsedMs);
    EXPECT_EQ(figures, c.figures);
    EXPECT_EQ(ProgressText(figures), c.text);
}

INSTANTIATE_TEST_SUITE_P(Rows, EstimateProgressTest, ::testing::ValuesIn(kEstimateCases), orvane::test::CaseName{});

} // namespace
} // namespace orvane
