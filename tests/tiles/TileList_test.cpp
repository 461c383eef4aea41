/*
 * Tests TileList, the store of tiles keyed by x, y, level and map type. The tests cover look-up
 * and creation order, Clear, and the three drop operations. They check that the key index still
 * answers after tiles are removed, and that a tile decodes its cache file only when its context
 * allows it. Each test uses its own temporary cache folder, and no downloads object is used.
 */
#include "tiles/TileList.hpp"

#include "TileFixtures.hpp"
#include "support/TempDir.hpp"
#include "tiles/TileCache.hpp"

#include <gtest/gtest.h>

namespace orvane::tiles {
namespace {

using orvane::test::TempDir;
using orvane::test::WriteFile;
using test::Context;
using test::TileBytes;
namespace fs = std::filesystem;

TEST(TileList, EachIdentityOnceInCreationOrder)
{
    TempDir dir;
    TileList list(Context(dir.Path(), nullptr));
    const auto a = list.FindOrCreate(3, 4, 5, kOsmMapnik);
    const auto b = list.FindOrCreate(3, 4, 5, kOsmOsmrender); // same cell, other layer
    const auto c = list.FindOrCreate(3, 4, 6, kOsmMapnik);    // same cell, other level
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(list.FindOrCreate(3, 4, 5, kOsmMapnik), a);
    EXPECT_EQ(list.Find(3, 4, 5, kOsmOsmrender), b);
    // Swapping x and y gives a different cell, so nothing is found.
    EXPECT_EQ(list.Find(4, 3, 5, kOsmMapnik), nullptr);
    // Kinds without a tile class give nothing and leave the list alone.
    EXPECT_EQ(list.FindOrCreate(1, 1, 5, MapTypeOf(SourceCode::OpenStreetMap, TileKind{0})), nullptr);
    EXPECT_EQ(list.FindOrCreate(1, 1, 5, MapTypeOf(SourceCode::OpenStreetMap, TileKind{3})), nullptr);

    // A count of 3 shows that the two null results above added nothing to the list.
    ASSERT_EQ(list.Count(), 3u);
    const std::vector<std::shared_ptr<Tile>> inOrder(list.begin(), list.end());
    EXPECT_EQ(inOrder, (std::vector<std::shared_ptr<Tile>>{a, b, c}));
    // Every tile refers to the very context object the list was built with.
    EXPECT_EQ(&list.Context(), &a->Context());
    list.Clear();
    EXPECT_TRUE(list.Empty());
    // After Clear the same key makes a fresh tile; the old one lives on only through the test's
    // pointer a.
    EXPECT_NE(list.FindOrCreate(3, 4, 5, kOsmMapnik), a);
}

TEST(TileList, DropUncachedAndDuplicateTilesKeepTheFirstInOrder)
{
    TempDir dir;
    TileList list(Context(dir.Path(), nullptr));
    const auto a = list.FindOrCreate(1, 1, 5, kOsmMapnik);
    const auto b = list.FindOrCreate(2, 1, 5, kOsmMapnik);
    const auto aOther = list.FindOrCreate(1, 1, 5, kVirtualEarthSurface); // same cell and level, other layer
    const auto c = list.FindOrCreate(3, 1, 5, kVirtualEarthSurface);
    const auto aFiner = list.FindOrCreate(1, 1, 6, kVirtualEarthSurface); // same cell, other level

    for (const auto& tile : {a, aOther, c, aFiner}) WriteFile(TileCachePath(*tile), "x");
    // b is the one tile without a cache file, so it alone is dropped, and the tiles that remain
    // keep their order.
    EXPECT_EQ(list.DropUncachedTiles(), 1u);
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_EQ(list.At(0), a);
    EXPECT_EQ(list.At(1), aOther);

    // aOther has the same x, y and level as a, so only the earlier tile, a, survives. aFiner
    // differs in level and is not a duplicate.
    EXPECT_EQ(list.DropDuplicateTiles(), 1u);
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.At(0), a);
    EXPECT_EQ(list.At(1), c);
    EXPECT_EQ(list.At(2), aFiner);

    // The list answers look-ups after the drops: a dropped tile is made anew.
    EXPECT_EQ(list.FindOrCreate(3, 1, 5, kVirtualEarthSurface), c);
    // b was dropped, so this makes a new tile and appends it at index 3.
    const auto again = list.FindOrCreate(2, 1, 5, kOsmMapnik);
    EXPECT_NE(again, b);
    EXPECT_EQ(list.At(3), again);
    EXPECT_EQ(list.DropTilesIf([](const Tile& tile) { return tile.Level == 6; }), 1u);
    EXPECT_EQ(list.Find(1, 1, 6, kVirtualEarthSurface), nullptr);
    // After DropTilesIf removes aFiner, the index still finds the tiles that remain.
    EXPECT_EQ(list.Find(2, 1, 5, kOsmMapnik), again);
}

TEST(TileList, TilesDecodeTheirCacheFilesOnlyWhenTheContextSaysSo)
{
    TempDir dir;
    const fs::path file = TileCachePath(BuiltInCatalogue(), dir.Path(), kGoogleMap, 1, 2, 3);
    WriteFile(file, TileBytes(true));
    TileList shown(Context(dir.Path(), nullptr));
    TileList packed(Context(dir.Path(), nullptr, BuiltInCatalogue(), false));
    // Both lists read the same PNG cache file; only the context's decode flag decides whether
    // Graphic is filled.
    EXPECT_NE(shown.FindOrCreate(1, 2, 3, kGoogleMap)->Graphic(), nullptr);
    EXPECT_EQ(packed.FindOrCreate(1, 2, 3, kGoogleMap)->Graphic(), nullptr);
}

} // namespace
} // namespace orvane::tiles
