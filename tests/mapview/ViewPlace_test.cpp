/*
 * Tests reading and writing the view's place (level, centre X and Y, and map index) through an
 * in-memory settings store, and the rule that decides when the status timer repaints while
 * downloads run. Reading takes the values in the order Level, X, Y, Map and stops at the first
 * value that is stored but unusable, keeping the values read before it. Writing stores X, Y,
 * Level, Map in that order and still tries every value when the store refuses.
 */
#include "mapview/ViewPlace.hpp"

#include "mapview/DownloadRepaintTicks.hpp"
#include "support/CaseName.hpp"
#include "support/MemorySettingsStore.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvane::mapview {
namespace {

using MemoryStore = orvane::test::MemorySettingsStore;

struct PlaceCase {
    const char* name;
    std::map<std::string, std::string, std::less<>> stored;
    // An empty optional means ReadViewPlace left that value unset.
    std::optional<std::int32_t> level, x, y, map;
};

// In BadCentreKeepsTheLevel, Y does not fit a 32-bit integer, so Level and X stand while Y and Map
// stay empty. An absent value, as in AbsentValuesAreSkipped, does not stop the reading.
const PlaceCase kPlaceCases[] = {
    {"Everything", {{"Level", "12"}, {"X", "-5"}, {"Y", "700"}, {"Map", "3"}}, 12, -5, 700, 3},
    {"NothingStored", {}, {}, {}, {}, {}},
    {"AbsentValuesAreSkipped", {{"Level", "7"}, {"Map", "2"}}, 7, {}, {}, 2},
    {"BadLevelStopsEverything", {{"Level", "twelve"}, {"X", "1"}, {"Y", "2"}, {"Map", "3"}}, {}, {}, {}, {}},
    {"BadCentreKeepsTheLevel", {{"Level", "9"}, {"X", "1"}, {"Y", "99999999999"}, {"Map", "3"}}, 9, 1, {}, {}},
    {"ListForTheMapIsNoText", {{"Level", "4"}, {"X", "10"}, {"Y", "20"}, {"Map", "<list>"}}, 4, 10, 20, {}},
    {"BlanksAroundANumberAreFine", {{"Level", " 3 "}}, 3, {}, {}, {}},
};

class ViewPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ViewPlaceTest, ReadsInOrderAndStopsAtTheFirstBadValue)
{
    const PlaceCase& c = GetParam();
    MemoryStore store;
    store.values = c.stored;
    const ViewState state = ReadViewPlace(store);
    EXPECT_EQ(state.level, c.level);
    EXPECT_EQ(state.centreX, c.x);
    EXPECT_EQ(state.centreY, c.y);
    EXPECT_EQ(state.mapIndex, c.map);
}

INSTANTIATE_TEST_SUITE_P(Stored, ViewPlaceTest, ::testing::ValuesIn(kPlaceCases), orvane::test::CaseName{});

TEST(ViewPlaceWrite, WritesTheFourValuesInOrderAndReadsThemBack)
{
    MemoryStore store;
    // The fields are, in order: level, centre X, centre Y, map index.
    const ViewState place{12, 2'000'000, -3, 3};
    EXPECT_TRUE(WriteViewPlace(store, place));
    // The write order differs from the read order, which starts with Level.
    EXPECT_EQ(store.written, (std::vector<std::string>{"X", "Y", "Level", "Map"}));
    const ViewState back = ReadViewPlace(store);
    EXPECT_EQ(back.level, 12);
    EXPECT_EQ(back.centreX, 2'000'000);
    EXPECT_EQ(back.centreY, -3);
    EXPECT_EQ(back.mapIndex, 3);

    MemoryStore refusing;
    refusing.refuse = true;
    EXPECT_FALSE(WriteViewPlace(refusing, place));
    // The refusing store still records all four attempts, and the write reports false.
    EXPECT_EQ(refusing.written.size(), 4u); // each value is still tried
}

// ---- the status timer's repaints ------------------------------------------------------

struct TicksCase {
    const char* name;
    std::vector<int> running;   // RunningDownloads at each tick
    std::vector<bool> repaints; // whether that tick repaints
};

// In EveryFourthTickWhileRunning only a nonzero count matters, so ticks 0 and 4 repaint. In
// OnceMoreWhenTheyEnd, tick 2 is the first idle tick and repaints once; the idle ticks after it do
// not.
const TicksCase kTicksCases[] = {
    {"IdleNeverRepaints", {0, 0, 0, 0, 0}, {false, false, false, false, false}},
    {"EveryFourthTickWhileRunning", {2, 5, 5, 1, 3, 3}, {true, false, false, false, true, false}},
    {"OnceMoreWhenTheyEnd", {1, 1, 0, 0, 0}, {true, false, true, false, false}},
    // The counter runs on while idle: the first busy tick after it need not repaint.
    {"CounterKeepsCountingWhileIdle", {0, 3, 3, 3, 3}, {false, false, false, false, true}},
};

class DownloadRepaintTicksTest : public ::testing::TestWithParam<TicksCase> {};

TEST_P(DownloadRepaintTicksTest, RepaintsEveryFourthTickAndOnceAfterTheEnd)
{
    const TicksCase& c = GetParam();
    DownloadRepaintTicks ticks;
    std::vector<bool> repaints;
    for (const int running : c.running) repaints.push_back(ticks.Tick(running));
    EXPECT_EQ(repaints, c.repaints);
}

INSTANTIATE_TEST_SUITE_P(Sequences, DownloadRepaintTicksTest, ::testing::ValuesIn(kTicksCases),
                         orvane::test::CaseName{});

} // namespace
} // namespace orvane::mapview
