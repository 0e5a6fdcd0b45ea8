/*
 * Computes custom properties per element and rewrites the declarations that use var() after the
 * engine's cascade. resolveVariables walks the element tree depth-first and carries each parent's
 * Scope down to its children. For each tag it turns the rule blocks the engine applied into
 * Applied entries, plus the skipped rules that match its ::before or ::after box. It then builds
 * the element's Scope with scopeOf and re-adds the blocks from the first one that uses var(),
 * through rewrite and resolvedBlock. substitute does the textual var() replacement for custom and
 * ordinary values alike, looking names up along the Scope chain. One byte budget is shared by
 * every scope of a document, and the elements given new styles are parsed again at the end.
 */
#include "web/Vars.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include <litehtml/litehtml.h>
#include <litehtml/el_before_after.h>

#include "web/Css.h"

namespace web {

namespace {

// Checked in substitute after each appended character or var(). A value that grows past this makes
// the whole substitution fail; it is not cut short.
constexpr std::size_t kMaxValue = 8 * 1024;          // one computed value
// Passed by reference into every scopeOf call of one resolveVariables run. Each valid computed
// custom value is subtracted from it, and a value larger than what is left becomes invalid.
constexpr std::size_t kMaxDocumentBytes = 4u << 20;  // all computed custom properties of a page
// Counts only fallback recursion in substitute. A value found through lookup is appended as it is
// and never scanned again.
constexpr int kMaxNesting = 16;                      // var() inside a fallback inside ...

// The engine's lists of what applied to an element.
struct Access : litehtml::html_tag {
    // m_used_styles is protected in html_tag. Taking its pointer-to-member through this derived
    // struct lets resolveVariables read it on any html_tag as tag->*Access::usedStyles; no Access
    // object is ever made.
    static constexpr auto usedStyles = &Access::m_used_styles;
};

// Bytes that may continue an identifier. Any byte with the top bit set counts, so UTF-8 encoded
// names pass byte by byte. This rejects text like 'somevar(' as a var() call and validates custom
// property names.
bool identChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || (static_cast<unsigned char>(c) & 0x80);
}

// Returns a narrower view of the same characters; nothing is copied.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// `i` must index the opening quote. A backslash skips the next character, so an escaped quote does
// not end the string. Returns the index just past the closing quote, or s.size() when the string
// never closes; the min also covers a trailing backslash that steps i two past the end.
std::size_t pastQuoted(std::string_view s, std::size_t i) {
    const char quote = s[i++];
    while (i < s.size() && s[i] != quote) i += s[i] == '\\' ? 2 : 1;
    return std::min(i + 1, s.size());
}

// Where the var( at `i` closes (its ')'), or npos.
std::size_t closing(std::string_view s, std::size_t open) {
    // `open` is the '(' itself, so the first step raises depth to 1, and the ')' that brings it
    // back to 0 is the match. Example: in 'var(--a, calc(1px))' opened at index 3, the ')' of calc
    // drops depth to 1 and the last ')' is returned.
    int depth = 0;
    for (std::size_t i = open; i < s.size(); ++i) {
        const char c = s[i];
        // Escaped characters and quoted strings are stepped over so a parenthesis inside them does
        // not count. i is set one short because the loop's ++i adds it back.
        if (c == '\\') ++i;
        else if (c == '"' || c == '\'') i = pastQuoted(s, i) - 1;
        else if (c == '(') ++depth;
        else if (c == ')' && --depth == 0) return i;
    }
    return std::string_view::npos;
}

// A match counts only at the start or after a non-identifier byte. The test is case-sensitive,
// while substitute also accepts 'VAR('.
bool usesVar(std::string_view value) {
    for (std::size_t at = value.find("var("); at != std::string_view::npos; at = value.find("var(", at + 4))
        if (at == 0 || !identChar(value[at - 1])) return true;
    return false;
}

// Replaces each var() left to right and copies everything else as is, including quoted strings,
// whose var( stays untouched. Returns none when a var() has no closing ')', when its name is not a
// valid '--' name, or when it has no value and no fallback. It also returns none when a fallback
// fails, nesting passes kMaxNesting, or the output passes kMaxValue. Example: with --c and --d
// unknown, '1px var(--c, var(--d, red))' substitutes the fallback at depth 1, whose own fallback
// 'red' is substituted at depth 2, giving '1px red'.
std::optional<std::string> substitute(std::string_view value,
                                      const std::function<const std::string*(const std::string&)>& lookup, int nesting) {
    if (nesting > kMaxNesting) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < value.size();) {
        const char c = value[i];
        if (c == '"' || c == '\'') {
            const std::size_t end = pastQuoted(value, i);
            out.append(value.substr(i, end - i));
            i = end;
            continue;
        }
        // At least one character must follow 'var(' so closing has something to scan. The
        // preceding-byte test keeps 'somevar(' as plain text.
        if ((c == 'v' || c == 'V') && (i == 0 || !identChar(value[i - 1])) && value.size() - i > 4 &&
            std::tolower(static_cast<unsigned char>(value[i + 1])) == 'a' &&
            std::tolower(static_cast<unsigned char>(value[i + 2])) == 'r' && value[i + 3] == '(') {
            const std::size_t close = closing(value, i + 3);
            if (close == std::string_view::npos) return std::nullopt;
            const std::string_view inside = value.substr(i + 4, close - i - 4);
            // Only the first comma outside nested parentheses and quotes separates the name from
            // the fallback, so 'var(--f, a, b)' falls back to 'a, b'.
            std::size_t comma = std::string_view::npos;
            int depth = 0;
            for (std::size_t k = 0; k < inside.size(); ++k) {
                if (inside[k] == '(') ++depth;
                else if (inside[k] == ')') --depth;
                else if (inside[k] == '"' || inside[k] == '\'') k = pastQuoted(inside, k) - 1;
                else if (inside[k] == ',' && depth == 0) {
                    comma = k;
                    break;
                }
            }
            // Without a comma the whole inside is the name, since substr takes npos as the rest.
            // The name must be '--' plus at least one more identifier byte.
            const std::string name(trimmed(inside.substr(0, comma)));
            if (name.size() < 3 || name.compare(0, 2, "--") != 0 ||
                !std::all_of(name.begin(), name.end(), identChar))
                return std::nullopt;
            // A null from lookup means there is no valid value (undeclared, invalid or cyclic),
            // and only then is the fallback used. An empty fallback, as in 'var(--x,)', yields an
            // empty string.
            if (const std::string* found = lookup(name)) {
                out += *found;
            } else if (comma != std::string_view::npos) {
                auto fallback = substitute(trimmed(inside.substr(comma + 1)), lookup, nesting + 1);
                if (!fallback) return std::nullopt;
                out += *fallback;
            } else {
                return std::nullopt;
            }
            i = close + 1;
        } else {
            out += c;
            ++i;
        }
        if (out.size() > kMaxValue) return std::nullopt;
    }
    // Removes whitespace left at either end by a var() that expanded to nothing.
    return std::string(trimmed(out));
}

