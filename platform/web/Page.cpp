#include "web/Page.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <cctype>
#include <set>
#include <string_view>

#include <cairo.h>
#include <litehtml/litehtml.h>
#include <unicode/unistr.h>

#include "web/Css.h"
#include "web/Flow.h"
#include "web/Lines.h"
#include "web/Style.h"
#include "web/Text.h"
#include "web/Calc.h"
#include "web/Vars.h"
#include "web/Wire.h"

namespace web {

namespace {

litehtml::context& engineContext() {
    static litehtml::context* context = [] {
        auto* c = new litehtml::context();
        c->load_master_stylesheet(defaultStyleSheet());
        return c;
    }();
    return *context;
}

ui::Rect rectOf(const litehtml::position& p) { return {double(p.x), double(p.y), double(p.width), double(p.height)}; }

void roundedRect(cairo_t* cr, const litehtml::position& p, const litehtml::border_radiuses& r) {
    const double x = p.x, y = p.y, w = p.width, h = p.height;
    if (r.top_left_x <= 0 && r.top_right_x <= 0 && r.bottom_right_x <= 0 && r.bottom_left_x <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    const double limit = std::min(w, h) / 2;
    const double tl = std::min<double>(r.top_left_x, limit), tr = std::min<double>(r.top_right_x, limit);
    const double br = std::min<double>(r.bottom_right_x, limit), bl = std::min<double>(r.bottom_left_x, limit);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - tr, y + tr, std::max(tr, 0.0), -M_PI / 2, 0);
    cairo_arc(cr, x + w - br, y + h - br, std::max(br, 0.0), 0, M_PI / 2);
    cairo_arc(cr, x + bl, y + h - bl, std::max(bl, 0.0), M_PI / 2, M_PI);
    cairo_arc(cr, x + tl, y + tl, std::max(tl, 0.0), M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void setColor(cairo_t* cr, const litehtml::web_color& c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// Positions and sizes the engine computes from a page's numbers can be
// anything an int holds; cairo's fixed-point coordinates cannot.
bool drawable(const litehtml::position& p) {
    constexpr int kFar = 1 << 22;
    return p.width > 0 && p.height > 0 && std::abs(p.x) < kFar && std::abs(p.y) < kFar && p.width < kFar &&
           p.height < kFar;
}

bool isDataImage(std::string_view src) {
    const auto b = src.find_first_not_of(" \t\r\n\f");
    if (b == std::string_view::npos) return false;
    std::string head(src.substr(b, 11));
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    return head == "data:image/";
}

// The picture in a base64 data: address (the only data: addresses a page
// may use); null when it is not one, or not a picture the photo decoder reads.
std::shared_ptr<const Picture> decodeDataImage(std::string_view src) {
    const auto comma = src.find(',');
    if (comma == std::string_view::npos) return nullptr;
    std::string header(src.substr(0, comma));
    std::transform(header.begin(), header.end(), header.begin(), [](unsigned char c) { return std::tolower(c); });
    if (header.find(";base64") == std::string::npos) return nullptr;
    std::string bytes;
    bytes.reserve((src.size() - comma) * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : src.substr(comma + 1)) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else continue;  // padding, spaces
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return Picture::read(std::move(bytes));
}

struct FontHandle {
    std::shared_ptr<Face> face;
    double spacing = 0;  // letter-spacing, after each letter
    unsigned decoration = 0;
    int ascent = 0, descent = 0;
};

class Container : public litehtml::document_container {
public:
    Container(std::string base, double width, double viewport, std::shared_ptr<const Resources> resources)
        : base_(std::move(base)), width_(width), viewport_(viewport), resources_(std::move(resources)) {}

    std::vector<std::string> imageURLs;
    bool usesVariables = false;  // a sheet it read may use var()
    bool usesMixedCalc = false;  // ... or a calc() of mixed units

    litehtml::uint_ptr create_font(const litehtml::tchar_t* family, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override {
        auto handle = std::make_unique<FontHandle>();
        std::string families;
        handle->spacing = letterSpacingOf(family ? family : "", &families);
        handle->face = Face::get(std::clamp(size, 1, 512), std::clamp(weight, 100, 900), italic == litehtml::fontStyleItalic,
                                 monospaceFamily(families));
        handle->decoration = decoration;
        handle->ascent = static_cast<int>(std::ceil(handle->face->ascent()));
        handle->descent = static_cast<int>(std::ceil(handle->face->descent()));
        if (fm) {
            fm->ascent = handle->ascent;
            fm->descent = handle->descent;
            fm->height = std::max(static_cast<int>(std::ceil(handle->face->height())), fm->ascent + fm->descent);
            fm->x_height = static_cast<int>(std::lround(handle->face->xHeight()));
            fm->draw_spaces = decoration != 0;
        }
        fonts_.push_back(std::move(handle));
        return reinterpret_cast<litehtml::uint_ptr>(fonts_.back().get());
    }
    void delete_font(litehtml::uint_ptr) override {}
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override {
        auto* f = reinterpret_cast<FontHandle*>(font);
        if (!f || !text) return 0;
        return static_cast<int>(std::ceil(f->face->width(text, f->spacing)));
    }
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                   litehtml::web_color color, const litehtml::position& pos) override {
        auto* f = reinterpret_cast<FontHandle*>(font);
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        if (!f || !text || !cr || std::abs(pos.x) > (1 << 22) || std::abs(pos.y) > (1 << 22) ||
            std::abs(pos.height) > (1 << 22) || std::abs(pos.width) > (1 << 22))
            return;
        cairo_save(cr);
        applyClip(cr);
        setColor(cr, color);
        const double baseline = pos.bottom() - f->descent;
        f->face->draw(cr, text, pos.x, baseline, f->spacing);
        if (f->decoration) {
            const double thickness = f->face->lineThickness();
            auto line = [&](double y) {
                cairo_rectangle(cr, pos.x, y, pos.width, thickness);
                cairo_fill(cr);
            };
            if (f->decoration & litehtml::font_decoration_underline) line(baseline + f->face->underlinePosition());
            if (f->decoration & litehtml::font_decoration_linethrough) line(baseline - f->face->xHeight() / 2 - thickness / 2);
            if (f->decoration & litehtml::font_decoration_overline) line(baseline - f->face->ascent());
        }
        cairo_restore(cr);
    }
    int pt_to_px(int pt) const override { return static_cast<int>(std::lround(pt * 4.0 / 3.0)); }
    int get_default_font_size() const override { return 16; }
    const litehtml::tchar_t* get_default_font_name() const override { return "sans-serif"; }
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        if (!cr || !drawable(marker.pos)) return;
        cairo_save(cr);
        applyClip(cr);
        setColor(cr, marker.color);
        const auto& p = marker.pos;
        switch (marker.marker_type) {
        case litehtml::list_style_type_circle:
            cairo_set_line_width(cr, 1);
            cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, std::max(0.5, p.width / 2.0 - 0.5), 0, 2 * M_PI);
            cairo_stroke(cr);
            break;
        case litehtml::list_style_type_square:
            cairo_rectangle(cr, p.x, p.y, p.width, p.height);
            cairo_fill(cr);
            break;
        case litehtml::list_style_type_disc:
            cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0, 0, 2 * M_PI);
            cairo_fill(cr);
            break;
        default: break;  // numbered markers are drawn as text by the engine
        }
        cairo_restore(cr);
    }
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) override {
        if (src && isDataImage(src)) {
            if (!dataImages_.count(src) && dataImages_.size() < kMaxImages) dataImages_[src] = decodeDataImage(src);
            return;
        }
        const std::string url = resolve(src, baseurl);
        if (url.empty() || !seenImages_.insert(url).second) return;
        // One at hand (a picture shown as the page) is not asked for again.
        if (find(src, baseurl)) return;
        if (imageURLs.size() < kMaxImages) imageURLs.push_back(url);
    }
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override {
        sz.width = sz.height = 0;
        if (auto picture = find(src, baseurl)) {
            sz.width = std::min(picture->width(), 100000);
            sz.height = std::min(picture->height(), 100000);
        }
    }
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        if (!cr || !drawable(bg.clip_box)) return;
        cairo_save(cr);
        applyClip(cr);
        roundedRect(cr, bg.border_box.width > 0 ? bg.border_box : bg.clip_box, bg.border_radius);
        cairo_clip(cr);
        cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
        cairo_clip(cr);
        if (bg.color.alpha > 0) {
            setColor(cr, bg.color);
            cairo_paint(cr);
        }
        if (!bg.image.empty() && bg.image_size.width > 0 && bg.image_size.height > 0 &&
            bg.image_size.width < (1 << 20) && bg.image_size.height < (1 << 20))
            paintImage(cr, bg);
        cairo_restore(cr);
    }
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& pos, bool) override {
        auto* cr = reinterpret_cast<cairo_t*>(hdc);
        if (!cr || !drawable(pos)) return;
        cairo_save(cr);
        applyClip(cr);
        auto shows = [](const litehtml::border& side) {
            return side.width > 0 && side.width < (1 << 16) && side.style != litehtml::border_style_none &&
                   side.style != litehtml::border_style_hidden && side.color.alpha > 0;
        };
        auto fill = [&](const litehtml::border& side, double x, double y, double w, double h) {
            if (!shows(side)) return;
            setColor(cr, side.color);
            cairo_rectangle(cr, x, y, w, h);
            cairo_fill(cr);
        };
        auto sameColor = [](const litehtml::web_color& x, const litehtml::web_color& y) {
            return x.red == y.red && x.green == y.green && x.blue == y.blue && x.alpha == y.alpha;
        };
        const bool same = b.left.width == b.top.width && b.right.width == b.top.width && b.bottom.width == b.top.width &&
                          sameColor(b.left.color, b.top.color) && sameColor(b.right.color, b.top.color) &&
                          sameColor(b.bottom.color, b.top.color);
        const bool rounded = b.radius.top_left_x > 0 || b.radius.top_right_x > 0 || b.radius.bottom_left_x > 0 ||
                             b.radius.bottom_right_x > 0;
        if (same && rounded && shows(b.top)) {
            // One stroke along the rounded outline, inside the box.
            const double w = b.top.width;
            setColor(cr, b.top.color);
            cairo_set_line_width(cr, w);
            litehtml::position inner(pos.x, pos.y, pos.width, pos.height);
            cairo_save(cr);
            cairo_translate(cr, w / 2, w / 2);
            inner.width = std::max(0, static_cast<int>(pos.width - w));
            inner.height = std::max(0, static_cast<int>(pos.height - w));
            roundedRect(cr, inner, b.radius);
            cairo_restore(cr);
            cairo_stroke(cr);
        } else {
            fill(b.top, pos.x, pos.y, pos.width, b.top.width);
            fill(b.bottom, pos.x, pos.bottom() - b.bottom.width, pos.width, b.bottom.width);
            fill(b.left, pos.x, pos.y, b.left.width, pos.height);
            fill(b.right, pos.right() - b.right.width, pos.y, b.right.width, pos.height);
        }
        cairo_restore(cr);
    }
    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
        if (tt == litehtml::text_transform_none || text.empty()) return;
        icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
        if (tt == litehtml::text_transform_uppercase) s.toUpper();
        else if (tt == litehtml::text_transform_lowercase) s.toLower();
        else if (tt == litehtml::text_transform_capitalize) s.replace(0, s.moveIndex32(0, 1), s.tempSubString(0, s.moveIndex32(0, 1)).toUpper());
        text.clear();
        s.toUTF8String(text);
    }
    // Linked sheets and @import rules both come here; the engine parses
    // what it gets at once, @imports in it included. Each sheet is read
    // once, to a small depth, and no more sheets than a page may link: a
    // sheet that imports itself or its importer ends there.
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override {
        const std::string absolute = resolve(url.c_str(), baseurl.c_str());
        text.clear();
        if (absolute.empty() || !resources_) return;
        auto it = resources_->styleSheets.find(absolute);
        if (it == resources_->styleSheets.end() || sheetDepth_.count(absolute) ||
            sheetDepth_.size() >= kMaxSheets)
            return;
        // A sheet the engine was given is the base of its own imports.
        const auto importer = sheetDepth_.find(baseurl);
        const std::size_t depth = importer == sheetDepth_.end() ? 1 : importer->second + 1;
        sheetDepth_[absolute] = depth;
        CssLimits limits;
        limits.imports = depth < kMaxImportDepth;
        text = tidyStyleSheet(it->second, limits).text;
        usesVariables = usesVariables || web::usesVariables(text);
        usesMixedCalc = usesMixedCalc || web::usesMixedCalc(text);
        baseurl = absolute;
    }
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override {
        // A box that scrolls sideways, drawn alone, is clipped where it is
        // shown (scrolled), not where the engine placed it.
        if (unclipped_ && pos.x >= unclipped_->x && pos.y >= unclipped_->y &&
            pos.x + pos.width <= unclipped_->x + unclipped_->width &&
            pos.y + pos.height <= unclipped_->y + unclipped_->height && pos.x <= unclippedContent_.x &&
            pos.y <= unclippedContent_.y && pos.x + pos.width >= unclippedContent_.x + unclippedContent_.width &&
            pos.y + pos.height >= unclippedContent_.y + unclippedContent_.height) {
            // Its content, as wide as it is (within what cairo's fixed point holds).
            clips_.emplace_back(pos.x - (1 << 16), pos.y, 1 << 20, pos.height);
            return;
        }
        clips_.push_back(pos);
    }
    // The border box of the box drawScrollBox draws (none while none is
    // drawn), and its content box: its own clip lies between them.
    std::optional<litehtml::position> unclipped_;
    litehtml::position unclippedContent_;
    void del_clip() override {
        if (!clips_.empty()) clips_.pop_back();
    }
    void get_client_rect(litehtml::position& client) const override {
        client = litehtml::position(0, 0, static_cast<int>(width_), static_cast<int>(viewport_));
    }
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override {
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = static_cast<int>(width_);
        media.height = media.device_height = static_cast<int>(viewport_);
        media.color = 8;
        media.color_index = 0;
        media.monochrome = 0;
        media.resolution = 96;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "en";
        culture = "";
    }

    std::string resolve(const char* src, const char* baseurl) const {
        if (!src) return {};
        const std::string base = baseurl && *baseurl ? resolveURL(base_, baseurl) : base_;
        return resolveURL(base.empty() ? base_ : base, src);
    }

