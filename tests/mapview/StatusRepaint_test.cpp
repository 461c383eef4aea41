#include "mapview/StatusRepaint.hpp"

#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::mapview {
namespace {

struct RepaintCase {
    const char* name;
    std::vector<int> running; // downloads running at each tick
    std::string repaints;     // 'R' where the tick repaints, '.' where not
};

const RepaintCase kCases[] = {
    {"NothingDownloadedNoRepaint", {0, 0, 0, 0, 0}, "....."},
    {"EveryFourthTickWhileRunning", {5, 5, 5, 5, 5, 5, 5, 5, 5}, "R...R...R"},
    {"OnceMoreWhenTheyEnd", {3, 3, 0, 0, 0}, "R.R.."},
    // The counter runs whether or not downloads do: the first running tick
    // repaints only when the counter is at 0.
    {"CounterKeepsCycling", {0, 2, 2, 2, 2, 0}, "....RR"},
    {"EndingOnARepaintTickStillRepaintsOnceMore", {1, 1, 1, 1, 1, 0, 0}, "R...RR."},
    {"RunningAgainAfterAnEnd", {1, 0, 0, 0, 1, 1}, "RR..R."},
};

class StatusRepaintTest : public ::testing::TestWithParam<RepaintCase> {};

TEST_P(StatusRepaintTest, RepaintsOnTheDocumentedTicks)
{
    StatusRepaintRule rule;
    std::string repaints;
    for (const int running : GetParam().running) repaints += rule.Tick(running) ? 'R' : '.';
    EXPECT_EQ(repaints, GetParam().repaints);
}

INSTANTIATE_TEST_SUITE_P(Rows, StatusRepaintTest, ::testing::ValuesIn(kCases), orvane::test::CaseName{});

} // namespace
} // namespace orvane::mapview