// One 'name: value' item of a block. value excludes the '!important' mark, which is kept in
// `important`.
struct Declaration {
    std::string name;  // a custom property's without the prefix ("--x")
    std::string value;
    bool important = false;
    bool custom = false;
};

// Splits a block at ';' outside quotes, parentheses and brackets, so 'url(a;b)' stays one item.
// Items without ':' and items with an empty name are dropped. The name is everything before the
// first colon and the value everything after it.
std::vector<Declaration> declarations(std::string_view block) {
    std::vector<Declaration> out;
    std::size_t start = 0;
    int depth = 0;
    auto cut = [&](std::size_t end) {
        const std::string_view item = block.substr(start, end - start);
        const auto colon = item.find(':');
        if (colon == std::string_view::npos) return;
        Declaration d;
        d.name = std::string(trimmed(item.substr(0, colon)));
        std::string_view value = trimmed(item.substr(colon + 1));
        // Only the last '!' is checked. If what follows is not 'important' in any case, the text
        // stays in the value.
        if (const auto bang = value.rfind('!'); bang != std::string_view::npos) {
            std::string rest(trimmed(value.substr(bang + 1)));
            std::transform(rest.begin(), rest.end(), rest.begin(), [](unsigned char ch) { return std::tolower(ch); });
            if (rest == "important") {
                d.important = true;
                value = trimmed(value.substr(0, bang));
            }
        }
        d.value = std::string(value);
        // A custom property arrives as kCustomPrefix followed by '--' and at least one more
        // character. It is stored as '--name' so that var() lookups match it directly.
        if (d.name.size() > kCustomPrefix.size() + 2 && d.name.compare(0, kCustomPrefix.size(), kCustomPrefix) == 0 &&
            d.name.compare(kCustomPrefix.size(), 2, "--") == 0) {
            d.custom = true;
            d.name = d.name.substr(kCustomPrefix.size());
        }
        if (!d.name.empty()) out.push_back(std::move(d));
    };
    for (std::size_t i = 0; i < block.size(); ++i) {
        const char c = block[i];
        if (c == '\\') ++i;
        else if (c == '"' || c == '\'') i = pastQuoted(block, i) - 1;
        else if (c == '(' || c == '[') ++depth;
        else if ((c == ')' || c == ']') && depth > 0) --depth;
        else if (c == ';' && depth == 0) {
            cut(i);
            start = i + 1;
        }
    }
    // The last item needs no trailing ';'.
    cut(block.size());
    return out;
}