private:
    static constexpr std::size_t kMaxImages = 64;
    static constexpr std::size_t kMaxImportDepth = 4;
    static constexpr std::size_t kMaxSheets = 16;  // as many as the loader fetches

    // The picture and the name it is decoded under.
    std::pair<std::shared_ptr<const Picture>, std::string> findNamed(const char* src, const char* baseurl) const {
        if (src && isDataImage(src)) {
            auto it = dataImages_.find(src);
            if (it == dataImages_.end() || !it->second) return {};
            // A data address is its own name; a short stand-in keeps the key small.
            return {it->second, "data:" + std::to_string(std::hash<std::string_view>{}(src))};
        }
        if (!resources_) return {};
        std::string url = resolve(src, baseurl);
        auto it = resources_->images.find(url);
        if (it == resources_->images.end()) return {};
        return {it->second, std::move(url)};
    }
    std::shared_ptr<const Picture> find(const char* src, const char* baseurl) const {
        return findNamed(src, baseurl).first;
    }

    void applyClip(cairo_t* cr) const {
        for (const auto& c : clips_) {
            cairo_rectangle(cr, c.x, c.y, std::max(0, c.width), std::max(0, c.height));
            cairo_clip(cr);
        }
    }

    void paintImage(cairo_t* cr, const litehtml::background_paint& bg) const {
        const auto [picture, name] = findNamed(bg.image.c_str(), bg.baseurl.c_str());
        if (!picture) return;
        // Decoded at the size it is shown at this drawing's scale, never larger
        // than it is; past the page's bound it shows as its box.
        double sx = 1, sy = 0;
        cairo_user_to_device_distance(cr, &sx, &sy);
        const double scale = std::clamp(std::hypot(sx, sy), 0.01, 16.0);
        const int w = static_cast<int>(std::ceil(std::min<double>(bg.image_size.width * scale, picture->width())));
        const int h = static_cast<int>(std::ceil(std::min<double>(bg.image_size.height * scale, picture->height())));
        auto bitmap = resources_ && resources_->pictures ? resources_->pictures->get(name, *picture, w, h) : nullptr;
        if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) {
            cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, 0.35);
            cairo_set_line_width(cr, 1);
            cairo_rectangle(cr, bg.position_x + 0.5, bg.position_y + 0.5, std::max(0, bg.image_size.width - 1),
                            std::max(0, bg.image_size.height - 1));
            cairo_stroke(cr);
            return;
        }
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(bitmap->pixels.data())), CAIRO_FORMAT_ARGB32,
            bitmap->width, bitmap->height, bitmap->width * 4);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
        cairo_matrix_t m;
        const double x = bg.position_x, y = bg.position_y;
        cairo_matrix_init_scale(&m, bitmap->width / double(bg.image_size.width), bitmap->height / double(bg.image_size.height));
        cairo_matrix_translate(&m, -x, -y);
        cairo_pattern_set_matrix(pattern, &m);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
        const auto& clip = bg.clip_box;
        switch (bg.repeat) {
        case litehtml::background_repeat_no_repeat:
            cairo_rectangle(cr, x, y, bg.image_size.width, bg.image_size.height);
            break;
        case litehtml::background_repeat_repeat_x:
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            cairo_rectangle(cr, clip.x, y, clip.width, bg.image_size.height);
            break;
        case litehtml::background_repeat_repeat_y:
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            cairo_rectangle(cr, x, clip.y, bg.image_size.width, clip.height);
            break;
        case litehtml::background_repeat_repeat:
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
            break;
        }
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
        cairo_surface_destroy(surface);
    }

    std::string base_;
    double width_, viewport_;
    std::shared_ptr<const Resources> resources_;
    std::vector<std::unique_ptr<FontHandle>> fonts_;
    std::vector<litehtml::position> clips_;
    std::set<std::string> seenImages_;
    std::map<std::string, std::shared_ptr<const Picture>> dataImages_;
    std::map<std::string, std::size_t> sheetDepth_;  // sheets given to the engine, by address
};

