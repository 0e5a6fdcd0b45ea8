// Media queries as this view answers them. The engine skips a feature it
// does not know (so the query matches) and reads `and` as a media type;
// here a query is decided as a browser on a phone in light mode decides it,
// and what is left to the engine is written in the few forms it reads.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "web/Css.h"
#include "web/CssReader.h"

namespace web {

namespace {

using namespace css;

// Bounds equal to kNone or -kNone mean the side is open: notOf and written check `lo > -kNone` and
// `hi < kNone` before they step past or print a bound.
constexpr long kNone = std::numeric_limits<long>::max() / 4;  // no bound on that side
// orOf and andOf throw Unparsed once a decision would exceed this many conjunctions, so that query
// is dropped. For example, anding two six-term decisions gives 36 terms, over the cap.
constexpr std::size_t kMostTerms = 32;                            // conjunctions kept while deciding a list
constexpr double kPixelRatio = 2;                                 // the screen's points to pixels
constexpr int kColorBits = 8;

// A test left to the engine: the page's width or height (of the view or
// the device) within [lo, hi] points, or its orientation.
struct Atom {
    std::string feature;  // "width", "height", "device-width", "device-height", "orientation"
    long lo = -kNone, hi = kNone;
    bool portrait = false;
};
using Conjunction = std::vector<Atom>;
// Any of the conjunctions holds: none is false, an empty one is true.
using Decision = std::vector<Conjunction>;

// kTrue is one empty conjunction, which holds on every screen. kFalse has no conjunctions, so
// nothing can satisfy it.
const Decision kTrue{Conjunction{}};
const Decision kFalse{};

// Every reading step throws this on text it cannot take. engineMedia catches it per
// comma-separated query, so only that query is lost.
struct Unparsed {};  // thrown inside, caught at the query

// An or keeps the conjunctions of both sides side by side.
Decision orOf(Decision a, const Decision& b) {
    for (const auto& c : b) a.push_back(c);
    if (a.size() > kMostTerms) throw Unparsed{};
    return a;
}

// An and distributes: each conjunction of `a` is joined with each of `b`. For example, 2 and 3
// conjunctions give 6, each holding the atoms of one pair.
Decision andOf(const Decision& a, const Decision& b) {
    Decision out;
    for (const auto& x : a)
        for (const auto& y : b) {
            Conjunction c = x;
            c.insert(c.end(), y.begin(), y.end());
            out.push_back(std::move(c));
            if (out.size() > kMostTerms) throw Unparsed{};
        }
    return out;
}

// Negation uses De Morgan: each conjunction becomes an or of its negated atoms, and those ors are
// anded together. An empty conjunction yields an empty `any`, so not-true becomes kFalse; no
// conjunctions leaves kTrue.
Decision notOf(const Decision& d) {
    Decision out = kTrue;
    for (const auto& c : d) {
        // not (a and b ...) = not a or not b ...
        Decision any;
        for (const Atom& atom : c) {
            // An orientation atom is negated by switching between portrait and landscape.
            if (atom.feature == "orientation") {
                Atom flipped = atom;
                flipped.portrait = !atom.portrait;
                any.push_back({flipped});
                continue;
            }
            // A bounded side negates to the integers just beyond it. For example, width in [300,
            // 600] becomes width ≤ 299 or width ≥ 601. An atom with neither bound adds nothing.
            if (atom.lo > -kNone) {
                Atom below = atom;
                below.lo = -kNone;
                below.hi = atom.lo - 1;
                any.push_back({below});
            }
            if (atom.hi < kNone) {
                Atom above = atom;
                above.lo = atom.hi + 1;
                above.hi = kNone;
                any.push_back({above});
            }
        }
        out = andOf(out, any);
    }
    return out;
}

struct Token {
    bool group = false;  // "( ... )", its inside
    std::string text;
};

// Splits a query into bare words and parenthesised groups. A group keeps its inside, with nested
// parentheses, for inParens to read again. An opening parenthesis that never closes throws.
std::vector<Token> tokens(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < s.size()) {
        if (space(s[i])) {
            ++i;
            continue;
        }
        if (s[i] == '(') {
            // Depth starts at 0 and the first character is the '(' itself, so the scan stops at
            // its own matching ')'.
            std::size_t depth = 0, j = i;
            for (; j < s.size(); ++j) {
                if (s[j] == '(') ++depth;
                else if (s[j] == ')' && --depth == 0) break;
            }
            if (j >= s.size()) throw Unparsed{};
            out.push_back({true, std::string(s.substr(i + 1, j - i - 1))});
            i = j + 1;
            continue;
        }
        std::size_t j = i;
        while (j < s.size() && !space(s[j]) && s[j] != '(') ++j;
        out.push_back({false, std::string(s.substr(i, j - i))});
        i = j;
    }
    return out;
}

struct Quantity {
    double value = 0;
    std::string unit;
};

// Reads a leading number with strtod; whatever follows, trimmed, is the unit. For example, "768px"
// gives 768 and "px". Text over 32 characters, no number or an infinite or NaN value gives
// nothing.
std::optional<Quantity> quantity(std::string_view text) {
    const std::string t(trim(text));
    if (t.empty() || t.size() > 32) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || !std::isfinite(v)) return std::nullopt;
    return Quantity{v, std::string(trim(std::string_view(end)))};
}

