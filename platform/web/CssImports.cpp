// The import scan, apart from the tidying so that the app's process, which
// only fetches the sheets a sheet imports, links none of the layout engine.
#include <algorithm>
#include <cctype>

#include "web/Css.h"
#include "web/CssReader.h"

namespace web {

namespace css {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// `s[i]` must be the opening quote. A backslash skips the next character, so an escaped quote does
// not close; a newline ends the string without being consumed. For `"ab"x` from 0 the result is 4.
std::size_t pastString(std::string_view s, std::size_t i) {
    const char quote = s[i++];
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\\') {
            i += 2;
            continue;
        }
        if (c == quote) return i + 1;
        if (c == '\n') return i;
        ++i;
    }
    return s.size();
}

std::string withoutComments(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const auto end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? s.size() : end + 2;
            out += ' ';
        } else if (c == '"' || c == '\'') {
            const std::size_t end = pastString(s, i);
            out.append(s.substr(i, end - i));
            i = end;
        } else if (c == '\\' && i + 1 < s.size()) {
            out.append(s.substr(i, 2));
            i += 2;
        } else {
            if (c != '\0') out += c;
            ++i;
        }
    }
    return out;
}

// `URL(a)` gives "url"; `url (a)` gives "url ", and `(a)` or `url(a` give "".
std::string functionName(std::string_view token) {
    const auto open = token.find('(');
    if (open == std::string_view::npos || open == 0 || token.back() != ')') return {};
    return lower(token.substr(0, open));
}

// `rule` must begin with the seven characters `@import`. With no ')' in `rest`, find's npos + 1
// wraps to 0 and the url( test sees an empty token. Example: `@import url( "a.css" ) screen` gives
// url a.css and rest screen, a view into `rule`'s characters.
std::optional<Import> importOf(std::string_view rule) {
    std::string_view rest = trim(rule.substr(7));
    std::string url;
    if (functionName(rest.substr(0, rest.find(')') + 1)) == "url") {
        const auto close = rest.find(')');
        url = std::string(trim(rest.substr(4, close - 4)));
        rest = rest.substr(close + 1);
        if (url.size() >= 2 && (url.front() == '"' || url.front() == '\'') && url.back() == url.front())
            url = url.substr(1, url.size() - 2);
    } else if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
        const std::size_t end = pastString(rest, 0);
        if (end < 2 || rest[end - 1] != rest.front()) return std::nullopt;
        url = std::string(rest.substr(1, end - 2));
        rest = rest.substr(end);
    } else {
        return std::nullopt;
    }
    // Refusing quotes, backslashes, parentheses and line breaks lets importLine write the address
    // inside url("...") without ending it early.
    if (url.empty() || url.size() > 2048 || url.find_first_of("\"'\\()\n\r") != std::string::npos)
        return std::nullopt;
    return Import{std::move(url), trim(rest)};
}

// run counts this line's exact length toward maxBytes: `@import url("a.css") ;` and its newline
// are 23 bytes when `rest` is empty.
std::string importLine(const Import& import) {
    return "@import url(\"" + import.url + "\") " + std::string(import.rest) + ";\n";
}

void Reader::skipSpace() {
    for (;;) {
        while (pos_ < s_.size() && space(s_[pos_])) ++pos_;
        if (s_.substr(pos_, 4) == "<!--") pos_ += 4;
        else if (s_.substr(pos_, 3) == "-->") pos_ += 3;
        else return;
    }
}

