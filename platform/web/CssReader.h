#pragma once
// Reading a sheet's text rule by rule: shared by the tidying (Css.cpp, in
// the page process) and the import scan (CssImports.cpp, in the app's
// process), which must agree on which @import rules a sheet has.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "web/Css.h"

namespace web::css {

bool space(char c);
std::string lower(std::string_view s);
std::string_view trim(std::string_view s);
// The index just past the string that starts at `i` (a quote); an
// unclosed string ends at the line's end, as CSS reads it.
std::size_t pastString(std::string_view s, std::size_t i);
// The text without comments (each one space) and without NUL characters.
std::string withoutComments(std::string_view s);
// The lower-case function name of a token like "name(...)", or "".
std::string functionName(std::string_view token);

// An @import rule's address and what follows it (media), or none when the
// rule is not one a browser would follow.
struct Import {
    std::string url;
    std::string_view rest;
};
std::optional<Import> importOf(std::string_view rule);
// The line an import is written as.
std::string importLine(const Import& import);

class Reader {
protected:
    Reader(std::string_view css, const CssLimits& limits) : s_(css), limits_(limits) {}

    struct Prelude {
        std::string_view text;
        bool bad = false;
    };

    void skipSpace();
    // Up to a '{', ';' or '}' outside brackets (left at pos_), or the end.
    Prelude prelude();
    // After a '{': the block's text up to its '}', pos_ past it.
    std::string_view block(bool& bad);
    // An at-rule's lower-case name ("" for a rule).
    static std::string atRuleName(std::string_view prelude);

    std::string_view s_;
    const CssLimits& limits_;
    std::size_t pos_ = 0;
};

}  // namespace web::css
