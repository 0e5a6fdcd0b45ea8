#pragma once
// Draws a laid-out page on the main thread from the tiles its page process
// drew: the part of the page that shows, its sticky boxes where the visible
// area moves them, and the boxes fixed to the screen under and over it. A frame waits a little, once, for a tile it lacks; the tiles
// beside what shows are asked for ahead of scrolling.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "ui/Geometry.h"
#include "web/LaidOutPage.h"
#include "web/PageProcess.h"

typedef struct _cairo cairo_t;

namespace web {

class Compositor {
public:
    explicit Compositor(std::shared_ptr<TileCache> tiles) : tiles_(std::move(tiles)) {}

    // Asks the page process for a tile of a layout at a scale.
    using Ask = std::function<void(std::uint64_t layout, std::uint32_t index, double scale)>;
    // Draws the part `visible` of `page` (page coordinates), the tiles of
    // `shown` (all that shows of it) kept; `live`: its page process still
    // runs, so that tiles not at hand may come.
    void draw(cairo_t* cr, const LaidOutPage& page, const ui::Rect& visible, const ui::Rect& shown, bool live,
              const Ask& ask);
    // Draws `page`'s boxes fixed to the screen (`under`: those under the
    // page's text), the part `visible` of the screen (its top left at the
    // context's origin).
    void drawFixed(cairo_t* cr, const LaidOutPage& page, const ui::Rect& visible, bool live, const Ask& ask,
                   bool under = false);
    // Draws `page`'s sticky boxes over the part `visible` of it (as draw),
    // with the visible area's top at `line` on the page: each where it
    // stands, or moved down with that line.
    void drawSticky(cairo_t* cr, const LaidOutPage& page, const ui::Rect& visible, const ui::Rect& shown, double line,
                    bool live, const Ask& ask);
    // Draws the content of `page`'s boxes that scroll sideways over the part
    // `visible` of it (as draw), each scrolled by `offsets` and clipped to
    // its box.
    void drawScrollBoxes(cairo_t* cr, const LaidOutPage& page, const ui::Rect& visible,
                         const std::vector<double>& offsets, bool live, const Ask& ask);
    // A new page, or the view back on screen: a frame waits for its tiles
    // once more.
    void forgetWaits() { waited_.clear(); }

    // Real seconds a frame waits for a tile it lacks (once per tile).
    static constexpr double kTileWait = 0.5;

private:
    std::shared_ptr<TileCache> tiles_;
    // Tiles a frame waited for in vain: later frames show without them.
    std::set<std::tuple<std::uint64_t, std::uint32_t, int>> waited_;
    // The tile `key` if it is here; else, while `live`, it is
    // asked for and returned if it came at once, or put in `missing` when a
    // frame may wait for it (unless it once came too late).
    TileCache::TilePtr tileOrAsk(const TileCache::Key& key, double scale, bool live, const Ask& ask,
                                 std::vector<TileCache::Key>& missing);
    // Waits a little for `missing` and draws those that come.
    void await(const std::vector<TileCache::Key>& missing, const std::function<void(const TileCache::Key&, const TileCache::Tile&)>& blit);
};

}  // namespace web