// Parentheses and square brackets always nest, a `{` only inside them, and any closer lowers a
// nonzero depth whatever its kind. Passing maxParenDepth marks the prelude bad without stopping
// the scan.
Reader::Prelude Reader::prelude() {
    const std::size_t start = pos_;
    std::size_t depth = 0;
    bool bad = false;
    for (; pos_ < s_.size(); ++pos_) {
        const char c = s_[pos_];
        if (c == '\\') {
            ++pos_;
        } else if (c == '"' || c == '\'') {
            // The -1 offsets the loop's ++ so the character just past the string is examined next.
            pos_ = pastString(s_, pos_) - 1;
        } else if (c == '(' || c == '[' || (c == '{' && depth > 0)) {
            if (++depth > limits_.maxParenDepth) bad = true;
        } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (depth == 0 && (c == '{' || c == ';' || c == '}')) {
            break;
        }
    }
    // A backslash as the last character can leave pos_ one past the end.
    pos_ = std::min(pos_, s_.size());
    return {trim(s_.substr(start, pos_ - start)), bad};
}

// A `)` or `]` at depth 0 is passed over; only a `}` there ends the block, which otherwise runs to
// the end of the text.
std::string_view Reader::block(bool& bad) {
    const std::size_t start = pos_;
    std::size_t depth = 0;
    for (; pos_ < s_.size(); ++pos_) {
        const char c = s_[pos_];
        if (c == '\\') {
            ++pos_;
        } else if (c == '"' || c == '\'') {
            pos_ = pastString(s_, pos_) - 1;
        } else if (c == '(' || c == '[' || c == '{') {
            if (++depth > limits_.maxParenDepth) bad = true;
        } else if (c == ')' || c == ']' || c == '}') {
            if (depth == 0 && c == '}') break;
            if (depth > 0) --depth;
        }
    }
    pos_ = std::min(pos_, s_.size());
    const std::string_view text = s_.substr(start, pos_ - start);
    if (pos_ < s_.size()) ++pos_;
    return text;
}

// `@import"a.css"` gives "import"; with no delimiter, npos - 1 still reaches the end of the
// prelude.
std::string Reader::atRuleName(std::string_view prelude) {
    if (prelude.empty() || prelude.front() != '@') return {};
    return lower(prelude.substr(1, prelude.find_first_of(" \t\r\n\f(\"'") - 1));
}

namespace {

// Reads the sheet as the tidying does, up to its first rule: imports come
// only before any rule, so the rest is not read.
class ImportScan : Reader {
public:
    ImportScan(std::string_view css, const CssLimits& limits) : Reader(css, limits) {}

    std::vector<std::string> run() {
        std::vector<std::string> imports;
        std::size_t bytes = 0;  // the tidied sheet's, which imports start
        for (;;) {
            skipSpace();
            if (pos_ >= s_.size()) break;
            if (s_[pos_] == '}') {
                ++pos_;
                continue;
            }
            const Prelude p = prelude();
            // A trailing statement with no terminator is dropped.
            if (pos_ >= s_.size()) break;
            const char end = s_[pos_];
            if (end == '}') continue;
            ++pos_;
            const std::string name = atRuleName(p.text);
            if (end == ';') {
                // @charset, a bare `a;`, an @import nested too deep and one importOf refuses are
                // all passed over.
                if (name != "import" || p.bad) continue;
                auto import = importOf(p.text);
                if (!import) continue;
                imports.push_back(import->url);
                bytes += importLine(*import).size();
                if (bytes > limits_.maxBytes) break;  // the tidying stops there too
                continue;
            }
            const bool atRule = !p.text.empty() && p.text.front() == '@';
            // At-rules with a block, such as @font-face, are skipped whole and keep the import
            // section open; @media ends it unless its prelude was bad or maxBlockDepth is 0.
            if (atRule && !(name == "media" && !p.bad && limits_.maxBlockDepth > 0)) {
                bool ignored = false;
                block(ignored);
                continue;
            }
            break;  // a rule or @media: no import counts after it
        }
        return imports;
    }
};

}  // namespace

}  // namespace css

std::vector<std::string> styleSheetImports(std::string_view css, const CssLimits& limits) {
    if (!limits.imports) return {};
    const std::string text = css::withoutComments(css);
    return css::ImportScan(text, limits).run();
}

}  // namespace web
