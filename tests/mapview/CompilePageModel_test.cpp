/*
 * Tests the model behind the region-compile page: four edge edits that hold text in the user's
 * decimal separator, a level, the map size and tile count for those edges, and a list of regions
 * with captions. A region marked on the map through SelectionMade fills the edits. Typed text then
 * moves the selection, and text that does not parse turns only that edit red while the sizes keep
 * their last values. Add refuses edges that were only typed and needs an earlier mark with extent.
 * Delete, Show and ReplaceRegions work on the list, and CompileEnabled follows whether the list
 * holds any rows.
 */
#include "mapview/CompilePageModel.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace orvane::mapview {
namespace {

// Map type number that Add stores in the region's mapType; the caption name is passed to Add
// separately.
constexpr std::uint8_t kGoogleMap = 2;
// Edges in the order top, left, bottom, right; at level 13 they span three tile columns and three
// tile rows, which gives the 768x768 and 9 expected below.
constexpr RegionEdges kMoscow{55.80, 37.50, 55.70, 37.70};

/// A page at level 13 on which the example region was marked on the map.
CompilePageModel MarkedPage(char separator = '.')
{
    // The separator decides how the edits show decimals and which one they read; the level is set
    // first so sizes and captions are at level 13.
    CompilePageModel page(separator);
    page.SetLevel(13);
    page.SelectionMade(kMoscow);
    return page;
}

TEST(CompilePageModelTest, StartsWithTheInitialCaptionsAndAnEmptyList)
{
    const CompilePageModel page;
    // Before any mark every edit shows "0" and none is red, while the sizes show placeholders.
    for (const auto edit : {RegionEdit::Top, RegionEdit::Left, RegionEdit::Bottom, RegionEdit::Right}) {
        EXPECT_EQ(page.EditText(edit), "0");
        EXPECT_FALSE(page.EditRed(edit));
    }
    EXPECT_EQ(page.Level(), 10);
    EXPECT_EQ(page.MapDimText(), "10000x?");
    EXPECT_EQ(page.TileCountText(), "a x b");
    EXPECT_FALSE(page.LastSelectionValid());
    EXPECT_FALSE(page.CompileEnabled());
}

TEST(CompilePageModelTest, MarkedRegionFillsTheEditsAndTheSizes)
{
    const CompilePageModel page = MarkedPage();
    EXPECT_EQ(page.EditText(RegionEdit::Top), "55.80000");
    EXPECT_EQ(page.EditText(RegionEdit::Left), "37.50000");
    EXPECT_EQ(page.EditText(RegionEdit::Bottom), "55.70000");
    EXPECT_EQ(page.EditText(RegionEdit::Right), "37.70000");
    // 768 = 3 × 256 in each direction, and 9 = 3 columns × 3 rows.
    EXPECT_EQ(page.MapDimText(), "768x768");
    EXPECT_EQ(page.TileCountText(), "9");
    EXPECT_TRUE(page.LastSelectionValid());
    EXPECT_EQ(page.Selection(), kMoscow);
}

TEST(CompilePageModelTest, MarkedRegionIsClampedAndRoundedToFiveDecimals)
{
    CompilePageModel page;
    // 89 becomes 85, -200 and 181 become -180 and 180, and other values are rounded to five
    // decimals, so 12.3456789 shows as 12.34568.
    page.SelectionMade({89.0, -200.0, 12.3456789, 181.0});
    EXPECT_EQ(page.EditText(RegionEdit::Top), "85.00000");
    EXPECT_EQ(page.EditText(RegionEdit::Left), "-180.00000");
    EXPECT_EQ(page.EditText(RegionEdit::Bottom), "12.34568");
    EXPECT_EQ(page.EditText(RegionEdit::Right), "180.00000");
    // The view's selection takes the values the edits show.
    EXPECT_EQ(page.Selection(), (RegionEdges{85, -180, 12.34568, 180}));
}

TEST(CompilePageModelTest, UsersDecimalSeparatorInTheEdits)
{
    CompilePageModel page = MarkedPage(',');
    EXPECT_EQ(page.EditText(RegionEdit::Top), "55,80000");
    // With ',' as separator a comma decimal parses and the edit stays normal.
    page.SetEditText(RegionEdit::Top, "55,9");
    EXPECT_FALSE(page.EditRed(RegionEdit::Top));
    EXPECT_EQ(page.Selection().topLat, 55.9);
    // A point is read too, as numbers pasted from elsewhere carry one.
    page.SetEditText(RegionEdit::Top, "55.85");
    EXPECT_FALSE(page.EditRed(RegionEdit::Top));
    EXPECT_EQ(page.Selection().topLat, 55.85);
}

TEST(CompilePageModelTest, TypedEdgeMovesTheSelectionAndTheSizes)
{
    CompilePageModel page = MarkedPage();
    page.SetEditText(RegionEdit::Right, "37.75");
    EXPECT_EQ(page.Selection().rightLon, 37.75);
    // One more tile column: 2474 .. 2477.
    EXPECT_EQ(page.MapDimText(), "1024x768");
    EXPECT_EQ(page.TileCountText(), "12");
}

TEST(CompilePageModelTest, TextThatIsNotANumberTurnsOnlyItsEditRed)
{
    CompilePageModel page = MarkedPage();
    // The whole text must read as a number; this text does not, so the top edit turns red.
    page.SetEditText(RegionEdit::Top, "55,8x");
    EXPECT_TRUE(page.EditRed(RegionEdit::Top));
    EXPECT_EQ(page.Selection().topLat, 55.80); // the view keeps its edge
    EXPECT_EQ(page.MapDimText(), "768x768");   // the sizes keep theirs

    // A good number in another edit stays normal, although the sizes cannot
    // be computed while the top edit is bad.
    page.SetEditText(RegionEdit::Right, "37.75");
    EXPECT_FALSE(page.EditRed(RegionEdit::Right));
    EXPECT_EQ(page.Selection().rightLon, 37.75);
    EXPECT_EQ(page.MapDimText(), "768x768");

    // Mending the bad edit brings the sizes up to date.
    page.SetEditText(RegionEdit::Top, "55.8");
    EXPECT_FALSE(page.EditRed(RegionEdit::Top));
    // Once top reads again, the right edge typed while it was bad counts as well, giving four
    // columns.
    EXPECT_EQ(page.MapDimText(), "1024x768");
}

TEST(CompilePageModelTest, LevelChangeWithABadEditReportsIt)
{
    CompilePageModel page = MarkedPage();
    // SetLevel returns no text when every edit parses; at level 12 the same edges cover 4 tiles.
    EXPECT_EQ(page.SetLevel(12), std::nullopt);
    EXPECT_EQ(page.TileCountText(), "4");
    page.SetEditText(RegionEdit::Left, "abc");
    // The error quotes the bad edit's text, yet the level still changes to 13.
    EXPECT_EQ(page.SetLevel(13), "'abc' is not a valid floating point value");
    EXPECT_EQ(page.Level(), 13);
}

TEST(CompilePageModelTest, PlusAddsTheMarkedRegionWithItsCaption)
{
    CompilePageModel page = MarkedPage();
    // Add takes the map type for the region and the name used in its caption.
    const auto result = page.Add(kGoogleMap, "Google Map");
    EXPECT_EQ(result.status, CompilePageModel::AddStatus::Added);
    ASSERT_EQ(page.Regions().size(), 1u);
    const CompileRegion& region = page.Regions()[0];
    EXPECT_EQ(region.topLat, 55.80);
    EXPECT_EQ(region.rightLon, 37.70);
    EXPECT_EQ(region.level, 13);
    EXPECT_EQ(region.mapType, kGoogleMap);
    // The caption is the level, a slash, the tile count, a colon and the name.
    EXPECT_EQ(page.Captions(), (std::vector<std::string>{"13/9:Google Map"}));
    EXPECT_TRUE(page.CompileEnabled());
}

TEST(CompilePageModelTest, PlusAfterTypingWithoutMarkingAddsNothing)
{
    CompilePageModel page;
    page.SetLevel(13);
    // Typing all four edges updates the sizes but is not a mark.
    page.SetEditText(RegionEdit::Top, "55.80");
    page.SetEditText(RegionEdit::Left, "37.50");
    page.SetEditText(RegionEdit::Bottom, "55.70");
    page.SetEditText(RegionEdit::Right, "37.70");
    EXPECT_EQ(page.MapDimText(), "768x768");
    // Add finds no valid mark, so nothing is added and compiling stays off.
    EXPECT_EQ(page.Add(kGoogleMap, "Google Map").status, CompilePageModel::AddStatus::NoValidSelection);
    EXPECT_TRUE(page.Regions().empty());
    EXPECT_FALSE(page.CompileEnabled());
}

TEST(CompilePageModelTest, PlusAfterAMarkWithoutExtentAddsNothing)
{
    CompilePageModel page = MarkedPage();
    // Coinciding edges have no extent; this mark also clears the validity of the earlier good one.
    page.SelectionMade({55.75, 37.6, 55.75, 37.6});
    EXPECT_FALSE(page.LastSelectionValid());
    EXPECT_EQ(page.Add(kGoogleMap, "Google Map").status, CompilePageModel::AddStatus::NoValidSelection);
    EXPECT_TRUE(page.Regions().empty());
}

TEST(CompilePageModelTest, PlusTakesEdgesTypedAfterAValidMark)
{
    // Edges typed after a valid mark are what Add stores.
    CompilePageModel page = MarkedPage();
    page.SetEditText(RegionEdit::Bottom, "55.6");
    ASSERT_EQ(page.Add(kGoogleMap, "Google Map").status, CompilePageModel::AddStatus::Added);
    EXPECT_EQ(page.Regions()[0].bottomLat, 55.6);
    // Left and right are unchanged, so three columns remain; the lower bottom edge brings the
    // count to 15, five rows.
    EXPECT_EQ(page.Captions()[0], "13/15:Google Map");
}

TEST(CompilePageModelTest, PlusRefusesABadEditOrEdgesWithoutExtent)
{
    CompilePageModel page = MarkedPage();
    page.SetEditText(RegionEdit::Left, "east");
    auto result = page.Add(kGoogleMap, "Google Map");
    // A bad edit refuses with its parse error; equal left and right also refuse with some text;
    // neither adds a row.
    EXPECT_EQ(result.status, CompilePageModel::AddStatus::Refused);
    EXPECT_EQ(result.error, "'east' is not a valid floating point value");

    page.SetEditText(RegionEdit::Left, "37.70"); // left = right
    result = page.Add(kGoogleMap, "Google Map");
    EXPECT_EQ(result.status, CompilePageModel::AddStatus::Refused);
    EXPECT_FALSE(result.error.empty());
    EXPECT_TRUE(page.Regions().empty());
}

TEST(CompilePageModelTest, MinusNeedsASelectedRow)
{
    CompilePageModel page = MarkedPage();
    page.Add(kGoogleMap, "Google Map");
    page.SetLevel(12);
    // A second row at level 12; rows keep the order they were added in.
    page.Add(kGoogleMap, "Google Map");

    // No selected row, or an index past the list, returns the information message and deletes
    // nothing.
    const auto message = page.Delete(std::nullopt);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->text, "Select region in list to delete\n\rВыделите регион в списке для удаления");
    EXPECT_EQ(message->caption, "Information");
    EXPECT_TRUE(page.Delete(5).has_value()); // a row the list does not have
    EXPECT_EQ(page.Regions().size(), 2u);

