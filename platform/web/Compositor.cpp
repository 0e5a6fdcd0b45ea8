/*
 * Paints a laid-out page from tiles in a shared TileCache, keyed by layout, tile index and scale.
 * Each draw method finds the tile indexes covering the visible rect and blits those present. While
 * the page process is live it also asks for the absent ones, waits once through await for those
 * that may still come, and asks ahead for neighbouring tiles. The cache is told which tiles to
 * keep. waited_ is shared by all four methods: a tile that came too late stops delaying frames
 * until forgetWaits clears it.
 */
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
    // The device length of the unit vector (1, 0) is the context's scale: 2.1 gives 8.4 quarters,
    // rounded to 8, so tiles at 2.0; the result stays within 0.25 to 4.
    double dx = 1, dy = 0;
    cairo_user_to_device_distance(cr, &dx, &dy);
    return std::clamp(std::round(std::hypot(dx, dy) * 4) / 4, 0.25, 4.0);
}

// A tile whose top left is at (`x`, `y`), drawn within `visible`.
void blitAt(cairo_t* cr, const ui::Rect& visible, double scale, double x, double y, const TileCache::Tile& tile) {
    // Save and restore keep this tile's clip and transform from leaking into the caller's state or
    // the next blit.
    cairo_save(cr);
    cairo_rectangle(cr, visible.x(), visible.y(), visible.width(), visible.height());
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    // A tile holds pixels drawn at `scale`, so painting it at 1/scale fits it to the page units it
    // covers.
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, tile.surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

void blitAt(cairo_t* cr, const ui::Rect& visible, double scale, double y, const TileCache::Tile& tile) {
    blitAt(cr, visible, scale, 0, y, tile);
}

// Tile `index` (of a column of kTileHeight rows) drawn within `visible`.
void blitTile(cairo_t* cr, const ui::Rect& visible, double scale, std::uint32_t index, const TileCache::Tile& tile) {
    // Tiles of one column stack from y 0, each kTileHeight tall.
    blitAt(cr, visible, scale, index * wire::kTileHeight, tile);
}

// A page tile, in its row and its column (`width`: the layout's).
void blitPageTile(cairo_t* cr, const ui::Rect& visible, double scale, double width, std::uint32_t index,
                  const TileCache::Tile& tile) {
    // A page tile's index carries both its row and its column; columns lie the layout's width
    // apart.
    blitAt(cr, visible, scale, wire::tileColumn(index) * width, wire::tileRow(index) * wire::kTileHeight, tile);
}

}  // namespace

TileCache::TilePtr Compositor::tileOrAsk(const TileCache::Key& key, double scale, bool live, const Ask& ask,
                                         std::vector<TileCache::Key>& missing) {
    if (auto tile = tiles_->find(key)) return tile;
    if (!live) return nullptr;
    // ask may deliver the tile before it returns, which is why the cache is looked at a second
    // time.
    ask(key.layout, key.index, scale);
    // A frame waits a little for a tile it lacks (unless it once came too
    // late); one that came meanwhile shows at once.
    if (auto tile = tiles_->find(key)) return tile;
    // A tile the cache does not mark as asked is not waited for, nor one that came too late
    // before, so each slow tile delays at most one frame.
    if (tiles_->asked(key) && !waited_.count({key.layout, key.index, key.scale})) missing.push_back(key);
    return nullptr;
}