// A length in points, as media queries measure (1em is the default 16px).
std::optional<double> points(std::string_view text) {
    auto q = quantity(text);
    if (!q) return std::nullopt;
    const std::string& u = q->unit;
    double scale = 0;
    // A number without a unit is read only when it is zero, as px.
    if (u == "px" || (u.empty() && q->value == 0)) scale = 1;
    else if (u == "em" || u == "rem") scale = 16;
    else if (u == "pt") scale = 4.0 / 3;
    else if (u == "pc") scale = 16;
    else if (u == "in") scale = 96;
    else if (u == "cm") scale = 96 / 2.54;
    else if (u == "mm") scale = 9.6 / 2.54;
    else if (u == "q") scale = 2.4 / 2.54;
    else return std::nullopt;
    // For example, "48em" gives 48 × 16 = 768 and "0.5in" gives 48.
    return q->value * scale;
}

// A resolution in pixels per point.
std::optional<double> dppx(std::string_view text) {
    auto q = quantity(text);
    if (!q) return std::nullopt;
    // For example, "192dpi" gives 192 / 96 = 2, the same as "2x".
    if (q->unit == "dppx" || q->unit == "x") return q->value;
    if (q->unit == "dpi") return q->value / 96;
    if (q->unit == "dpcm") return q->value * 2.54 / 96;
    return std::nullopt;
}

enum class Op { Eq, Lt, Le, Gt, Ge };

// Mirrors the operator when the name is on the right: "400px < width" is read as width > 400px.
Op flip(Op op) {
    switch (op) {
    case Op::Lt: return Op::Gt;
    case Op::Le: return Op::Ge;
    case Op::Gt: return Op::Lt;
    case Op::Ge: return Op::Le;
    default: return op;
    }
}

// A small tolerance stops rounding in unit conversions from turning an equal value into an unequal
// one.
bool compare(double have, Op op, double want) {
    const double e = 1e-9;
    switch (op) {
    case Op::Eq: return std::abs(have - want) < e;
    case Op::Lt: return have < want - e;
    case Op::Le: return have <= want + e;
    case Op::Gt: return have > want + e;
    case Op::Ge: return have >= want - e;
    }
    return false;
}

// What this view answers for a feature given by name.
struct Keyword {
    // The first field is matched against the feature name.
    const char* name;
    const char* ours;           // its one value
    // Values outside this list make the test unreadable rather than false.
    std::vector<const char*> known;  // every value the feature may have
    // True only where the view's value is not "none" or "no-preference", which keeps `(name)`
    // alone in line with that value.
    bool boolean;               // whether `(name)` alone holds
};