// An element's custom properties: its own computed values over its parent's.
struct Scope {
    // Shared by every child scope. A child without custom declarations reuses its parent's
    // pointer, so a chain is only as long as the number of declaring ancestors.
    std::shared_ptr<const Scope> parent;
    std::unordered_map<std::string, std::optional<std::string>> own;  // none: invalid (shadows the parent's)

    // Searches this scope and then each ancestor, and the nearest entry wins. An invalid nearest
    // entry returns null without looking any further.
    const std::string* find(const std::string& name) const {
        for (const Scope* s = this; s; s = s->parent.get()) {
            auto it = s->own.find(name);
            if (it != s->own.end()) return it->second ? &*it->second : nullptr;
        }
        return nullptr;
    }
};
using ScopePtr = std::shared_ptr<const Scope>;

const std::string* lookIn(const ScopePtr& scope, const std::string& name) { return scope ? scope->find(name) : nullptr; }

// The scope of an element declaring `customs` (in cascade order).
ScopePtr scopeOf(const ScopePtr& parent, const std::vector<const Declaration*>& customs, std::size_t& budget) {
    // With no declarations here, the parent's scope is shared as it is.
    if (customs.empty()) return parent;
    // Keyed by name, so the declarations are also computed in name order below.
    std::map<std::string, const Declaration*> raw;
    for (const Declaration* d : customs) {
        auto& slot = raw[d->name];
        // A later declaration replaces an earlier one unless the earlier is important and the
        // later is not. Example: '--a: 1 !important' then '--a: 2' keeps 1, while '--a: 1' then
        // '--a: 2 !important' keeps 2.
        if (!slot || d->important || !slot->important) slot = d;
    }
    auto scope = std::make_shared<Scope>();
    scope->parent = parent;
    // Open: not yet computed. Busy: on the current chain of compute calls. Done: the value,
    // possibly invalid, is stored in scope->own.
    enum class State { Open, Busy, Done };
    std::map<std::string, State> state;
    std::vector<std::string> stack;
    std::set<std::string> cyclic;
    // Recursive through substitute, which calls it for each var() in a value. Names not declared
    // on this element come from the parent scope unchanged.
    std::function<const std::string*(const std::string&)> compute = [&](const std::string& name) -> const std::string* {
        auto it = raw.find(name);
        if (it == raw.end()) return lookIn(parent, name);
        State& s = state[name];
        if (s == State::Done) {
            const auto& v = scope->own[name];
            return v ? &*v : nullptr;
        }
        if (s == State::Busy) {
            // A cycle: every property in it is invalid.
            for (auto at = std::find(stack.begin(), stack.end(), name); at != stack.end(); ++at) cyclic.insert(*at);
            // Example: with '--a: var(--b)' and '--b: var(--a)', computing --a calls --b, which
            // calls --a while it is Busy and so marks both cyclic. Returning null lets the
            // referring var() take its fallback, but the cyclic check after substitution still
            // invalidates every name on the cycle.
            return nullptr;
        }
        s = State::Busy;
        stack.push_back(name);
        std::string keyword(it->second->value);
        std::transform(keyword.begin(), keyword.end(), keyword.begin(), [](unsigned char ch) { return std::tolower(ch); });
        std::optional<std::string> value;
        // The keyword test compares the whole value, lowercased. 'initial' gives no value, which
        // is invalid and shadows the parent's. The inheriting keywords copy the parent's computed
        // value, or give none when the parent has none.
        if (keyword == "initial") {
            value = std::nullopt;
        } else if (keyword == "inherit" || keyword == "unset" || keyword == "revert" || keyword == "revert-layer") {
            if (const std::string* p = lookIn(parent, name)) value = *p;
        } else {
            value = substitute(it->second->value, compute, 0);
        }
        stack.pop_back();
        // A property on a cycle stays invalid even if a fallback gave it a value.
        if (cyclic.count(name)) value = std::nullopt;
        if (value) {
            // A value bigger than the remaining document budget is made invalid instead of stored;
            // invalid values cost nothing.
            if (budget < value->size()) value = std::nullopt;
            else budget -= value->size();
        }
        // Done is set even for invalid results, so each name is computed only once per scope.
        state[name] = State::Done;
        auto& slot = scope->own[name];
        slot = std::move(value);
        return slot ? &*slot : nullptr;
    };
    // Computes every declared name, including those no var() refers to.
    for (const auto& [name, d] : raw) compute(name);
    return scope;
}