// A sticky box's top offset; none for one not sticky, or sticky to
// another edge (that one stays in its place).
std::optional<double> stickyTop(litehtml::element& e) {
    const char* mark = e.get_style_property(kStickyMark, false);
    litehtml::css_offsets offsets;
    if (!mark || std::string_view(mark) != "1" ||
        e.get_element_position(&offsets) != litehtml::element_position_relative || offsets.top.is_predefined())
        return std::nullopt;
    const auto parent = e.parent();
    return std::clamp(offsets.top.calc_percent(parent ? parent->get_position().height : 0), -100000, 100000);
}

bool hidden(const litehtml::element& e) {
    return e.get_display() == litehtml::display_none || e.get_visibility() != litehtml::visibility_visible;
}

}  // namespace

struct Page::State {
    std::unique_ptr<Container> container;
    litehtml::document::ptr document;
    mutable std::mutex drawing;
    // The tree in document order, each element with the box around it and
    // all it holds, and where its subtree ends: a tile draws only what
    // reaches it (the engine itself visits every element per draw).
    struct Node {
        litehtml::element* element;
        long long x0, y0, x1, y1;  // an engine's int sums can overflow
        std::size_t end;
        // Drawn whole whenever its parent is: a fixed box (drawn where the
        // viewport is, not where its box says), or one inside a line (its
        // line's boxes are measured from all it holds).
        bool whole;
        bool fixed;  // fixed to the screen: drawn over (or under) the page, not in it
        bool sticky;  // drawn alone, where the visible area moves it
        bool scroller = false;  // its content drawn alone, scrolled sideways inside it
    };
    std::vector<Node> nodes;
    // Fixed boxes not inside another, in the order they are painted: those
    // over the page's text, and those under it.
    std::vector<litehtml::element*> fixed, underFixed;
    // Sticky boxes not inside another nor in a fixed box, as the page's are.
    std::vector<litehtml::element*> sticky;
    std::vector<StickyBox> stickyBoxes;
    // Pieces of words cut where lines may break (read back as one word).
    JoinedPieces joined;
    // Items of right-to-left lists, their markers drawn on their right.
    std::vector<litehtml::element*> rightMarkers;
    // Boxes that scroll sideways, in document order, none inside another.
    std::vector<litehtml::element*> scrollers;
    std::vector<ScrollBox> scrollBoxes;
    void index();
    // The right edge of the widest content a reader can scroll to.
    double contentRight() const;
    // The same of the nodes from `from` to `to`: what a box clips and what
    // scrolls inside a box counts as that box.
    long long rightOf(std::size_t from, std::size_t to) const;
    void findScrollBoxes();

