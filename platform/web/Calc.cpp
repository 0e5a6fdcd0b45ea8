/*
 * Works out, after a render, the lengths left in the tidied form "calc( ... )". A walk collects
 * each element whose listed property holds one. Each round then turns its terms into pixels from
 * the parent's box, the element's font and the viewport, and writes the result over the element's
 * style as an important declaration. It then reparses the changed elements and renders again,
 * until nothing changes or four rounds pass.
 */
#include "web/Calc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <litehtml/litehtml.h>

namespace web {

namespace {

struct Length {
    const char* property;
    bool vertical;  // a percentage of the containing block's height
};

// The same properties as calcProperties in Css.cpp; a mixed calc() is only kept for these, so
// every one kept is found here.
constexpr Length kLengths[] = {
    {"width", false},        {"min-width", false},     {"max-width", false},      {"height", true},
    {"min-height", true},    {"max-height", true},     {"margin-top", false},     {"margin-right", false},
    {"margin-bottom", false}, {"margin-left", false},  {"padding-top", false},    {"padding-right", false},
    {"padding-bottom", false}, {"padding-left", false}, {"top", true},             {"right", false},
    {"bottom", true},        {"left", false},          {"text-indent", false}};

}  // namespace

bool usesMixedCalc(std::string_view tidied) { return tidied.find(": calc(") != std::string_view::npos; }

void resolveMixedCalc(const std::shared_ptr<litehtml::document>& document, double viewportWidth,
                      double viewportHeight, const std::function<void()>& render) {
    if (!document || !document->root()) return;
    struct Found {
        litehtml::element* element;
        const Length* length;
        std::string terms;
        std::string last;  // the length it was given
    };
    std::vector<Found> found;
    std::vector<litehtml::element*> walk{document->root().get()};
    while (!walk.empty()) {
        litehtml::element* e = walk.back();
        walk.pop_back();
        // Children are pushed last-first so they pop in document order, after their parent, so
        // found lists outer boxes before the boxes inside them.
        for (std::size_t i = e->get_children_count(); i-- > 0;) walk.push_back(e->get_child(static_cast<int>(i)).get());
        if (!dynamic_cast<litehtml::html_tag*>(e)) continue;
        for (const Length& length : kLengths) {
            const char* value = e->get_style_property(length.property, false);
            // Only values that still start with "calc(" are of our form; the rest, such as "
            // 100pct -40px )", is kept as the terms read each round.
            if (value && std::string_view(value).rfind("calc(", 0) == 0)
                found.push_back({e, &length, std::string(value).substr(5), {}});
        }
    }
    if (found.empty()) return;
    const double rootFont = document->root()->get_font_size();
    // Outer boxes first: an inner one's containing block has its width
    // only once its own has been laid out.
    for (int round = 0; round < 4; ++round) {
        std::vector<litehtml::element*> changed;
        for (Found& f : found) {
            litehtml::element* e = f.element;
            const auto parent = e->parent();
            // A percentage's base is the parent's box from the last render, or the viewport for an
            // element with no parent.
            double base = parent ? parent->get_position().width : viewportWidth;
            bool known = true, definite = true;
            if (f.length->vertical) {
                base = parent ? parent->get_position().height : viewportHeight;
                // A percentage of a height that depends on the content: auto.
                definite = !parent || !parent->get_css_height().is_predefined();
            }
            double px = 0;
            std::istringstream terms(f.terms);
            // Terms are read one word at a time up to the closing ")": with a parent 300 wide,
            // "100pct" adds 300 and "-40px" adds -40, giving 260px.
            for (std::string term; known && terms >> term && term != ")";) {
                char* end = nullptr;
                const double v = std::strtod(term.c_str(), &end);
                const std::string unit(end);
                const double font = e->get_font_size();
                // A percentage of an indefinite height makes the whole length unknown, so the
                // property becomes auto.
                if (unit == "pct") {
                    known = definite;
                    px += v * base / 100;
                }
                else if (unit == "px")
                    px += v;
                else if (unit == "em") px += v * font;
                else if (unit == "ex" || unit == "ch") px += v * font / 2;
                else if (unit == "rem") px += v * rootFont;
                else if (unit == "vw") px += v * viewportWidth / 100;
                else if (unit == "vh") px += v * viewportHeight / 100;
                else if (unit == "vmin") px += v * std::min(viewportWidth, viewportHeight) / 100;
                else if (unit == "vmax") px += v * std::max(viewportWidth, viewportHeight) / 100;
                else known = false;
            }
            // Unknown units, an indefinite base or a non-finite sum give "auto"; otherwise the sum
            // is clamped to ±1e6 before rounding so the int conversion stays in range.
            const std::string value =
                known && std::isfinite(px) ? std::to_string(static_cast<int>(std::lround(std::clamp(px, -1e6, 1e6)))) + "px"
                                           : std::string("auto");
            // last holds what was written before, so an unchanged length is not written again; a
            // round in which none changed ends the work.
            if (value == f.last) continue;
            f.last = value;
            // Over the value of ours, whatever its weight was.
            e->add_style(std::string(f.length->property) + ": " + value + " !important", "");
            // One element's entries are adjacent in found, so checking only the last entry keeps
            // each element once in changed.
            if (changed.empty() || changed.back() != e) changed.push_back(e);
        }
        if (changed.empty()) return;
        for (litehtml::element* e : changed) e->parse_styles(true);
        render();
    }
}

}  // namespace web
