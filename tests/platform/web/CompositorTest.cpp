// How a frame draws a page from the tiles its page process sends: a tile
// that went out of memory and is asked for again is waited for again, so
// that a screen drawn again where it was (the simulator draws in bands)
// never shows part of the page blank.
#include <gtest/gtest.h>

#include <cairo.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "render/Renderer.h"
#include "web/Compositor.h"

namespace {

// Answers each tile asked for at once, from a thread of its own, as a page
// process does: red tiles of the page's width.
class TilePainter {
public:
    explicit TilePainter(std::shared_ptr<web::TileCache> tiles) : tiles_(std::move(tiles)), thread_([this] { run(); }) {}
    ~TilePainter() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void ask(std::uint64_t layout, std::uint32_t index, double scale) {
        const web::TileCache::Key key{layout, index, web::TileCache::scaleKey(scale)};
        if (!tiles_->ask(key)) return;
        std::lock_guard lock(mutex_);
        asked_.push_back(key);
        changed_.notify_all();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [&] { return done_ || !asked_.empty(); });
            if (done_) return;
            const auto key = asked_.front();
            asked_.pop_front();
            auto tile = std::make_shared<web::TileCache::Tile>();
            tile->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 512);
            cairo_t* cr = cairo_create(tile->surface);
            cairo_set_source_rgb(cr, 1, 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
            tiles_->put(key, std::move(tile));
        }
    }
    std::shared_ptr<web::TileCache> tiles_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<web::TileCache::Key> asked_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace

TEST(CompositorTest, ATileAskedForAgainIsWaitedForAgain) {
    auto tiles = std::make_shared<web::TileCache>();
    web::Compositor compositor(tiles);
    TilePainter painter(tiles);
    web::LaidOutPage page;
    page.layout = 1;
    page.width = 100;
    page.height = 10 * web::wire::kTileHeight;
    const auto ask = [&](std::uint64_t layout, std::uint32_t index, double scale) { painter.ask(layout, index, scale); };
    // A screen of the page at 2x, drawn at its top, then far down, then at
    // its top again (its tiles there went meanwhile).
    const auto frame = [&](double top) {
        render::Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 1200), cairo_surface_destroy);
        cairo_t* cr = cairo_create(surface.get());
        cairo_scale(cr, 2, 2);
        cairo_translate(cr, 0, -top);
        const ui::Rect shown{0, top, 100, 600};
        compositor.draw(cr, page, shown, shown, true, ask);
        cairo_destroy(cr);
        return surface;
    };
    const render::Pixel red{255, 0, 0, 255};
    for (double top : {0.0, 1900.0, 1900.0, 0.0}) {
        SCOPED_TRACE(top);
        const render::Surface shown = frame(top);
        for (double y : {10.0, 300.0, 590.0}) EXPECT_TRUE(render::near(render::pixelAtPoint(shown, {50, y}), red)) << y;
    }
}