    ~State() {
        // The engine's tree is freed element by element through shared
        // pointers; the document goes before the container it calls.
        document.reset();
    }
};

void Page::State::index() {
    nodes.clear();
    fixed.clear();
    underFixed.clear();
    sticky.clear();
    stickyBoxes.clear();
    auto root = document->root();
    if (!root) return;
    // Pre-order without recursion; boxes grow into their parents' as each
    // subtree closes.
    struct Open {
        litehtml::element* element;
        std::size_t next;  // child
        std::size_t node;
    };
    std::vector<Open> open;
    const auto enter = [&](litehtml::element* e) {
        const litehtml::position p = e->get_placement();
        const litehtml::style_display display = e->get_display();
        const bool block = display == litehtml::display_block || display == litehtml::display_list_item ||
                           display == litehtml::display_table;
        const bool isFixed = e->get_element_position() == litehtml::element_position_fixed;
        const bool inside = std::any_of(open.begin(), open.end(),
                                        [&](const Open& o) { return nodes[o.node].fixed || nodes[o.node].sticky; });
        // Block boxes only: a table's cells and rows are drawn from the
        // table's origin, and stay in their place.
        const bool isSticky =
            block && !inside && !isFixed && stickyTop(*e) && !hidden(*e) && sticky.size() < wire::kMaxStickyBoxes;
        nodes.push_back({e, p.x, p.y, static_cast<long long>(p.x) + p.width, static_cast<long long>(p.y) + p.height, 0,
                         !block || isFixed || isSticky, isFixed, isSticky});
        if (isFixed && !hidden(*e) && !inside) (e->get_zindex() < 0 ? underFixed : fixed).push_back(e);
        if (isSticky) sticky.push_back(e);
        open.push_back({e, 0, nodes.size() - 1});
    };
    enter(root.get());
    while (!open.empty()) {
        Open& top = open.back();
        if (top.next < top.element->get_children_count()) {
            enter(top.element->get_child(static_cast<int>(top.next++)).get());
            continue;
        }
        const Node done = nodes[top.node];
        nodes[top.node].end = nodes.size();
        open.pop_back();
        if (open.empty()) break;
        Node& parent = nodes[open.back().node];
        parent.x0 = std::min(parent.x0, done.x0);
        parent.y0 = std::min(parent.y0, done.y0);
        parent.x1 = std::max(parent.x1, done.x1);
        parent.y1 = std::max(parent.y1, done.y1);
    }
    // Painted as a browser stacks them: by z-index, then in document order.
    const auto byZ = [](litehtml::element* a, litehtml::element* b) { return a->get_zindex() < b->get_zindex(); };
    std::stable_sort(fixed.begin(), fixed.end(), byZ);
    std::stable_sort(underFixed.begin(), underFixed.end(), byZ);
    std::stable_sort(sticky.begin(), sticky.end(), byZ);
    // Each sticky box's border box, and how far it may move down: its
    // margin box stays within its containing block's content box.
    for (litehtml::element* e : sticky) {
        const litehtml::position p = e->get_placement();
        const double y = static_cast<double>(p.y) - e->padding_top() - e->border_top();
        const double bottom = static_cast<double>(p.y) + p.height + e->padding_bottom() + e->border_bottom();
        const double x = static_cast<double>(p.x) - e->padding_left() - e->border_left();
        const double right = static_cast<double>(p.x) + p.width + e->padding_right() + e->border_right();
        double travel = 0;
        if (const auto parent = e->parent()) {
            const litehtml::position c = parent->get_placement();
            travel = std::max(0.0, static_cast<double>(c.y) + c.height - (bottom + e->margin_bottom()));
        }
        StickyBox box;
        box.frame = {x, y, std::max(0.0, right - x), std::max(0.0, bottom - y)};
        box.top = *stickyTop(*e);
        box.travel = std::clamp(travel, 0.0, 1e7);
        stickyBoxes.push_back(box);
    }
}