    // Deleting row 0 leaves the level 12 row; a second Delete(0) empties the list and turns
    // compiling off.
    EXPECT_FALSE(page.Delete(0).has_value());
    EXPECT_EQ(page.Captions(), (std::vector<std::string>{"12/4:Google Map"}));
    EXPECT_FALSE(page.Delete(0).has_value());
    EXPECT_FALSE(page.CompileEnabled());
}

TEST(CompilePageModelTest, ShowingARowFillsTheEditsButKeepsTheMarksValidity)
{
    CompilePageModel page = MarkedPage();
    page.Add(kGoogleMap, "Google Map");
    // The level is changed before Show, so the sizes are computed at 10.
    page.SetLevel(10);
    page.SelectionMade({10, 10, 10, 10}); // no extent: "+" stays off

    // Show fills the selection and the edits from the row, but leaves the level and the mark's
    // validity as they were.
    const auto edges = page.Show(0);
    ASSERT_TRUE(edges.has_value());
    EXPECT_EQ(*edges, kMoscow);
    EXPECT_EQ(page.Selection(), kMoscow);
    EXPECT_EQ(page.EditText(RegionEdit::Top), "55.80000");
    EXPECT_EQ(page.Level(), 10); // the row's level is not applied
    // At level 10 the example spans one column and two rows.
    EXPECT_EQ(page.MapDimText(), "256x512");
    EXPECT_FALSE(page.LastSelectionValid());
    // There is no row 1, so nothing is shown.
    EXPECT_FALSE(page.Show(1).has_value());
}