// `block` with its var()s resolved in `scope`, custom properties (and,
// for a generated box, `content`) left out.
std::string resolvedBlock(const std::vector<Declaration>& block, const ScopePtr& scope, bool generated) {
    // Each kept declaration becomes 'name: value; '. Values without var() are copied unchanged;
    // the rest are substituted in scope and passed through tidyDeclarations.
    std::string out;
    const auto lookup = [&](const std::string& name) { return lookIn(scope, name); };
    for (const Declaration& d : block) {
        if (d.custom || (generated && d.name == "content")) continue;
        const std::string important = d.important ? " !important" : "";
        if (!usesVar(d.value)) {
            out += d.name + ": " + d.value + important + "; ";
            continue;
        }
        std::string written;
        if (auto value = substitute(d.value, lookup, 0)) written = tidyDeclarations(d.name + ": " + *value + important);
        // When substitution fails or tidying leaves nothing, the property is written in its unset
        // form, which may be several longhands or nothing at all.
        out += written.empty() ? unsetDeclarations(d.name, d.important) : written;
        // Adds the separator when the written text does not already end in a space.
        if (!out.empty() && out.back() != ' ') out += "; ";
    }
    return out;
}

// `text` and `base` point at the selector's own strings, so an Applied must not outlive the
// engine's stylesheet.
struct Applied {
    const std::string* text;
    const std::string* base;
    std::vector<Declaration> declarations;
    // True when any non-custom declaration uses var().
    bool usesVar = false;
};