long long Page::State::rightOf(std::size_t from, std::size_t to) const {
    long long right = 0;
    for (std::size_t i = from; i < to && i < nodes.size();) {
        const Node& n = nodes[i];
        const litehtml::element& e = *n.element;
        if (n.fixed || hidden(e)) {
            i = std::max(n.end, i + 1);
            continue;
        }
        const litehtml::position p = e.get_placement();
        right = std::max(right, static_cast<long long>(p.x) + p.width + e.padding_right() + e.border_right());
        // What a box clips, or scrolls inside it, is not the page's to show.
        i = e.get_overflow() == litehtml::overflow_visible && !n.scroller ? i + 1 : std::max(n.end, i + 1);
    }
    return right;
}

double Page::State::contentRight() const {
    return static_cast<double>(std::clamp<long long>(rightOf(1, nodes.size()), 0, 10'000'000));
}

namespace {

// `overflow-x` (or `overflow`) lets the box's content scroll.
bool scrollsSideways(const litehtml::element& e) {
    if (const litehtml::tchar_t* x = e.get_style_property(_t("overflow-x"), false)) {
        std::string value = x;
        for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (value.find("auto") != std::string::npos || value.find("scroll") != std::string::npos) return true;
        if (!value.empty()) return false;
    }
    return e.get_overflow() == litehtml::overflow_auto || e.get_overflow() == litehtml::overflow_scroll;
}

}  // namespace

void Page::State::findScrollBoxes() {
    scrollers.clear();
    scrollBoxes.clear();
    for (std::size_t i = 1; i < nodes.size();) {
        Node& n = nodes[i];
        litehtml::element& e = *n.element;
        const litehtml::style_display display = e.get_display();
        const bool block = display == litehtml::display_block || display == litehtml::display_list_item ||
                           display == litehtml::display_inline_block || display == litehtml::display_table_cell;
        if (n.fixed || n.sticky || hidden(e)) {
            i = std::max(n.end, i + 1);
            continue;
        }
        if (!block || !scrollsSideways(e) || scrollers.size() >= wire::kMaxScrollBoxes) {
            ++i;
            continue;
        }
        const litehtml::position p = e.get_placement();
        const double x = static_cast<double>(p.x) - e.padding_left(), y = static_cast<double>(p.y) - e.padding_top();
        const double width = static_cast<double>(p.width) + e.padding_left() + e.padding_right();
        const double height = static_cast<double>(p.height) + e.padding_top() + e.padding_bottom();
        const double right = static_cast<double>(rightOf(i + 1, n.end)) + e.padding_right();
        if (right <= x + width + 1 || width <= 0 || height <= 0) {
            ++i;
            continue;
        }
        n.scroller = true;
        scrollers.push_back(&e);
        ScrollBox box;
        box.frame = {x, y, width, height};
        box.contentWidth = std::min(right - x, width * wire::kScrollColumns);
        scrollBoxes.push_back(box);
        i = std::max(n.end, i + 1);
    }
}

Page::~Page() = default;

