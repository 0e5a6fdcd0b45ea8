#include "web/Flow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include <litehtml/litehtml.h>
#include <litehtml/el_text.h>

#include "web/Text.h"

namespace web {

std::vector<litehtml::element*> elementsUnder(litehtml::element* root) {
    std::vector<litehtml::element*> out, stack;
    if (root) stack.push_back(root);
    while (!stack.empty()) {
        litehtml::element* e = stack.back();
        stack.pop_back();
        out.push_back(e);
        for (std::size_t i = e->get_children_count(); i-- > 0;) stack.push_back(e->get_child(static_cast<int>(i)).get());
    }
    return out;
}

namespace {

using litehtml::element;

// A box holding children is no text: asked first, it spares most boxes a
// failing cast (every pass asks this of every element).
bool isText(element& e) { return e.get_children_count() == 0 && dynamic_cast<litehtml::el_text*>(&e) != nullptr; }

std::string lowered(const char* s) {
    std::string out = s ? s : "";
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool inlineLevel(element& e) {
    switch (e.get_display()) {
    case litehtml::display_inline:
    case litehtml::display_inline_block:
    case litehtml::display_inline_table:
        break;
    default:
        return false;
    }
    const auto position = e.get_element_position();
    return e.get_float() == litehtml::float_none &&
           (position == litehtml::element_position_static || position == litehtml::element_position_relative);
}

// How far `vertical-align` raises an inline box (negative: lowers it), as
// browsers place `super`, `sub` and lengths; the engine leaves them on the
// baseline.
int raiseOf(litehtml::document& document, element& e) {
    const std::string value = lowered(e.get_style_property("vertical-align", false));
    if (value.empty()) return 0;
    const auto parent = e.parent();
    const double parentSize = parent ? parent->get_font_size() : e.get_font_size();
    if (value == "super") return static_cast<int>(std::lround(parentSize / 3 + 1));
    if (value == "sub") return -static_cast<int>(std::lround(parentSize / 5 + 1));
    if (value.empty() || !(std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-' || value[0] == '+' ||
                           value[0] == '.'))
        return 0;
    litehtml::css_length length;
    length.fromString(value);
    if (length.is_predefined()) return 0;
    // A percentage is of the box's own line height.
    return std::clamp(document.cvt_units(length, e.get_font_size(), e.line_height()), -100000, 100000);
}

// A line holding a raised or lowered box grows to hold it, as in a
// browser. Raised: an empty inline block as high as the box will stand
// above the baseline (it sits on the baseline, so it grows the line when
// the box would stand out). Lowered: an inline block holding a line of the
// box's own font, padded below by as much as the box goes down (its
// baseline is its line's, so it reaches as far below the baseline as the
// box will).
void makeRoomForMoved(litehtml::document& document, const std::vector<element*>& all) {
    for (element* e : all) {
        if (isText(*e) || !inlineLevel(*e) || e->get_children_count() == 0) continue;
        const int raise = raiseOf(document, *e);
        if (raise == 0) continue;
        litehtml::font_metrics metrics;
        e->get_font(&metrics);
        auto strut = std::make_shared<litehtml::html_tag>(document.shared_from_this());
        strut->set_tagName("span");
        std::shared_ptr<element> line;
        if (raise > 0) {
            strut->add_style("display: inline-block; width: 0; height: " + std::to_string(raise + metrics.ascent) +
                                 "px; margin: 0; padding: 0; border: 0",
                             "");
        } else {
            strut->add_style("display: inline-block; width: 0; margin: 0; padding: 0 0 " + std::to_string(-raise) +
                                 "px 0; border: 0",
                             "");
            // A zero-width space: a line of the box's font, nothing shown.
            line = std::make_shared<litehtml::el_text>("\xE2\x80\x8B", document.shared_from_this());
            strut->appendChild(line);
        }
        e->appendChild(strut);
        strut->parse_styles(false);
        if (line) line->parse_styles(false);
    }
}

void raiseInlineBoxes(litehtml::document& document, const std::vector<element*>& all) {
    for (element* e : all) {
        if (isText(*e) || !inlineLevel(*e)) continue;
        if (const int raise = raiseOf(document, *e)) e->get_position().y -= raise;
    }
}

// A sticky box keeps its place in the flow: the shift the engine gave it
// as a relative box is taken back.
void placeSticky(const std::vector<element*>& all) {
    for (element* e : all) {
        if (isText(*e)) continue;
        const char* mark = e->get_style_property(kStickyMark, false);
        litehtml::css_offsets offsets;
        if (!mark || std::string_view(mark) != "1" ||
            e->get_element_position(&offsets) != litehtml::element_position_relative)
            continue;
        const auto parent = e->parent();
        const int width = parent ? parent->get_position().width : 0, height = parent ? parent->get_position().height : 0;
        litehtml::position& p = e->get_position();
        if (!offsets.left.is_predefined()) p.x -= offsets.left.calc_percent(width);
        else if (!offsets.right.is_predefined()) p.x += offsets.right.calc_percent(width);
        if (!offsets.top.is_predefined()) p.y -= offsets.top.calc_percent(height);
        else if (!offsets.bottom.is_predefined()) p.y += offsets.bottom.calc_percent(height);
    }
}

// An ordered list's numbers as a browser gives them: from `start`, down
// when `reversed`, and from an item's `value` on.
void numberLists(const std::vector<element*>& all) {
    for (element* list : all) {
        const char* tag = list->get_tagName();
        if (!tag || std::string_view(tag) != "ol") continue;
        std::vector<element*> items;
        for (std::size_t i = 0; i < list->get_children_count(); ++i) {
            element* child = list->get_child(static_cast<int>(i)).get();
            const char* name = child->get_tagName();
            if (name && std::string_view(name) == "li") items.push_back(child);
        }
        const bool reversed = list->get_attr("reversed") != nullptr;
        const auto number = [](const char* s, long fallback) {
            if (!s) return fallback;
            char* end = nullptr;
            const long n = std::strtol(s, &end, 10);
            return end == s ? fallback : std::clamp(n, -1000000L, 1000000L);
        };
        long n = number(list->get_attr("start"), reversed ? static_cast<long>(items.size()) : 1);
        for (element* item : items) {
            n = number(item->get_attr("value"), n);
            item->set_attr("list_index", std::to_string(n).c_str());
            n += reversed ? -1 : 1;
        }
    }
}

// Lines of a box with `text-overflow: ellipsis` end in "…" where the box
// cuts them.
void cutWithEllipsis(litehtml::document& document, const std::vector<element*>& all,
                     const std::function<int(const std::string&, std::uintptr_t)>& width) {
    static constexpr const char* kEllipsis = "\xE2\x80\xA6";
    std::vector<element*> boxes;
    for (element* e : all)
        if (!isText(*e) && e->get_children_count() > 0 && e->get_overflow() != litehtml::overflow_visible &&
            lowered(e->get_style_property("text-overflow", false)) == "ellipsis")
            boxes.push_back(e);
    for (element* box : boxes) {
        const litehtml::position frame = box->get_placement();
        const long long right = static_cast<long long>(frame.x) + frame.width;
        std::vector<element*> leaves;
        for (element* e : elementsUnder(box))
            if (e != box && e->get_children_count() == 0 && isText(*e)) leaves.push_back(e);
        // Its lines, by where each leaf starts again from the left.
        std::vector<std::vector<element*>> lines;
        long long lastX = std::numeric_limits<long long>::min();
        for (element* leaf : leaves) {
            const long long x = leaf->get_placement().x;
            if (lines.empty() || x < lastX) lines.emplace_back();
            lines.back().push_back(leaf);
            lastX = x;
        }
        for (const auto& line : lines) {
            std::size_t first = 0;  // the first leaf the box cuts
            while (first < line.size() &&
                   static_cast<long long>(line[first]->get_placement().x) + line[first]->get_placement().width <= right)
                ++first;
            if (first == line.size()) continue;
            // The "…" goes where it fits whole: after the last letters of
            // the leaves before when the cut one leaves it no room.
            const std::uintptr_t font = line[first]->get_font();
            const int ellipsis = width(kEllipsis, font);
            std::size_t at = first;
            while (at > 0 && right - line[at]->get_placement().x < ellipsis) --at;
            for (std::size_t i = at; i < line.size(); ++i) line[i]->skip(true);
            element* leaf = line[at];
            const auto parent = leaf->parent();
            if (!parent) continue;
            const long long room = right - leaf->get_placement().x - ellipsis;
            std::string text;
            if (!leaf->is_white_space()) leaf->get_text(text);
            // The longest run of whole characters that fits, found in a few
            // measures however long the word.
            std::vector<std::size_t> ends{0};
            for (std::size_t i = 0; i < text.size();) {
                nextCodepoint(text, i);
                ends.push_back(i);
            }
            std::size_t fits = 0, fails = ends.size();
            while (fails - fits > 1) {
                const std::size_t mid = fits + (fails - fits) / 2;
                if (width(text.substr(0, ends[mid]), leaf->get_font()) <= room) fits = mid;
                else fails = mid;
            }
            text.resize(ends[fits]);
            text += kEllipsis;
            auto cut = std::make_shared<litehtml::el_text>(text.c_str(), document.shared_from_this());
            parent->appendChild(cut);
            cut->parse_styles(false);
            litehtml::position& p = cut->get_position();
            p = leaf->get_position();
            p.width = width(text, leaf->get_font());
        }
    }
}

}  // namespace

void amendStyles(const std::shared_ptr<litehtml::document>& document) {
    if (!document || !document->root()) return;
    makeRoomForMoved(*document, elementsUnder(document->root().get()));
}

void amendLayout(const std::shared_ptr<litehtml::document>& document,
                 const std::function<int(const std::string&, std::uintptr_t)>& width) {
    if (!document || !document->root()) return;
    // The passes look at boxes only: the words of a page (most of its
    // elements) are told apart once.
    std::vector<element*> boxes = elementsUnder(document->root().get());
    std::erase_if(boxes, [](element* e) { return isText(*e); });
    placeSticky(boxes);
    raiseInlineBoxes(*document, boxes);
    numberLists(boxes);
    cutWithEllipsis(*document, boxes, width);
}

}  // namespace web