void Compositor::await(const std::vector<TileCache::Key>& missing,
                       const std::function<void(const TileCache::Key&, const TileCache::Tile&)>& blit) {
    if (missing.empty()) return;
    // All missing tiles share one deadline kTileWait seconds from now, so a frame waits that long
    // at most in total, not once per tile.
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
    // Nothing is drawn without a layout, with an empty page or with nothing visible; this also
    // keeps the divisions by page.width below from dividing by zero.
    if (page.layout == 0 || page.height <= 0 || page.width <= 0 || visible.isEmpty()) return;
    const double scale = tileScaleOf(cr);
    const int scaleKey = TileCache::scaleKey(scale);
    // last is the page's bottom row: a page 2.5 tile heights tall has rows 0 to 2, and never more
    // than kMaxRows.
    const auto last = static_cast<std::uint32_t>(
        std::clamp(std::ceil(page.height / wire::kTileHeight) - 1, 0.0, double(wire::kMaxRows - 1)));
    const auto rows = [last](const ui::Rect& r) {
        // Taking 0.001 off the bottom keeps a rect that ends exactly on a tile edge out of the
        // next row: 0 to kTileHeight covers row 0 only.
        const auto from = static_cast<std::uint32_t>(std::clamp(std::floor(r.minY() / wire::kTileHeight), 0.0, double(last)));
        const auto to = static_cast<std::uint32_t>(
            std::clamp(std::floor((r.maxY() - 0.001) / wire::kTileHeight), double(from), double(last)));
        return std::pair{from, to};
    };
    // Columns as wide as the layout, as far as its widest content.
    const auto lastColumn = static_cast<std::uint32_t>(
        std::clamp(std::ceil(page.contentWidth() / page.width) - 1, 0.0, double(wire::kMaxColumns - 1)));
    // Columns work as rows do: a layout 400 wide whose content reaches 900 has columns 0 to 2.
    const auto columns = [&](const ui::Rect& r) {
        const auto from = static_cast<std::uint32_t>(std::clamp(std::floor(r.minX() / page.width), 0.0, double(lastColumn)));
        const auto to = static_cast<std::uint32_t>(
            std::clamp(std::floor((r.maxX() - 0.001) / page.width), double(from), double(lastColumn)));
        return std::pair{from, to};
    };
    const auto [from, to] = rows(visible);
    const auto [left, right] = columns(visible);
    // What shows and a tile on either side, whatever part of it this frame
    // draws: tiles are the app's largest memory (a screen's width at the
    // screen's scale, each).
    const ui::Rect around = shown.isEmpty() ? visible : shown;
    // The tiles to keep are counted from `shown`, not from `visible`, so a frame drawing only part
    // of the view does not evict tiles of the rest.
    const auto [first, lastShown] = rows(around);
    const auto [firstColumn, lastColumnShown] = columns(around);
    // keep gets the middle tile and a count: the shown rows plus one above and one below, times
    // the shown columns; rows 4 to 6 in one column keep (6 - 4 + 3) * 1 = 5 tiles.
    tiles_->keep(page.layout,
                 wire::pageTile(first + (lastShown - first) / 2, firstColumn + (lastColumnShown - firstColumn) / 2),
                 (lastShown - first + 3) * (lastColumnShown - firstColumn + 1));
    const auto blit = [&](const TileCache::Key& key, const TileCache::Tile& tile) {
        blitPageTile(cr, visible, scale, page.width, key.index, tile);
    };
    std::vector<TileCache::Key> missing;
    for (std::uint32_t c = left; c <= right; ++c)
        for (std::uint32_t i = from; i <= to; ++i) {
            const TileCache::Key key{page.layout, wire::pageTile(i, c), scaleKey};
            if (auto tile = tileOrAsk(key, scale, live, ask, missing)) blit(key, *tile);
        }
    // await runs after the loop so every tile this frame lacks is waited for together.
    await(missing, blit);
    // The tiles above and below, ready for scrolling.
    if (!live) return;
    // Every row from one above to one below what shows is asked for in the shown columns, clamped
    // to the page; rows already cached are skipped.
    for (std::uint32_t c = firstColumn; c <= lastColumnShown; ++c)
        for (std::uint32_t i = first > 0 ? first - 1 : 0; i <= std::min(last, lastShown + 1); ++i)
            if (!tiles_->find({page.layout, wire::pageTile(i, c), scaleKey})) ask(page.layout, wire::pageTile(i, c), scale);
}