std::shared_ptr<Page> Page::make(const std::string& html, const std::string& baseURL, double width,
                                 double viewportHeight, std::shared_ptr<const Resources> resources) {
    auto page = std::shared_ptr<Page>(new Page());
    page->baseURL_ = baseURL;
    page->width_ = std::max(1.0, std::floor(width));
    page->state_ = std::make_unique<State>();
    auto& state = *page->state_;
    state.container = std::make_unique<Container>(baseURL, page->width_, std::max(1.0, viewportHeight), resources);
    state.document = litehtml::document::createFromUTF8(html.c_str(), state.container.get(), &engineContext());
    if (!state.document) return page;
    if (state.container->usesVariables || usesVariables(html)) resolveVariables(state.document);
    carryLetterSpacing(state.document);
    state.rightMarkers = moveMarkersRight(state.document);
    amendStyles(state.document);
    splitAtBreaks(state.document, state.joined);
    splitAtDirectionChanges(state.document, state.joined);
    const auto measure = [&](const std::string& text, std::uintptr_t font) {
        return state.container->text_width(text.c_str(), font);
    };
    state.document->render(static_cast<int>(page->width_));
    // Lengths of mixed units, from the boxes they are in.
    if (state.container->usesMixedCalc || usesMixedCalc(html))
        resolveMixedCalc(state.document, page->width_, std::max(1.0, viewportHeight),
                         [&] { state.document->render(static_cast<int>(page->width_)); });
    // Words wider than their lines that may break anywhere are cut to fit,
    // and the page laid out again with them.
    if (splitOverflowing(state.document, measure, state.joined)) state.document->render(static_cast<int>(page->width_));
    page->height_ = std::clamp(static_cast<double>(state.document->height()), 0.0, 1e7);
    arrangeLines(state.document);
    amendLayout(state.document, measure);
    page->imageURLs_ = state.container->imageURLs;
    state.index();
    state.findScrollBoxes();
    page->scrollBoxes_ = state.scrollBoxes;
    std::map<const litehtml::element*, std::uint32_t> scrollerIndex;
    for (std::size_t i = 0; i < state.scrollers.size(); ++i) scrollerIndex[state.scrollers[i]] = static_cast<std::uint32_t>(i);
    page->right_ = std::min(state.contentRight(), page->width_ * wire::kMaxColumns);
    // Rounding of boxes that fit is no reason to scroll sideways.
    if (page->right_ < page->width_ + 1) page->right_ = page->width_;
    page->hasFixed_ = !state.fixed.empty();
    page->hasUnderFixed_ = !state.underFixed.empty();
    page->sticky_ = state.stickyBoxes;
    std::map<const litehtml::element*, std::uint32_t> stickyIndex;
    for (std::size_t i = 0; i < state.sticky.size(); ++i) stickyIndex[state.sticky[i]] = static_cast<std::uint32_t>(i);

    // Words, links and what a screen reader reaches, walked without
    // recursion (trees are bounded in depth, but not the number of children).
    struct Item {
        litehtml::element::ptr element;
        std::uint32_t group = 0;
        bool fixed = false;  // in a box fixed to the screen
        std::uint32_t sticky = kNotSticky;
        // From where the engine places it to where it draws it: a fixed
        // box is drawn against the screen, not inside its parents.
        long long dx = 0, dy = 0;
        std::uint32_t box = kNoScrollBox;
    };
    page->groups_.push_back(Group{});
    std::vector<Item> stack;
    const litehtml::element* lastWord = nullptr;  // the leaf the last word came from
    const litehtml::element* lastLeaf = nullptr;
    if (auto root = state.document->root()) stack.push_back({root, 0});
    while (!stack.empty()) {
        Item item = std::move(stack.back());
        stack.pop_back();
        litehtml::element& e = *item.element;
        if (hidden(e) || e.skip()) continue;
        if (item.sticky == kNotSticky && !item.fixed && !stickyIndex.empty())
            if (auto it = stickyIndex.find(&e); it != stickyIndex.end()) item.sticky = it->second;
        if (item.box == kNoScrollBox && !scrollerIndex.empty())
            if (auto it = scrollerIndex.find(&e); it != scrollerIndex.end()) item.box = it->second;
        if (e.get_element_position() == litehtml::element_position_fixed) {
            const litehtml::position own = e.get_position(), placed = e.get_placement();
            item.fixed = true;
            item.sticky = kNotSticky;
            item.dx = static_cast<long long>(own.x) - placed.x;
            item.dy = static_cast<long long>(own.y) - placed.y;
        }
        const Group::Role inside = page->groups_[item.group].role;
        const char* tag = e.get_tagName();
        const std::string_view name = tag ? tag : "";
        if (name == "a" && inside != Group::Role::Link) {
            if (const char* href = e.get_attr("href")) {
                std::string url = href;
                if (!url.empty() && url[0] == '#') url = baseURL.substr(0, baseURL.find('#')) + url;
                else url = state.container->resolve(href, nullptr);
                page->groups_.push_back(Group{Group::Role::Link, 0, std::move(url)});
                item.group = static_cast<std::uint32_t>(page->groups_.size() - 1);
            }
        } else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6' &&
                   inside == Group::Role::Text) {
            page->groups_.push_back(Group{Group::Role::Heading, name[1] - '0', {}});
            item.group = static_cast<std::uint32_t>(page->groups_.size() - 1);
        } else if (inside == Group::Role::Text) {
            switch (e.get_display()) {
            case litehtml::display_block:
            case litehtml::display_list_item:
            case litehtml::display_table_cell:
            case litehtml::display_table_caption:
                page->groups_.push_back(Group{});
                item.group = static_cast<std::uint32_t>(page->groups_.size() - 1);
                break;
            default: break;
            }
        }
        const std::size_t children = e.get_children_count();
        if (children == 0) {
            const litehtml::position p = e.get_placement();
            const ui::Rect frame = rectOf(p).offsetBy(static_cast<double>(item.dx), static_cast<double>(item.dy));
            const Group& group = page->groups_[item.group];
            if (group.role == Group::Role::Link && !group.url.empty() && p.width > 0 && p.height > 0)
                page->links_.push_back({frame, group.url, item.fixed, item.sticky, item.box});
            if (!e.is_white_space()) {
                litehtml::tstring text;
                e.get_text(text);
                if (startsWithDirectionMark(text)) text.erase(0, 3);
                const bool blank = std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
                // A piece of the word before, on the same line, is read with it.
                Word* before = page->words_.empty() ? nullptr : &page->words_.back();
                if (!blank && p.width > 0 && before && lastWord && lastWord == lastLeaf && state.joined.count(&e) &&
                    std::abs(before->frame.y() - frame.y()) < 1 && std::abs(before->frame.height() - frame.height()) < 1 &&
                    before->group == item.group &&
                    (std::abs(before->frame.maxX() - frame.x()) < 1 || std::abs(frame.maxX() - before->frame.x()) < 1)) {
                    before->text += text;
                    const double x0 = std::min(before->frame.x(), frame.x());
                    const double x1 = std::max(before->frame.maxX(), frame.maxX());
                    before->frame = {x0, before->frame.y(), x1 - x0, before->frame.height()};
                    lastWord = &e;
                } else if (!blank && p.width > 0 && text.find_first_of(" \t") != std::string::npos) {
                    // A preformatted line, laid out whole: its words where
                    // they are drawn.
                    for (std::size_t at = 0; at < text.size();) {
                        const std::size_t start = text.find_first_not_of(" \t\r\n", at);
                        if (start == std::string::npos) break;
                        const std::size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
                        const double x = state.container->text_width(text.substr(0, start).c_str(), e.get_font());
                        const std::string token = text.substr(start, end - start);
                        const double w = state.container->text_width(token.c_str(), e.get_font());
                        page->words_.push_back({token, {frame.x() + x, frame.y(), w, frame.height()}, item.group,
                                                item.fixed, item.sticky, item.box});
                        at = end;
                    }
                    lastWord = nullptr;
                } else if (!blank && p.width > 0) {
                    page->words_.push_back({std::move(text), frame, item.group, item.fixed, item.sticky, item.box});
                    lastWord = &e;
                }
            }
            lastLeaf = &e;
            continue;
        }
        for (std::size_t i = children; i-- > 0;)
            stack.push_back({e.get_child(static_cast<int>(i)), item.group, item.fixed, item.sticky, item.dx, item.dy, item.box});
    }
    return page;
}