TEST(CompilePageModelTest, LoadedPlanReplacesTheList)
{
    CompilePageModel page = MarkedPage();
    page.Add(kGoogleMap, "Google Map");
    CompileRegion a;
    a.caption = "10/4:Google Map";
    CompileRegion b;
    b.caption = "12/9:Gurtam";
    // Replacing drops the row Add made; Captions returns each loaded row's caption as stored.
    page.ReplaceRegions({a, b});
    EXPECT_EQ(page.Captions(), (std::vector<std::string>{"10/4:Google Map", "12/9:Gurtam"}));
    page.ReplaceRegions({});
    EXPECT_FALSE(page.CompileEnabled());
}

TEST(CompilePageModelTest, RowWithEdgesThatAreNotNumbersShowsRedEdits)
{
    // A plan file is outside data: its doubles may be anything.
    CompilePageModel page = MarkedPage();
    CompileRegion odd;
    odd.topLat = std::numeric_limits<double>::quiet_NaN();
    odd.leftLon = 37.5;
    odd.bottomLat = 55.7;
    odd.rightLon = 37.7;
    page.ReplaceRegions({odd});
    // The NaN top turns only the top edit red, and the returned edges keep the view's earlier top.
    const auto edges = page.Show(0);
    ASSERT_TRUE(edges.has_value());
    EXPECT_TRUE(page.EditRed(RegionEdit::Top));
    EXPECT_FALSE(page.EditRed(RegionEdit::Left));
    EXPECT_EQ(edges->topLat, 55.80); // the view keeps its edge
}

} // namespace
} // namespace orvane::mapview
