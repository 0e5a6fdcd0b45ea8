// The app's tiles of a page: the largest memory it holds for the page
// process's drawing, so only the newest layout's are kept.
#include <gtest/gtest.h>

#include <cairo.h>

#include <limits>
#include <memory>

#include "web/PageProcess.h"

namespace {

web::TileCache::TilePtr tile() {
    auto t = std::make_shared<web::TileCache::Tile>();
    t->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    return t;
}

web::TileCache::Key key(std::uint64_t layout, std::uint32_t index) { return {layout, index, 200}; }

}  // namespace

TEST(TileCacheTest, ANewerLayoutsTilesReplaceTheOlderOnesAndLateOldOnesAreDropped) {
    web::TileCache tiles;
    for (std::uint32_t i : {0, 1}) tiles.expect(key(1, i));
    tiles.put(key(1, 0), tile());
    tiles.put(key(1, 1), tile());
    ASSERT_TRUE(tiles.find(key(1, 1)));
    EXPECT_TRUE(tiles.ask(key(1, 2)));
    tiles.expect(key(2, 0));
    tiles.put(key(2, 0), tile());
    EXPECT_FALSE(tiles.find(key(1, 0)));
    EXPECT_FALSE(tiles.find(key(1, 1)));
    EXPECT_TRUE(tiles.find(key(2, 0)));
    // An older layout's tile asked before arrives late: answered, not kept.
    tiles.put(key(1, 2), tile());
    EXPECT_FALSE(tiles.asked(key(1, 2)));
    EXPECT_FALSE(tiles.find(key(1, 2)));
    // A view off screen keeps none; they can be asked for again.
    tiles.clear();
    EXPECT_FALSE(tiles.find(key(2, 0)));
    EXPECT_TRUE(tiles.ask(key(2, 0)));
}

TEST(TileCacheTest, OnlyTilesAskedForOrExpectedAreKept) {
    web::TileCache tiles;
    // A made-up layout's tile nobody asked for: not kept, and it says
    // nothing of which layout is newest.
    tiles.put(key(std::numeric_limits<std::uint64_t>::max(), 0), tile());
    EXPECT_FALSE(tiles.find(key(std::numeric_limits<std::uint64_t>::max(), 0)));
    tiles.expect(key(3, 0));
    EXPECT_TRUE(tiles.wants(key(3, 0)));
    EXPECT_FALSE(tiles.asked(key(3, 0)));  // not waited for
    tiles.put(key(3, 0), tile());
    EXPECT_TRUE(tiles.find(key(3, 0)));
    // Tiles of the shown layout that nobody asked for are dropped too.
    for (std::uint32_t i = 10; i < 500; ++i) tiles.put(key(3, i), tile());
    for (std::uint32_t i = 10; i < 500; ++i) ASSERT_FALSE(tiles.find(key(3, i))) << i;
    // Asked for, then the view leaves its window: what comes after is not kept.
    EXPECT_TRUE(tiles.ask(key(3, 1)));
    tiles.clear();
    EXPECT_FALSE(tiles.wants(key(3, 1)));
    EXPECT_FALSE(tiles.anyAsked());
    tiles.put(key(3, 1), tile());
    EXPECT_FALSE(tiles.find(key(3, 1)));
    EXPECT_FALSE(tiles.find(key(3, 0)));
}