void Page::draw(cairo_t* cr, const ui::Rect& visible) const {
    if (!state_ || !state_->document) return;
    std::lock_guard guard(state_->drawing);
    litehtml::position clip(static_cast<int>(std::floor(visible.x())), static_cast<int>(std::floor(visible.y())),
                            static_cast<int>(std::ceil(visible.width())) + 1, static_cast<int>(std::ceil(visible.height())) + 1);
    // What lies wholly outside the clip (with room for glyphs and borders
    // drawn past their boxes) is left out of this draw.
    constexpr long long kRoom = 32;
    const long long top = clip.y, bottom = top + clip.height, leftEdge = clip.x, rightEdge = leftEdge + clip.width;
    std::vector<litehtml::element*> left;
    const auto& nodes = state_->nodes;
    for (std::size_t i = 1; i < nodes.size();) {
        const State::Node& n = nodes[i];
        if (n.fixed || n.sticky) {
            // Drawn over the page where the screen is (drawFixed), or where
            // the visible area moves it (drawSticky).
            if (!n.element->skip()) {
                n.element->skip(true);
                left.push_back(n.element);
            }
            i = n.end;
            continue;
        }
        if (n.whole) {
            i = n.end;
            continue;
        }
        if (n.scroller) {
            // Its background and border here; its content where it is
            // scrolled to (drawScrollBox).
            for (std::size_t c = i + 1; c < n.end; c = std::max(nodes[c].end, c + 1))
                if (!nodes[c].element->skip()) {
                    nodes[c].element->skip(true);
                    left.push_back(nodes[c].element);
                }
            i = n.end;
            continue;
        }
        if (n.y1 + kRoom > top && n.y0 - kRoom < bottom && n.x1 + kRoom > leftEdge && n.x0 - kRoom < rightEdge) {
            ++i;
            continue;
        }
        if (!n.element->skip()) {
            n.element->skip(true);
            left.push_back(n.element);
        }
        i = n.end;
    }
    cairo_save(cr);
    if (hasUnderFixed_) {
        // The canvas's background goes under the boxes under the text
        // (drawUnderFixed), not over them.
        if (auto root = state_->document->root())
            root->draw_stacking_context(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &clip, true);
    } else {
        state_->document->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &clip);
    }
    if (!state_->rightMarkers.empty())
        drawRightMarkers(state_->rightMarkers, reinterpret_cast<litehtml::uint_ptr>(cr), visible.y(), visible.maxY());
    cairo_restore(cr);
    for (litehtml::element* e : left) e->skip(false);
}

void Page::drawSticky(cairo_t* cr, std::size_t box, const ui::Rect& visible) const {
    if (!state_ || !state_->document || box >= state_->sticky.size()) return;
    std::lock_guard guard(state_->drawing);
    const litehtml::position clip(static_cast<int>(std::floor(visible.x())), static_cast<int>(std::floor(visible.y())),
                                  static_cast<int>(std::ceil(visible.width())) + 1,
                                  static_cast<int>(std::ceil(visible.height())) + 1);
    litehtml::element* e = state_->sticky[box];
    // Drawn as its parent draws it: from the parent's content box.
    const auto parent = e->parent();
    const litehtml::position origin = parent ? parent->get_placement() : litehtml::position();
    const auto hdc = reinterpret_cast<litehtml::uint_ptr>(cr);
    cairo_save(cr);
    e->draw(hdc, origin.x, origin.y, &clip);
    e->draw_stacking_context(hdc, origin.x, origin.y, &clip, true);
    cairo_restore(cr);
}

