#include "mapview/TileImageBudget.hpp"

#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace orvane::mapview {
namespace {

/// Tile "A" is cell (0, 0), "B" (1, 0) and so on, all at level 12.
TileImageKey Key(char name)
{
    return TileImageKey{name - 'A', 0, 12, 2};
}

std::string Names(const std::vector<TileImageKey>& keys)
{
    std::string names;
    for (const auto& key : keys) names += static_cast<char>('A' + key.x);
    return names;
}

struct BudgetCase {
    const char* name;
    std::size_t budget;
    std::vector<std::string> paints; // the tiles each paint visits, in order
    std::string inUse;               // tiles a download still refers to
    std::string released;            // over all paints, in release order
    std::size_t held;
};

const BudgetCase kBudgetCases[] = {
    {"within_budget", 4, {"AB", "CD"}, "", "", 4},
    {"least_recently_painted_first", 3, {"AB", "CD", "E"}, "", "AB", 3},
    // B goes before A, which the second paint visited again.
    {"a_repaint_makes_a_tile_recent", 3, {"AB", "A", "C", "D"}, "", "B", 3},
    {"never_a_tile_in_use", 2, {"A", "B", "C"}, "A", "B", 2},
    {"tiles_in_use_may_exceed_the_budget", 1, {"A", "B", "C"}, "AB", "", 3},
    // The paint just done keeps all its tiles, whatever the budget.
    {"never_a_tile_of_the_last_paint", 2, {"A", "BCDE"}, "", "A", 4},
    {"a_paint_larger_than_the_budget", 1, {"ABC"}, "", "", 3},
};

class TileImageBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(TileImageBudgetTest, ReleasesTheLeastRecentlyPaintedBeyondTheBudget)
{
    const auto& c = GetParam();
    TileImageBudget budget(c.budget);
    std::vector<TileImageKey> released;
    const std::set<char> inUse(c.inUse.begin(), c.inUse.end());
    const auto isInUse = [&](const TileImageKey& key) { return inUse.count(static_cast<char>('A' + key.x)) != 0; };
    for (const std::string& paint : c.paints) {
        budget.BeginPaint();
        for (const char tile : paint) budget.Painted(Key(tile));
        for (const auto& key : budget.Release(isInUse)) released.push_back(key);
    }
    EXPECT_EQ(Names(released), c.released);
    EXPECT_EQ(budget.Held(), c.held);
}

INSTANTIATE_TEST_SUITE_P(Rows, TileImageBudgetTest, ::testing::ValuesIn(kBudgetCases), orvane::test::CaseName{});

TEST(TileImageBudgetTest, ReleasedOrForgottenTilesAreCountedAgainWhenPainted)
{
    TileImageBudget budget(1);
    budget.BeginPaint();
    budget.Painted(Key('A'));
    budget.BeginPaint();
    budget.Painted(Key('B'));
    EXPECT_EQ(Names(budget.Release()), "A");
    EXPECT_EQ(budget.Held(), 1u);

    // A comes back into view: it is held again and B, now older, goes.
    budget.BeginPaint();
    budget.Painted(Key('A'));
    EXPECT_EQ(Names(budget.Release()), "B");

    budget.Forget(Key('A'));
    budget.Forget(Key('Z')); // never painted
    EXPECT_EQ(budget.Held(), 0u);
    EXPECT_TRUE(budget.Release().empty());
}

TEST(TileImageBudgetTest, KeysDifferByLevelAndLayer)
{
    TileImageBudget budget(1);
    budget.BeginPaint();
    budget.Painted(TileImageKey{5, 5, 12, 2});
    budget.BeginPaint();
    budget.Painted(TileImageKey{5, 5, 13, 2});
    budget.Painted(TileImageKey{5, 5, 13, 1});
    const auto released = budget.Release();
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0], (TileImageKey{5, 5, 12, 2}));
    EXPECT_EQ(budget.Held(), 2u);
}

} // namespace
} // namespace orvane::mapview
