#pragma once
// A laid-out web page: an HTML document (already tidied, see Tidy.h) laid
// out by litehtml at a width in points through our document container, and
// drawn with cairo. Made off the main thread; once made, it is used by one
// thread at a time (the main thread draws it and asks it where links are).
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Geometry.h"
#include "ui/Image.h"
#include "web/Picture.h"

typedef struct _cairo cairo_t;

namespace web {

// What a page's layout reads besides its HTML: its linked style sheets and
// its pictures, by absolute address (a picture that failed is null), and
// the bound its decoded pictures share (copies of the resources share it).
struct Resources {
    std::map<std::string, std::string> styleSheets;
    std::map<std::string, std::shared_ptr<const Picture>> images;
    std::shared_ptr<PictureBudget> pictures = std::make_shared<PictureBudget>();
};

// What a screen reader reaches as one element: a heading, a link, or a
// run of other text (a paragraph, a list item, a cell).
struct Group {
    enum class Role : std::uint8_t { Text = 0, Link = 1, Heading = 2 };
    Role role = Role::Text;
    int level = 0;    // a heading's 1...6
    std::string url;  // a link's absolute address ("" when it leads nowhere a page may go)
};

// No sticky box (see StickyBox).
inline constexpr std::uint32_t kNotSticky = 0xFFFFFFFFu;

// In no box that scrolls sideways (see ScrollBox).
inline constexpr std::uint32_t kNoScrollBox = 0xFFFFFFFFu;

struct Word {
    std::string text;
    ui::Rect frame;  // in page coordinates (points); in a fixed box, in the screen's
    std::uint32_t group = 0;  // index into the page's groups
    bool fixed = false;  // in a box fixed to the screen
    std::uint32_t sticky = kNotSticky;  // the sticky box it is in (where it stands unstuck)
    std::uint32_t box = kNoScrollBox;  // the box scrolling it sideways (where it stands unscrolled)
};

struct Link {
    ui::Rect frame;  // as a word's
    std::string url;
    bool fixed = false;
    std::uint32_t sticky = kNotSticky;
    std::uint32_t box = kNoScrollBox;
};

// A box with `overflow-x` (or `overflow`) `auto` or `scroll` whose content
// is wider than it: the content scrolls sideways inside it, clipped to it.
struct ScrollBox {
    ui::Rect frame;  // its padding box, in page coordinates
    double contentWidth = 0;  // from the frame's left to its content's right edge
    // How far its content may move left.
    double range() const { return std::max(0.0, contentWidth - frame.width()); }
};

// A box with `position: sticky` and a top offset: in its place in the flow
// until the visible area's top (plus `top`) passes its own, then moved down
// with it, by `travel` at most (where its containing block ends).
struct StickyBox {
    ui::Rect frame;  // its border box, in page coordinates, where it stands unstuck
    double top = 0;
    double travel = 0;
    // How far it moves down with the visible area's top at `line` on the page.
    double shift(double line) const;
};

// The link under `point` (or nearest within a finger's width), or "".
std::string linkAt(const std::vector<Link>& links, ui::Point point);

class Page {
public:
    // Lays out `html` at `width` points for a viewport `viewportHeight`
    // high. Relative addresses resolve against `baseURL`. Any thread.
    static std::shared_ptr<Page> make(const std::string& html, const std::string& baseURL, double width,
                                      double viewportHeight, std::shared_ptr<const Resources> resources);
    ~Page();

    double width() const { return width_; }
    double height() const { return height_; }
    // As far right as its content reaches (at least its width): a table or
    // a line wider than the screen; not what a box clips, nor boxes fixed
    // to the screen.
    double contentWidth() const { return std::max(width_, right_); }
    const std::string& baseURL() const { return baseURL_; }
    // Draws the part of the page inside `visible` (page coordinates) with
    // the page's top left at the context's origin; boxes fixed to the
    // screen are left out, but for those under the page's text (a negative
    // z-index), drawn under it where they stand with the page at its top.
    void draw(cairo_t* cr, const ui::Rect& visible) const;
    // Whether boxes fixed to the screen (`position: fixed`) show, and
    // draws them, by z-index: `visible` is in the screen's coordinates (its
    // top left at the context's origin), wherever the page is scrolled.
    bool hasFixed() const { return hasFixed_; }
    void drawFixed(cairo_t* cr, const ui::Rect& visible) const;
    // The same for those under the page's text (a negative z-index): the
    // page is drawn over them.
    bool hasUnderFixed() const { return hasUnderFixed_; }
    void drawUnderFixed(cairo_t* cr, const ui::Rect& visible) const;
    // Sticky boxes, in the order they are painted; the page's own drawing
    // leaves them out, and drawSticky draws one alone where it stands
    // unstuck (`visible` in page coordinates).
    const std::vector<StickyBox>& stickyBoxes() const { return sticky_; }
    void drawSticky(cairo_t* cr, std::size_t box, const ui::Rect& visible) const;
    // Boxes that scroll sideways; the page's own drawing leaves their
    // content out, and drawScrollBox draws one's content alone, unscrolled
    // and unclipped (`visible` in page coordinates).
    const std::vector<ScrollBox>& scrollBoxes() const { return scrollBoxes_; }
    void drawScrollBox(cairo_t* cr, std::size_t box, const ui::Rect& visible) const;
    // The absolute http(s) address of the link under `point`, or "".
    std::string linkAt(ui::Point point) const;
    // The top of the element a fragment names (id, or an anchor's name).
    std::optional<double> anchor(const std::string& name) const;
    // The words shown, in document order.
    const std::vector<Word>& words() const { return words_; }
    // Absolute http(s) addresses of the images the page shows.
    const std::vector<std::string>& imageURLs() const { return imageURLs_; }
    const std::vector<Group>& groups() const { return groups_; }
    const std::vector<Link>& links() const { return links_; }
    // Every name a fragment may give (ids, anchors' names) with its top.
    std::vector<std::pair<std::string, double>> anchors() const;

    struct State;  // the engine's document and our container

private:
    Page() = default;
    std::unique_ptr<State> state_;
    double width_ = 0, height_ = 0, right_ = 0;
    bool hasFixed_ = false, hasUnderFixed_ = false;
    std::vector<StickyBox> sticky_;
    std::vector<ScrollBox> scrollBoxes_;
    std::string baseURL_;
    std::vector<Word> words_;
    std::vector<Group> groups_;
    std::vector<Link> links_;
    std::vector<std::string> imageURLs_;
};

// `relative` resolved against `base`; "" unless the result is an http or
// https address.
std::string resolveURL(const std::string& base, const std::string& relative);

}  // namespace web