Applied applied(const std::string& text, const std::string& base) {
    Applied a{&text, &base, {}, false};
    // Blocks that mention neither var( nor the custom prefix are not parsed. They keep empty
    // declarations and are later re-added from `text` as is.
    if (text.find("var(") == std::string::npos && text.find(kCustomPrefix) == std::string::npos) return a;
    a.declarations = declarations(text);
    a.usesVar = std::any_of(a.declarations.begin(), a.declarations.end(),
                            [](const Declaration& d) { return !d.custom && usesVar(d.value); });
    return a;
}

// Writes the blocks from the first that uses var() on, resolved, over
// what the engine made of them; true when it wrote any.
bool rewrite(litehtml::element& e, std::vector<Applied>& blocks, const ScopePtr& scope, bool generated) {
    // Blocks before the first one using var() stay as the engine applied them.
    const auto first = std::find_if(blocks.begin(), blocks.end(), [](const Applied& a) { return a.usesVar; });
    if (first == blocks.end()) return false;
    // Every block after it is added again too, plain ones from their text. This keeps the blocks
    // in their relative order on the element.
    for (auto it = first; it != blocks.end(); ++it) {
        if (it->declarations.empty() && !it->usesVar) {
            e.add_style(*it->text, *it->base);
            continue;
        }
        e.add_style(resolvedBlock(it->declarations, scope, generated), *it->base);
    }
    return true;
}

// Rule blocks come first, in the engine's order, then the style attribute's declarations, which
// scopeOf treats as the latest. The pointers refer into the blocks' declaration vectors, which
// must stay unchanged while scopeOf uses them.
std::vector<const Declaration*> customsOf(const std::vector<Applied>& blocks, const std::vector<Declaration>* inline_) {
    std::vector<const Declaration*> out;
    for (const Applied& a : blocks)
        for (const Declaration& d : a.declarations)
            if (d.custom) out.push_back(&d);
    if (inline_)
        for (const Declaration& d : *inline_)
            if (d.custom) out.push_back(&d);
    return out;
}

}  // namespace

// A plain substring test, so it also says yes for 'var(' inside a string or a longer name. That
// only costs an extra pass.
bool usesVariables(std::string_view tidied) { return tidied.find("var(") != std::string_view::npos; }

std::optional<std::string> substituteVariables(std::string_view value,
                                               const std::function<const std::string*(const std::string&)>& lookup) {
    return substitute(value, lookup, 0);
}