void Page::drawScrollBox(cairo_t* cr, std::size_t box, const ui::Rect& visible) const {
    if (!state_ || !state_->document || box >= state_->scrollers.size()) return;
    std::lock_guard guard(state_->drawing);
    const litehtml::position clip(static_cast<int>(std::floor(visible.x())), static_cast<int>(std::floor(visible.y())),
                                  static_cast<int>(std::ceil(visible.width())) + 1,
                                  static_cast<int>(std::ceil(visible.height())) + 1);
    litehtml::element* e = state_->scrollers[box];
    // Its content as the box draws it, from its parent's content box.
    const auto parent = e->parent();
    const litehtml::position origin = parent ? parent->get_placement() : litehtml::position();
    const litehtml::position content = e->get_placement();
    state_->container->unclippedContent_ = content;
    state_->container->unclipped_ = litehtml::position(
        content.x - e->padding_left() - e->border_left(), content.y - e->padding_top() - e->border_top(),
        content.width + e->padding_left() + e->padding_right() + e->border_left() + e->border_right(),
        content.height + e->padding_top() + e->padding_bottom() + e->border_top() + e->border_bottom());
    cairo_save(cr);
    e->draw_stacking_context(reinterpret_cast<litehtml::uint_ptr>(cr), origin.x, origin.y, &clip, true);
    cairo_restore(cr);
    state_->container->unclipped_.reset();
}

namespace {

// Boxes fixed to the screen are placed against its rectangle (the
// container's client rectangle, at the origin), as the engine draws them.
void drawScreenBoxes(cairo_t* cr, const ui::Rect& visible, const std::vector<litehtml::element*>& boxes) {
    const litehtml::position clip(static_cast<int>(std::floor(visible.x())), static_cast<int>(std::floor(visible.y())),
                                  static_cast<int>(std::ceil(visible.width())) + 1,
                                  static_cast<int>(std::ceil(visible.height())) + 1);
    const auto hdc = reinterpret_cast<litehtml::uint_ptr>(cr);
    for (litehtml::element* e : boxes) {
        e->draw(hdc, 0, 0, &clip);
        e->draw_stacking_context(hdc, 0, 0, &clip, true);
    }
}

}  // namespace

void Page::drawUnderFixed(cairo_t* cr, const ui::Rect& visible) const {
    if (!state_ || !state_->document || state_->underFixed.empty()) return;
    std::lock_guard guard(state_->drawing);
    cairo_save(cr);
    // The canvas's colour first, as a browser paints it under them.
    if (auto root = state_->document->root())
        if (const litehtml::background* bg = root->get_background(); bg && bg->m_color.alpha > 0) {
            setColor(cr, bg->m_color);
            cairo_rectangle(cr, visible.x(), visible.y(), visible.width(), visible.height());
            cairo_fill(cr);
        }
    drawScreenBoxes(cr, visible, state_->underFixed);
    cairo_restore(cr);
}

void Page::drawFixed(cairo_t* cr, const ui::Rect& visible) const {
    if (!state_ || !state_->document || state_->fixed.empty()) return;
    std::lock_guard guard(state_->drawing);
    cairo_save(cr);
    drawScreenBoxes(cr, visible, state_->fixed);
    cairo_restore(cr);
}

std::string linkAt(const std::vector<Link>& links, ui::Point p) {
    // A finger is wider than a word: the nearest link within a few points.
    constexpr double kSlop = 6;
    const Link* best = nullptr;
    double bestDistance = kSlop;
    for (const Link& link : links) {
        const double dx = std::max({link.frame.minX() - p.x, 0.0, p.x - link.frame.maxX()});
        const double dy = std::max({link.frame.minY() - p.y, 0.0, p.y - link.frame.maxY()});
        const double d = std::hypot(dx, dy);
        if (d == 0) return link.url;
        if (d < bestDistance) {
            best = &link;
            bestDistance = d;
        }
    }
    return best ? best->url : std::string();
}

std::string Page::linkAt(ui::Point p) const { return web::linkAt(links_, p); }

std::vector<std::pair<std::string, double>> Page::anchors() const {
    std::vector<std::pair<std::string, double>> out;
    if (!state_) return out;
    const auto& nodes = state_->nodes;
    // Where a target shows: its own box, or, for an inline one (an empty
    // `<a name>` above a heading has no box of its own), the first thing
    // drawn from it on, inside it or after it, as a browser scrolls to it.
    const auto topOf = [&](std::size_t i) {
        constexpr std::size_t kLook = 4096;
        for (std::size_t j = i; j < nodes.size() && j < i + kLook;) {
            const State::Node& n = nodes[j];
            if (n.fixed || hidden(*n.element)) {
                j = std::max(n.end, j + 1);
                continue;
            }
            const litehtml::position p = n.element->get_placement();
            const bool inlineBox = n.element->get_display() == litehtml::display_inline;
            if (p.height > 0 && (!inlineBox || n.element->get_children_count() == 0)) return static_cast<double>(p.y);
            ++j;
        }
        return static_cast<double>(nodes[i].element->get_placement().y);
    };
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const litehtml::element& e = *nodes[i].element;
        const char* id = e.get_attr("id");
        const char* tag = e.get_tagName();
        const char* anchorName = tag && std::string_view(tag) == "a" ? e.get_attr("name") : nullptr;
        if (id && *id) out.emplace_back(id, topOf(i));
        if (anchorName && *anchorName) out.emplace_back(anchorName, topOf(i));
    }
    return out;
}

std::optional<double> Page::anchor(const std::string& name) const {
    if (name.empty()) return std::nullopt;
    for (const auto& [found, y] : anchors())
        if (found == name) return y;
    return std::nullopt;
}

}  // namespace web