void Compositor::drawScrollBoxes(cairo_t* cr, const LaidOutPage& page, const ui::Rect& visible,
                                 const std::vector<double>& offsets, bool live, const Ask& ask) {
    if (page.layout == 0 || page.scrollBoxes.empty() || page.width <= 0 || visible.isEmpty()) return;
    const double scale = tileScaleOf(cr);
    const int scaleKey = TileCache::scaleKey(scale);
    // wanted collects every scroll tile this frame draws or fetches ahead, and is handed to
    // keepScrollTiles at the end.
    std::set<TileCache::Key> wanted;
    struct Place {
        TileCache::Key key;
        ui::Rect clip;
        double x, y;
    };
    // A missing tile keeps its clip and place, since scroll tiles are placed by their box and
    // offset, not by index alone.
    std::vector<Place> missing;
    const auto rangeOf = [](double from, double to, double step, std::uint32_t most) {
        const auto first = static_cast<std::uint32_t>(std::clamp(std::floor(from / step), 0.0, double(most - 1)));
        const auto last = static_cast<std::uint32_t>(std::clamp(std::floor((to - 0.001) / step), double(first), double(most - 1)));
        return std::pair{first, last};
    };
    for (std::uint32_t b = 0; b < page.scrollBoxes.size(); ++b) {
        const ScrollBox& box = page.scrollBoxes[b];
        // A box with no offset given stands unscrolled; an offset beyond its range is clamped to
        // it.
        const double offset = b < offsets.size() ? std::clamp(offsets[b], 0.0, box.range()) : 0;
        const double x0 = std::max(box.frame.minX(), visible.minX()), y0 = std::max(box.frame.minY(), visible.minY());
        const double x1 = std::min(box.frame.maxX(), visible.maxX()), y1 = std::min(box.frame.maxY(), visible.maxY());
        // A box wholly outside the visible area neither draws nor asks for tiles.
        if (x1 <= x0 || y1 <= y0) continue;
        const ui::Rect clip{x0, y0, x1 - x0, y1 - y0};
        // The box's content from its top left, moved left by its offset.
        const double left = box.frame.x() - offset, top = box.frame.y();
        // A box's tiles are bounded by its content width and frame height, and by kScrollColumns
        // and kScrollRows.
        const auto columnsMost = static_cast<std::uint32_t>(
            std::clamp(std::ceil(box.contentWidth / page.width), 1.0, double(wire::kScrollColumns)));
        const auto rowsMost = static_cast<std::uint32_t>(
            std::clamp(std::ceil(box.frame.height() / wire::kTileHeight), 1.0, double(wire::kScrollRows)));
        // The visible part, in the box's content coordinates, picks the tiles: scrolled by 500
        // with page.width 400, a box whose frame starts at the visible left shows content from
        // 500, column 1.
        const auto [c0, c1] = rangeOf(x0 - left, x1 - left, page.width, columnsMost);
        const auto [r0, r1] = rangeOf(y0 - top, y1 - top, wire::kTileHeight, rowsMost);
        for (std::uint32_t c = c0; c <= c1; ++c)
            for (std::uint32_t r = r0; r <= r1; ++r) {
                const TileCache::Key key{page.layout, wire::scrollTile(b, r, c), scaleKey};
                wanted.insert(key);
                const double x = left + c * page.width, y = top + r * wire::kTileHeight;
                if (auto tile = tiles_->find(key)) {
                    blitAt(cr, clip, scale, x, y, *tile);
                    continue;
                }
                // Without a live page process a missing tile stays missing.
                if (!live) continue;
                ask(page.layout, key.index, scale);
                if (auto tile = tiles_->find(key)) blitAt(cr, clip, scale, x, y, *tile);
                else if (tiles_->asked(key) && !waited_.count({page.layout, key.index, scaleKey}))
                    missing.push_back({key, clip, x, y});
            }
        // The column beside what shows, ready for scrolling the box.
        if (live && c1 + 1 < columnsMost)
            for (std::uint32_t r = r0; r <= r1; ++r) {
                // The next column to the right is asked for ahead and added to wanted, so
                // keepScrollTiles does not drop it once it comes.
                const TileCache::Key key{page.layout, wire::scrollTile(b, r, c1 + 1), scaleKey};
                wanted.insert(key);
                if (!tiles_->find(key)) ask(page.layout, key.index, scale);
            }
    }
    if (!missing.empty()) {
        std::vector<TileCache::Key> keys;
        for (const Place& p : missing) keys.push_back(p.key);
        await(keys, [&](const TileCache::Key& key, const TileCache::Tile& tile) {
            for (const Place& p : missing)
                if (p.key == key) blitAt(cr, p.clip, scale, p.x, p.y, tile);
        });
    }
    // Runs on every path past the opening guard, so the cache always learns the current set.
    tiles_->keepScrollTiles(wanted);
}