const std::vector<Keyword>& keywords() {
    // This view reports light mode, a coarse pointer without hover, no scripting and a fast,
    // scrolling screen.
    static const std::vector<Keyword> table = {
        {"prefers-color-scheme", "light", {"light", "dark"}, true},
        {"prefers-reduced-motion", "no-preference", {"no-preference", "reduce"}, false},
        {"prefers-reduced-transparency", "no-preference", {"no-preference", "reduce"}, false},
        {"prefers-reduced-data", "no-preference", {"no-preference", "reduce"}, false},
        {"prefers-contrast", "no-preference", {"no-preference", "more", "less", "custom"}, false},
        {"forced-colors", "none", {"none", "active"}, false},
        {"inverted-colors", "none", {"none", "inverted"}, false},
        {"hover", "none", {"none", "hover"}, false},
        {"any-hover", "none", {"none", "hover"}, false},
        {"pointer", "coarse", {"none", "coarse", "fine"}, true},
        {"any-pointer", "coarse", {"none", "coarse", "fine"}, true},
        {"dynamic-range", "standard", {"standard", "high"}, true},
        {"video-dynamic-range", "standard", {"standard", "high"}, true},
        {"scripting", "none", {"none", "initial-only", "enabled"}, false},
        {"update", "fast", {"none", "slow", "fast"}, true},
        {"display-mode", "browser", {"browser", "fullscreen", "standalone", "minimal-ui", "picture-in-picture"}, true},
        {"overflow-block", "scroll", {"none", "scroll", "paged"}, true},
        {"overflow-inline", "scroll", {"none", "scroll"}, true},
    };
    return table;
}

// A numeric feature this view answers: its value, and how a value given is read.
std::optional<double> ownNumber(const std::string& name, std::string_view given, std::optional<double>& wanted) {
    auto plain = [&](std::string_view t) -> std::optional<double> {
        auto q = quantity(t);
        if (!q || !q->unit.empty()) return std::nullopt;
        return q->value;
    };
    if (name == "color") {
        if (!given.empty()) wanted = plain(given);
        return kColorBits;
    }
    if (name == "color-index" || name == "monochrome" || name == "grid") {
        if (!given.empty()) wanted = plain(given);
        return 0;
    }
    if (name == "resolution") {
        if (!given.empty()) wanted = dppx(given);
        return kPixelRatio;
    }
    if (name == "-webkit-device-pixel-ratio" || name == "device-pixel-ratio") {
        if (!given.empty()) wanted = plain(given);
        return kPixelRatio;
    }
    return std::nullopt;
}

Decision constant(bool holds) { return holds ? kTrue : kFalse; }

Decision span(const std::string& feature, Op op, double px) {
    Atom a;
    a.feature = feature;
    // Clamping keeps the cast within a long for huge or tiny lengths.
    const long n = static_cast<long>(std::clamp(std::floor(px), -1e12, 1e12));
    // Bounds are whole points. For example, width < 600 gives hi 599 and width < 600.5 gives hi
    // 600. Likewise width ≥ 600.5 gives lo 601, and width = 600.5 can never hold.
    const bool whole = std::floor(px) == px;
    switch (op) {
    case Op::Eq:
        if (!whole) return kFalse;
        a.lo = a.hi = n;
        break;
    case Op::Lt: a.hi = whole ? n - 1 : n; break;
    case Op::Le: a.hi = n; break;
    case Op::Gt: a.lo = n + 1; break;
    case Op::Ge: a.lo = whole ? n : n + 1; break;
    }
    return {Conjunction{a}};
}