// A shorthand expands to its longhands, each handled by a recursive call. An inherited property
// becomes 'inherit', others with a listed initial value take that value, and anything else gives
// the empty string. Example: ('margin', false) gives the tidied 'margin-top: 0' and the same for
// each side, and ('font', true) gives six 'inherit !important' declarations, since every font
// longhand is inherited.
std::string unsetDeclarations(const std::string& property, bool important) {
    static const std::set<std::string> inherited = {
        "color", "font-family", "font-size", "font-style", "font-variant", "font-weight", "line-height",
        "letter-spacing", "word-spacing", "text-align", "text-indent", "text-transform", "white-space",
        "list-style-type", "list-style-position", "list-style-image", "visibility", "cursor", "direction",
        "border-collapse", "border-spacing", "quotes", "caption-side", "empty-cells", "word-break",
        "overflow-wrap", "word-wrap", "hyphens", "tab-size", "text-justify", "text-align-last"};
    // The border shorthands list widths and styles only; colors fall to the rule commented at the
    // end.
    static const std::map<std::string, std::string> shorthands = {
        {"font", "font-style; font-variant; font-weight; font-size; line-height; font-family"},
        {"list-style", "list-style-type; list-style-position; list-style-image"},
        {"background", "background-color; background-image; background-repeat; background-position; "
                       "background-size; background-attachment; background-clip; background-origin"},
        {"margin", "margin-top; margin-right; margin-bottom; margin-left"},
        {"padding", "padding-top; padding-right; padding-bottom; padding-left"},
        {"border", "border-top-width; border-right-width; border-bottom-width; border-left-width; border-top-style; "
                   "border-right-style; border-bottom-style; border-left-style"},
        {"border-width", "border-top-width; border-right-width; border-bottom-width; border-left-width"},
        {"border-style", "border-top-style; border-right-style; border-bottom-style; border-left-style"},
        {"border-top", "border-top-width; border-top-style"},
        {"border-right", "border-right-width; border-right-style"},
        {"border-bottom", "border-bottom-width; border-bottom-style"},
        {"border-left", "border-left-width; border-left-style"},
        {"border-radius", "border-top-left-radius; border-top-right-radius; border-bottom-right-radius; "
                          "border-bottom-left-radius"},
        {"inset", "top; right; bottom; left"},
    };
    static const std::map<std::string, std::string> initial = {
        {"display", "inline"}, {"position", "static"}, {"float", "none"}, {"clear", "none"},
        {"width", "auto"}, {"height", "auto"}, {"min-width", "0"}, {"min-height", "0"},
        {"max-width", "none"}, {"max-height", "none"}, {"top", "auto"}, {"right", "auto"},
        {"bottom", "auto"}, {"left", "auto"}, {"z-index", "auto"}, {"overflow", "visible"},
        {"box-sizing", "content-box"}, {"vertical-align", "baseline"}, {"text-decoration", "none"},
        {"background-color", "transparent"}, {"background-image", "none"}, {"background-repeat", "repeat"},
        {"background-position", "0% 0%"}, {"background-size", "auto"}, {"background-attachment", "scroll"},
        {"background-clip", "border-box"}, {"background-origin", "padding-box"},
        {"margin-top", "0"}, {"margin-right", "0"}, {"margin-bottom", "0"}, {"margin-left", "0"},
        {"padding-top", "0"}, {"padding-right", "0"}, {"padding-bottom", "0"}, {"padding-left", "0"},
        {"border-top-width", "medium"}, {"border-right-width", "medium"}, {"border-bottom-width", "medium"},
        {"border-left-width", "medium"}, {"border-top-style", "none"}, {"border-right-style", "none"},
        {"border-bottom-style", "none"}, {"border-left-style", "none"},
        {"border-top-left-radius", "0"}, {"border-top-right-radius", "0"}, {"border-bottom-right-radius", "0"},
        {"border-bottom-left-radius", "0"}, {"outline", "none"}, {"opacity", "1"}, {"content", "normal"},
        {"table-layout", "auto"}, {"text-overflow", "clip"},
    };
    const std::string mark = important ? " !important" : "";
    if (auto s = shorthands.find(property); s != shorthands.end()) {
        std::string out;
        std::string_view names = s->second;
        // Splits the longhand list at ';'. The last name has no ';' after it, which ends the loop.
        while (!names.empty()) {
            const auto semi = names.find(';');
            out += unsetDeclarations(std::string(trimmed(names.substr(0, semi))), important);
            names = semi == std::string_view::npos ? std::string_view() : names.substr(semi + 1);
        }
        return out;
    }
    if (inherited.count(property)) return property + ": inherit" + mark + "; ";
    if (auto i = initial.find(property); i != initial.end())
        return tidyDeclarations(property + ": " + i->second + mark);
    // Colours of borders, outlines and decorations are the text's (which the
    // engine draws them in when it is given none); what the engine does not
    // read is left out.
    return {};
}