void Compositor::drawSticky(cairo_t* cr, const LaidOutPage& page, const ui::Rect& visible, const ui::Rect& shown,
                            double line, bool live, const Ask& ask) {
    if (page.layout == 0 || page.sticky.empty() || visible.isEmpty()) return;
    const double scale = tileScaleOf(cr);
    const int scaleKey = TileCache::scaleKey(scale);
    // The boxes that show, or are a tile from showing, keep their tiles.
    const ui::Rect near{shown.x(), shown.y() - wire::kTileHeight, shown.width(), shown.height() + 2 * wire::kTileHeight};
    std::vector<std::uint32_t> kept;
    std::vector<TileCache::Key> missing;
    std::vector<double> tops;  // where each missing tile goes
    for (std::uint32_t b = 0; b < page.sticky.size(); ++b) {
        const StickyBox& box = page.sticky[b];
        // shift(line) moves a sticky box down with the visible top, so its tiles go at the shifted
        // y, not at its frame's.
        const double y = box.frame.y() + box.shift(line);
        const ui::Rect at{box.frame.x(), y, box.frame.width(), box.frame.height()};
        if (!at.intersects(near) || box.frame.height() <= 0) continue;
        kept.push_back(b);
        // One tile per kTileHeight of the box's height, at most kStickyRows.
        const auto rows = static_cast<std::uint32_t>(
            std::min<double>(wire::kStickyRows, std::ceil(box.frame.height() / wire::kTileHeight)));
        for (std::uint32_t row = 0; row < rows; ++row) {
            const double top = y + row * wire::kTileHeight;
            // A row shows when it overlaps the visible area vertically and the box overlaps it at
            // all.
            const bool shows = top < visible.maxY() && top + wire::kTileHeight > visible.minY() &&
                               at.intersects(visible);
            const TileCache::Key key{page.layout, wire::stickyTile(b, row), scaleKey};
            if (auto tile = tiles_->find(key)) {
                if (shows) blitAt(cr, visible, scale, top, *tile);
                continue;
            }
            if (!live) continue;
            ask(page.layout, key.index, scale);
            // A row that does not show is asked for but never waited for.
            if (!shows) continue;
            if (auto tile = tiles_->find(key)) blitAt(cr, visible, scale, top, *tile);
            else if (tiles_->asked(key) && !waited_.count({page.layout, key.index, scaleKey})) {
                missing.push_back(key);
                tops.push_back(top);
            }
        }
    }
    // Painted in their order: those that came late are drawn in it again.
    if (!missing.empty()) {
        // Late tiles are not blitted where they come, since they would paint over boxes drawn
        // after them; every kept box is drawn again below, in order.
        await(missing, [&](const TileCache::Key&, const TileCache::Tile&) {});
        for (std::uint32_t b : kept) {
            const StickyBox& box = page.sticky[b];
            const double y = box.frame.y() + box.shift(line);
            // The same rows as above: below kStickyRows while the row's top lies within the box's
            // height.
            for (std::uint32_t row = 0; row < wire::kStickyRows && row * wire::kTileHeight < box.frame.height(); ++row)
                if (auto tile = tiles_->find({page.layout, wire::stickyTile(b, row), scaleKey}))
                    blitAt(cr, visible, scale, y + row * wire::kTileHeight, *tile);
        }
    }
    // The cache keeps the tiles of the boxes near the screen, those in kept.
    tiles_->keepSticky(page.layout, kept);
}

void Compositor::drawFixed(cairo_t* cr, const LaidOutPage& page, const ui::Rect& visible, bool live,
                           const Ask& ask, bool under) {
    if (page.layout == 0 || !(under ? page.hasUnderFixed : page.hasFixed) || visible.isEmpty()) return;
    // Fixed boxes under and over the page are numbered from different bases, so their tiles never
    // share keys.
    const std::uint32_t base = under ? wire::kUnderFixedTiles : wire::kFixedTiles;
    const double scale = tileScaleOf(cr);
    const int scaleKey = TileCache::scaleKey(scale);
    // Rows come from `visible` in screen coordinates, since fixed boxes do not move with the page,
    // and stop at kMaxFixedTiles.
    const auto last = static_cast<std::uint32_t>(
        std::clamp(std::ceil(visible.maxY() / wire::kTileHeight) - 1, 0.0, double(wire::kMaxFixedTiles - 1)));
    const auto from = static_cast<std::uint32_t>(std::clamp(std::floor(visible.minY() / wire::kTileHeight), 0.0, double(last)));
    const auto blit = [&](const TileCache::Key& key, const TileCache::Tile& tile) {
        // Subtracting base turns the key's index back into a row for blitTile.
        blitTile(cr, visible, scale, key.index - base, tile);
    };
    std::vector<TileCache::Key> missing;
    for (std::uint32_t i = from; i <= last; ++i) {
        const TileCache::Key key{page.layout, base + i, scaleKey};
        if (auto tile = tileOrAsk(key, scale, live, ask, missing)) blit(key, *tile);
    }
    await(missing, blit);
}

}  // namespace web