// One feature test, `name` with `op` against `value` ("" for `(name)`).
Decision feature(std::string name, Op op, std::string_view value, bool prefixed) {
    // The old min-/max- forms.
    if (!prefixed) {
        // The unprefixed "min-width: 768px" is read as width ≥ 768. `prefixed` is true in the
        // recursive call, so the remaining name is not unwrapped a second time.
        for (const char* p : {"min-", "max-"})
            if (name.rfind(p, 0) == 0 && !value.empty() && op == Op::Eq) {
                // "min-" and "max-" are both four characters; p[1] tells them apart.
                std::string rest = name.substr(4);
                return feature(rest, p[1] == 'i' ? Op::Ge : Op::Le, value, true);
            }
        // The vendor ratio forms map to the one ratio ownNumber answers, compared with ≥ or ≤.
        if (name.rfind("-webkit-min-device-pixel-ratio", 0) == 0 || name == "min--moz-device-pixel-ratio")
            return feature("-webkit-device-pixel-ratio", Op::Ge, value, true);
        if (name.rfind("-webkit-max-device-pixel-ratio", 0) == 0 || name == "max--moz-device-pixel-ratio")
            return feature("-webkit-device-pixel-ratio", Op::Le, value, true);
    }
    if (name == "-moz-device-pixel-ratio") name = "-webkit-device-pixel-ratio";
    // Viewport and device sizes are left to the engine as atoms, because only it knows the page's
    // width at layout.
    if (name == "width" || name == "height" || name == "device-width" || name == "device-height") {
        if (value.empty()) return kTrue;  // never zero
        auto px = points(value);
        if (!px) throw Unparsed{};
        return span(name, op, *px);
    }
    if (name == "orientation") {
        if (value.empty()) return kTrue;
        // Orientation takes only `:` or `=` with one of its two words.
        if (op != Op::Eq || (value != "portrait" && value != "landscape")) throw Unparsed{};
        Atom a;
        a.feature = "orientation";
        a.portrait = value == "portrait";
        return {Conjunction{a}};
    }
    for (const Keyword& k : keywords()) {
        if (name != k.name) continue;
        // A value given to a keyword feature must be one it knows, compared with `:` or `=`. It
        // holds only when it is the view's own value, so "(prefers-color-scheme: dark)" is false.
        if (value.empty()) return constant(k.boolean);
        if (op != Op::Eq || std::none_of(k.known.begin(), k.known.end(), [&](const char* v) { return value == v; }))
            throw Unparsed{};
        if (name == "color-gamut") return constant(value == "srgb");
        return constant(value == k.ours);
    }
    if (name == "color-gamut") {
        if (value.empty()) return kTrue;
        if (op != Op::Eq || (value != "srgb" && value != "p3" && value != "rec2020")) throw Unparsed{};
        return constant(value == "srgb");
    }
    std::optional<double> wanted;
    if (auto have = ownNumber(name, value, wanted)) {
        // Without a value, the test holds when the view's number is nonzero: `(color)` holds,
        // since 8 is not 0, and `(monochrome)` does not.
        if (value.empty()) return constant(*have != 0);
        if (!wanted) throw Unparsed{};
        return constant(compare(*have, op, *wanted));
    }
    // A feature this view does not know (or one it cannot weigh).
    throw Unparsed{};
}

bool identifier(std::string_view s) {
    // Letters, digits, '-' and '_', not starting with a digit. A leading '-' still passes, so
    // "-5px" counts.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; }) &&
           !std::isdigit(static_cast<unsigned char>(s[0]));
}

