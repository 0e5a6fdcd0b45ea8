#include "web/Compositor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <cairo.h>

namespace web {

namespace {

// The scale tiles are drawn at for this context: its device scale, in
// quarters, so that near scales share tiles.
double tileScaleOf(cairo_t* cr) {
    double dx = 1, dy = 0;
    cairo_user_to_device_distance(cr, &dx, &dy);
    return std::clamp(std::round(std::hypot(dx, dy) * 4) / 4, 0.25, 4.0);
}

// Tile `index` (of a column of kTileHeight rows) drawn within `visible`.
void blitTile(cairo_t* cr, const ui::Rect& visible, double scale, std::uint32_t index, const TileCache::Tile& tile) {
    cairo_save(cr);
    cairo_rectangle(cr, visible.x(), visible.y(), visible.width(), visible.height());
    cairo_clip(cr);
    cairo_translate(cr, 0, index * wire::kTileHeight);
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, tile.surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace

void Compositor::await(const std::vector<TileCache::Key>& missing,
                       const std::function<void(const TileCache::Key&, const TileCache::Tile&)>& blit) {
    if (missing.empty()) return;
    tiles_->waitFor(missing, std::chrono::steady_clock::now() +
                                 std::chrono::microseconds(static_cast<long>(kTileWait * 1e6)));
    for (const auto& key : missing) {
        if (auto tile = tiles_->find(key)) blit(key, *tile);
        // A page whose tiles are that slow then shows without them rather
        // than holding every frame up.
        else waited_.insert({key.layout, key.index, key.scale});
    }
}

void Compositor::draw(cairo_t* cr, const LaidOutPage& page, const ui::Rect& visible, const ui::Rect& shown, bool live,
                      const Ask& ask) {
    if (page.layout == 0 || page.height <= 0 || visible.isEmpty()) return;
    const double scale = tileScaleOf(cr);
    const int scaleKey = TileCache::scaleKey(scale);
    const auto last = static_cast<std::uint32_t>(std::max(0.0, std::ceil(page.height / wire::kTileHeight) - 1));
    const auto rows = [last](const ui::Rect& r) {
        const auto from = static_cast<std::uint32_t>(std::clamp(std::floor(r.minY() / wire::kTileHeight), 0.0, double(last)));
        const auto to = static_cast<std::uint32_t>(
            std::clamp(std::floor((r.maxY() - 0.001) / wire::kTileHeight), double(from), double(last)));
        return std::pair{from, to};
    };
    const auto [from, to] = rows(visible);
    // What shows and a tile on either side, whatever part of it this frame
    // draws: tiles are the app's largest memory (a screen's width at the
    // screen's scale, each).
    const auto [first, lastShown] = rows(shown.isEmpty() ? visible : shown);
    tiles_->keep(page.layout, first + (lastShown - first) / 2, lastShown - first + 3);
    const auto blit = [&](const TileCache::Key& key, const TileCache::Tile& tile) {
        blitTile(cr, visible, scale, key.index, tile);
    };
    std::vector<TileCache::Key> missing;
    for (std::uint32_t i = from; i <= to; ++i) {
        const TileCache::Key key{page.layout, i, scaleKey};
        if (auto tile = tiles_->find(key)) {
            blit(key, *tile);
            continue;
        }
        if (!live) continue;
        ask(page.layout, i, scale);
        // A frame waits a little for a tile it lacks (unless it once came
        // too late); one that came meanwhile shows at once.
        if (auto tile = tiles_->find(key)) blit(key, *tile);
        else if (tiles_->asked(key) && !waited_.count({page.layout, i, scaleKey})) missing.push_back(key);
    }
    await(missing, blit);
    // The tiles above and below, ready for scrolling.
    if (!live) return;
    for (std::uint32_t i = first > 0 ? first - 1 : 0; i <= std::min(last, lastShown + 1); ++i)
        if (!tiles_->find({page.layout, i, scaleKey})) ask(page.layout, i, scale);
}

void Compositor::drawFixed(cairo_t* cr, const LaidOutPage& page, const ui::Rect& visible, bool live,
                           const Ask& ask) {
    if (page.layout == 0 || !page.hasFixed || visible.isEmpty()) return;
    const double scale = tileScaleOf(cr);
    const int scaleKey = TileCache::scaleKey(scale);
    const auto last = static_cast<std::uint32_t>(
        std::clamp(std::ceil(visible.maxY() / wire::kTileHeight) - 1, 0.0, double(wire::kMaxFixedTiles - 1)));
    const auto from = static_cast<std::uint32_t>(std::clamp(std::floor(visible.minY() / wire::kTileHeight), 0.0, double(last)));
    const auto blit = [&](const TileCache::Key& key, const TileCache::Tile& tile) {
        blitTile(cr, visible, scale, key.index - wire::kFixedTiles, tile);
    };
    std::vector<TileCache::Key> missing;
    for (std::uint32_t i = from; i <= last; ++i) {
        const TileCache::Key key{page.layout, wire::kFixedTiles + i, scaleKey};
        if (auto tile = tiles_->find(key)) {
            blit(key, *tile);
            continue;
        }
        if (!live) continue;
        ask(page.layout, key.index, scale);
        if (auto tile = tiles_->find(key)) blit(key, *tile);
        else if (tiles_->asked(key) && !waited_.count({page.layout, key.index, scaleKey})) missing.push_back(key);
    }
    await(missing, blit);
}

}  // namespace web
