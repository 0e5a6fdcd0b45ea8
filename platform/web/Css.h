#pragma once
// A page's CSS made safe for the layout engine before it sees it: written
// out again rule by rule, with what the engine gets wrong or could be
// exhausted by left out. The engine copies the rest of a sheet once per
// nested block and the rest of a selector once per compound, and recurses
// on both, so nesting and selector length are bounded; values it does not
// understand (it paints them black) are dropped, as browsers ignore them,
// or rewritten into a form it reads (hsl(), alpha hex, a gradient's first
// colour).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace web {

struct CssLimits {
    std::size_t maxBytes = 1u << 20;     // text written, ended at a rule
    std::size_t maxBlockDepth = 6;       // @media inside @media ...
    std::size_t maxParenDepth = 8;       // ( and [ inside one another
    std::size_t maxCompounds = 24;       // compound selectors in one selector
    std::size_t maxSelectorBytes = 1024; // one selector of a list
    std::size_t maxSelectors = 8192;     // selectors in a sheet
    bool imports = true;                 // @import rules kept
};

struct CssSheet {
    std::string text;
    std::vector<std::string> imports;  // @import addresses, as written, in order
    bool shortened = false;            // a bound cut rules off
};

CssSheet tidyStyleSheet(std::string_view css, const CssLimits& limits = {});

// The sheet's @import addresses only, the same as tidyStyleSheet's. It is
// built apart from the tidying, and needs none of the engine.
std::vector<std::string> styleSheetImports(std::string_view css, const CssLimits& limits = {});

// The declarations of a style attribute, bounded and rewritten the same way.
std::string tidyDeclarations(std::string_view css, const CssLimits& limits = {});

// A media query list as the engine should read it: what this view answers
// itself (a phone in light mode: no preference for motion, contrast or
// transparency, no forced colours, its own resolution) decided here, the
// view's width, height and orientation left to the engine; "not all" when
// it never matches (a feature this view does not know, or a query it
// cannot read, makes that query false).
std::string engineMedia(std::string_view list);

// `value` as a colour the engine reads ("#rrggbb" or "rgba(r, g, b, a)"),
// or "" when it is not a colour this view draws.
std::string normalizedColor(std::string_view value);

}  // namespace web
