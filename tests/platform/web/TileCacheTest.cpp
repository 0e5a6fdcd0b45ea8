// The app's tiles of a page: the largest memory it holds for the page
// process's drawing, so only the newest layout's are kept.
#include <gtest/gtest.h>

#include <cairo.h>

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
    tiles.put(key(1, 0), tile());
    tiles.put(key(1, 1), tile());
    ASSERT_TRUE(tiles.find(key(1, 1)));
    EXPECT_TRUE(tiles.ask(key(1, 2)));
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