// `a op b` or `a op b op c` of a range test.
Decision range(std::string_view text) {
    std::vector<std::string> parts;
    std::vector<Op> ops;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '<' && c != '>' && c != '=') continue;
        parts.emplace_back(trim(text.substr(start, i - start)));
        const bool eq = i + 1 < text.size() && text[i + 1] == '=' && c != '=';
        ops.push_back(c == '=' ? Op::Eq : c == '<' ? (eq ? Op::Le : Op::Lt) : (eq ? Op::Ge : Op::Gt));
        i += eq ? 1 : 0;
        start = i + 1;
    }
    parts.emplace_back(trim(text.substr(start)));
    if (parts.size() == 2) {
        if (identifier(parts[0]) && !std::isdigit(static_cast<unsigned char>(parts[0][0])) && parts[0] != "-")
            if (!quantity(parts[0])) return feature(parts[0], ops[0], parts[1], true);
        if (identifier(parts[1])) return feature(parts[1], flip(ops[0]), parts[0], true);
        throw Unparsed{};
    }
    // With three parts, the name must sit in the middle and both operators must point the same
    // way. For example, "400px < width <= 800px" becomes width ≥ 401 and width ≤ 800.
    if (parts.size() == 3 && identifier(parts[1]) && ops[0] != Op::Eq && ops[1] != Op::Eq &&
        ((ops[0] == Op::Lt || ops[0] == Op::Le) == (ops[1] == Op::Lt || ops[1] == Op::Le)))
        return andOf(feature(parts[1], flip(ops[0]), parts[0], true), feature(parts[1], ops[1], parts[2], true));
    throw Unparsed{};
}

Decision condition(const std::vector<Token>& t, std::size_t from, bool orAllowed);

Decision inParens(const std::string& inside) {
    const std::string_view s = trim(inside);
    if (s.empty()) throw Unparsed{};
    const auto inner = tokens(s);
    // A group that opens with '(' or is `not (…)` is a nested condition, and `or` is allowed there
    // again.
    if (s.front() == '(' || (!inner.empty() && !inner[0].group && inner[0].text == "not" && inner.size() == 2 && inner[1].group))
        return condition(inner, 0, true);
    // A colon is checked before comparison signs, so "width: 600px" is an ordinary feature test.
    // An empty value after the colon throws.
    if (const auto colon = s.find(':'); colon != std::string_view::npos) {
        const std::string name(trim(s.substr(0, colon)));
        const std::string value(trim(s.substr(colon + 1)));
        if (!identifier(name) || value.empty()) throw Unparsed{};
        return feature(name, Op::Eq, value, false);
    }
    if (s.find_first_of("<>=") != std::string_view::npos) return range(s);
    if (!identifier(s)) throw Unparsed{};
    return feature(std::string(s), Op::Eq, "", false);
}

// `not` must be followed by exactly one group and nothing more. Otherwise the groups must be
// joined by a single joiner throughout, since mixing `and` with `or` throws.
Decision condition(const std::vector<Token>& t, std::size_t from, bool orAllowed) {
    if (from >= t.size()) throw Unparsed{};
    if (!t[from].group && t[from].text == "not") {
        if (t.size() != from + 2 || !t[from + 1].group) throw Unparsed{};
        return notOf(inParens(t[from + 1].text));
    }
    if (!t[from].group) throw Unparsed{};
    Decision d = inParens(t[from].text);
    std::string joiner;
    for (std::size_t i = from + 1; i < t.size(); i += 2) {
        if (t[i].group || i + 1 >= t.size() || !t[i + 1].group) throw Unparsed{};
        if (t[i].text != "and" && t[i].text != "or") throw Unparsed{};
        if (!joiner.empty() && joiner != t[i].text) throw Unparsed{};
        joiner = t[i].text;
        // After a media type, orAllowed is false: "screen and (a) or (b)" is unreadable.
        if (joiner == "or" && !orAllowed) throw Unparsed{};
        const Decision next = inParens(t[i + 1].text);
        d = joiner == "and" ? andOf(d, next) : orOf(d, next);
    }
    return d;
}