// Both passes use explicit stacks instead of recursion, so deep documents do not deepen the call
// stack.
void resolveVariables(const std::shared_ptr<litehtml::document>& document) {
    if (!document || !document->root()) return;
    std::size_t budget = kMaxDocumentBytes;
    struct Item {
        litehtml::element* element;
        ScopePtr scope;
    };
    // The root starts with no scope, and each Item carries the scope its parent computed.
    std::vector<Item> stack{{document->root().get(), nullptr}};
    std::set<litehtml::element*> changed;
    while (!stack.empty()) {
        Item item = std::move(stack.back());
        stack.pop_back();
        litehtml::element* e = item.element;
        auto* tag = dynamic_cast<litehtml::html_tag*>(e);
        ScopePtr scope = item.scope;
        // Generated ::before and ::after boxes are handled below with their element, not on their
        // own.
        if (tag && !dynamic_cast<litehtml::el_before_after_base*>(e)) {
            std::vector<Applied> own;
            std::map<litehtml::element*, std::vector<Applied>> generated;
            for (const auto& used : tag->*Access::usedStyles) {
                const litehtml::css_selector& selector = *used->m_selector;
                // m_used marks the rules the engine applied to the element itself.
                if (used->m_used) {
                    own.push_back(applied(selector.m_style, selector.m_baseurl));
                    continue;
                }
                // An unused rule matters only if it could declare or use variables.
                if (selector.m_style.find("var(") == std::string::npos &&
                    selector.m_style.find(kCustomPrefix) == std::string::npos)
                    continue;
                // A rule of its ::before or ::after box.
                if (!selector.is_media_valid()) continue;
                // Selecting again with the pseudo-element flag tells whether the rule targets
                // ::before or ::after. The box is taken only when the element's first or last
                // child really is that kind of box.
                const int match = e->select(selector, true);
                litehtml::element* box = nullptr;
                const std::size_t n = e->get_children_count();
                if ((match & litehtml::select_match_with_before) && n > 0) {
                    auto first = e->get_child(0);
                    if (dynamic_cast<litehtml::el_before*>(first.get())) box = first.get();
                } else if ((match & litehtml::select_match_with_after) && n > 0) {
                    auto last = e->get_child(static_cast<int>(n - 1));
                    if (dynamic_cast<litehtml::el_after*>(last.get())) box = last.get();
                }
                if (box) generated[box].push_back(applied(selector.m_style, selector.m_baseurl));
            }
            const char* attribute = e->get_attr("style");
            const std::string inlineText = attribute ? attribute : "";
            std::vector<Declaration> inlineDeclarations;
            if (inlineText.find("var(") != std::string::npos || inlineText.find(kCustomPrefix) != std::string::npos)
                inlineDeclarations = declarations(inlineText);
            // The inline declarations are passed last, so they override the rules' custom
            // properties, as the style attribute does in the cascade.
            scope = scopeOf(item.scope, customsOf(own, &inlineDeclarations), budget);
            bool wrote = rewrite(*e, own, scope, false);
            if (std::any_of(inlineDeclarations.begin(), inlineDeclarations.end(),
                            [](const Declaration& d) { return !d.custom && usesVar(d.value); })) {
                // The attribute is replaced by the resolved block, which leaves the custom
                // declarations out.
                e->set_attr("style", resolvedBlock(inlineDeclarations, scope, false).c_str());
                wrote = true;
            }
            // Each generated box gets a child of its element's scope, with its own rules' custom
            // properties. rewrite comes before '||' so it runs even when wrote is already true.
            for (auto& [box, blocks] : generated)
                wrote = rewrite(*box, blocks, scopeOf(scope, customsOf(blocks, nullptr), budget), true) || wrote;
            // Only the element is recorded, since its boxes are among the children parsed again
            // with it.
            if (wrote) changed.insert(e);
        }
        // Children are pushed last-first so they pop in document order. Each carries this
        // element's scope, or the inherited scope unchanged for non-tags.
        for (std::size_t i = e->get_children_count(); i-- > 0;)
            stack.push_back({e->get_child(static_cast<int>(i)).get(), scope});
    }
    if (changed.empty()) return;
    // Parsed again from the top of each changed subtree (which parses its
    // elements again, the inherited font sizes included).
    std::vector<litehtml::element*> walk{document->root().get()};
    while (!walk.empty()) {
        litehtml::element* e = walk.back();
        walk.pop_back();
        // A changed element below another changed one is therefore never parsed twice.
        if (changed.count(e)) {
            e->parse_styles(false);
            continue;
        }
        for (std::size_t i = e->get_children_count(); i-- > 0;) walk.push_back(e->get_child(static_cast<int>(i)).get());
    }
}

}  // namespace web