Decision query(std::string_view text) {
    const auto t = tokens(text);
    if (t.empty()) throw Unparsed{};
    std::size_t i = 0;
    bool negate = false, only = false;
    // `not` or `only` counts as a prefix only when a bare word, the media type, follows it.
    if (!t[0].group && (t[0].text == "not" || t[0].text == "only") && t.size() > 1 && !t[1].group) {
        negate = t[0].text == "not";
        only = !negate;
        i = 1;
    }
    // A condition with no media type. A `not` here negates only the group that follows it.
    if (t[i].group || (t[i].text == "not" && !negate && !only)) {
        if (negate || only) throw Unparsed{};
        return condition(t, 0, true);
    }
    const std::string& type = t[i].text;
    static const char* const kTypes[] = {"all", "screen", "print", "speech", "tty", "tv", "projection",
                                         "handheld", "braille", "embossed", "aural"};
    if (type == "and" || type == "or" || type == "not" || type == "only" || type == "layer" || !identifier(type))
        throw Unparsed{};
    const bool known = std::any_of(std::begin(kTypes), std::end(kTypes), [&](const char* k) { return type == k; });
    // Only "all" and "screen" hold. Any other type, known or not, is false rather than unreadable.
    Decision d = constant(known && (type == "all" || type == "screen"));
    ++i;
    if (i < t.size()) {
        if (t[i].group || t[i].text != "and" || i + 1 >= t.size()) throw Unparsed{};
        d = andOf(d, condition(t, i + 1, false));
    }
    // A leading `not` negates the type together with its conditions: "not print" is notOf(kFalse),
    // which is kTrue.
    return negate ? notOf(d) : d;
}

// Writes each atom in the min-/max- pixel form the engine reads. For example, width in [401, 800]
// becomes "(min-width: 401px) and (max-width: 800px)", and a conjunction with no atoms becomes
// "all".
std::string written(const Conjunction& c) {
    std::string out;
    auto add = [&](const std::string& test) {
        if (!out.empty()) out += " and ";
        out += test;
    };
    for (const Atom& a : c) {
        if (a.feature == "orientation") {
            add(a.portrait ? "(orientation: portrait)" : "(orientation: landscape)");
            continue;
        }
        if (a.lo > -kNone) add("(min-" + a.feature + ": " + std::to_string(a.lo) + "px)");
        if (a.hi < kNone) add("(max-" + a.feature + ": " + std::to_string(a.hi) + "px)");
    }
    return out.empty() ? "all" : out;
}

// A size atom whose low bound exceeds its high bound, such as width ≥ 800 together with width ≤
// 400, can never hold.
bool impossible(const Conjunction& c) {
    return std::any_of(c.begin(), c.end(), [](const Atom& a) { return a.feature != "orientation" && a.lo > a.hi; });
}

}  // namespace

std::string engineMedia(std::string_view list) {
    // Lower-casing first makes every name and keyword comparison above case-blind.
    const std::string text = lower(trim(list));
    if (text.empty()) return "all";
    Decision all;
    std::size_t depth = 0, start = 0;
    // Each comma-separated query is ored into `all`; a query that throws adds nothing.
    auto one = [&](std::string_view q) {
        try {
            all = orOf(all, query(trim(q)));
        } catch (const Unparsed&) {
            // A query that cannot be read never matches; the rest of the list stands.
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A stray ')' without a partner leaves depth at zero, so the commas after it still split
        // the list.
        if (text[i] == '(') ++depth;
        else if (text[i] == ')' && depth > 0) --depth;
        else if (text[i] == ',' && depth == 0) {
            one(std::string_view(text).substr(start, i - start));
            start = i + 1;
        }
    }
    one(std::string_view(text).substr(start));
    std::string out;
    for (const auto& c : all) {
        if (impossible(c)) continue;
        const std::string w = written(c);
        // One conjunction that always holds makes the whole list hold, so the remaining parts are
        // not written.
        if (w == "all") return "all";
        if (!out.empty()) out += ", ";
        out += w;
    }
    // No surviving conjunction means nothing can match. For example, "print" gives "not all",
    // while "print, (min-width: 600px)" gives "(min-width: 600px)".
    return out.empty() ? "not all" : out;
}

}  // namespace web
