/*
 * Rewrites page CSS into text the layout engine reads. Writer walks a stylesheet, keeping @import
 * lines, @media blocks and style rules within CssLimits. Each declaration goes through
 * declaration, which reduces calc(), writes colours as hex or rgba(), maps sticky and unknown
 * positions, flattens backgrounds and borders to what the engine shows, and drops what the engine
 * cannot read. A sheet that grows past its byte or selector bounds is cut back to a whole rule and
 * marked shortened; tidyDeclarations does the same work for a bare declaration list.
 */
#include "web/Css.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <optional>

#include <litehtml/litehtml.h>

#include "web/CssReader.h"
#include "web/Flow.h"
#include "web/Calc.h"
#include "web/Vars.h"

namespace web {

namespace {

using namespace css;

// Splits `s` at `separator` (or at spaces when it is ' ') outside brackets
// and strings; empty parts are left out.
std::vector<std::string_view> split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    std::size_t depth = 0, start = 0;
    // Parts are trimmed, so runs of spaces or a trailing separator yield no empty part.
    auto cut = [&](std::size_t end) {
        const std::string_view part = trim(s.substr(start, end - start));
        if (!part.empty()) parts.push_back(part);
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // A backslash escapes the next character, so an escaped separator or bracket does not
        // count.
        if (c == '\\') {
            ++i;
        } else if (c == '"' || c == '\'') {
            i = pastString(s, i) - 1;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (depth > 0) --depth;
        } else if (depth == 0 && (separator == ' ' ? space(c) || c == '/' : c == separator)) {
            cut(i);
            if (separator == ' ' && c == '/') parts.push_back("/");
            start = i + 1;
        }
    }
    cut(s.size());
    return parts;
}

// How deep brackets nest in `s`.
std::size_t nesting(std::string_view s) {
    // All three bracket kinds count together: "a(b[c])" is 2 deep; strings and escapes are skipped
    // as in split.
    std::size_t depth = 0, most = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\') ++i;
        else if (c == '"' || c == '\'') i = pastString(s, i) - 1;
        else if (c == '(' || c == '[' || c == '{') most = std::max(most, ++depth);
        else if ((c == ')' || c == ']' || c == '}') && depth > 0) --depth;
    }
    return most;
}

// ---- colours ----

struct Number {
    double value = 0;
    std::string unit;  // lower case: "", "%", "deg", ...
};

std::optional<Number> number(std::string_view token) {
    std::string t = lower(trim(token));
    // "none" reads as a plain 0, as colour functions allow for a missing channel.
    if (t == "none") return Number{0, ""};
    // More than 32 characters is refused before strtod sees it.
    if (t.empty() || t.size() > 32) return std::nullopt;
    const char* begin = t.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(v)) return std::nullopt;
    Number n{v, std::string(end)};
    // Only percentages and angle units are accepted; a length such as "10px" is not a number here.
    if (!n.unit.empty() && n.unit != "%" && n.unit != "deg" && n.unit != "rad" && n.unit != "grad" && n.unit != "turn")
        return std::nullopt;
    return n;
}

double hueDegrees(const Number& n) {
    if (n.unit == "rad") return n.value * 180 / M_PI;
    // A value without an angle unit is taken as degrees; a grad is 0.9 degrees and a turn 360.
    if (n.unit == "grad") return n.value * 0.9;
    if (n.unit == "turn") return n.value * 360;
    return n.value;
}

// A channel: a number of `full`, or a percentage of it.
double channel(const Number& n, double full) { return n.unit == "%" ? n.value / 100 * full : n.value; }

struct Rgba {
    double r, g, b, a;  // 0..1
};

std::string written(Rgba c) {
    // Each channel is clamped to 0..1 and scaled to 0..255: 0.5 gives 128.
    auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char text[64];
    const double a = std::clamp(c.a, 0.0, 1.0);
    // Opaque colours are written "#rrggbb", others as rgba() with three significant digits of
    // alpha: 136/255 prints as 0.533.
    if (a >= 1) std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
    else std::snprintf(text, sizeof text, "rgba(%d, %d, %d, %.3g)", byte(c.r), byte(c.g), byte(c.b), a);
    return text;
}

Rgba fromHsl(double h, double s, double l, double a) {
    // The hue is brought into 0 to 360 first: -30 becomes 330.
    h = std::fmod(h, 360.0);
    if (h < 0) h += 360;
    s = std::clamp(s, 0.0, 1.0);
    l = std::clamp(l, 0.0, 1.0);
    // For hsl(0, 100%, 50%), t is 0.5: f(0) has k 0 and gives 1, while f(8) and f(4) give 0, so
    // the result is pure red.
    auto f = [&](double n) {
        const double k = std::fmod(n + h / 30, 12.0);
        const double t = s * std::min(l, 1 - l);
        return l - t * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
    };
    return {f(0), f(8), f(4), a};
}

double gammaEncoded(double linear) {
    const double v = std::clamp(linear, 0.0, 1.0);
    // The sRGB transfer curve, after clamping the linear value to 0..1, so colours outside the
    // gamut are clipped.
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

Rgba fromOklab(double L, double a, double b, double alpha) {
    const double l_ = L + 0.3963377774 * a + 0.2158037573 * b;
    const double m_ = L - 0.1055613458 * a - 0.0638541728 * b;
    const double s_ = L - 0.0894841775 * a - 1.2914855480 * b;
    // The three mixed values are cubed back to linear light before being mixed into red, green and
    // blue.
    const double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    return {gammaEncoded(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
            gammaEncoded(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
            gammaEncoded(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s), alpha};
}

std::optional<Rgba> colorFunction(const std::string& name, std::string_view args) {
    std::vector<Number> values;
    std::optional<Number> alpha;
    bool slash = false;
    // Space- and comma-separated arguments read alike, so "rgb(1 2 3)" and "rgb(1, 2, 3)" both
    // give three values.
    for (std::string_view part : split(args, ' ')) {
        for (std::string_view piece : split(part, ',')) {
            if (piece == "/") {
                // A slash is allowed once, right after the third value, and only one value may
                // follow it.
                if (slash || values.size() != 3) return std::nullopt;
                slash = true;
                continue;
            }
            auto n = number(piece);
            if (!n) return std::nullopt;
            if (slash) {
                if (alpha) return std::nullopt;
                alpha = n;
            } else {
                values.push_back(*n);
            }
        }
    }
    // Four values without a slash are the comma form's alpha, as in rgba(0, 0, 0, 0.5).
    if (!slash && values.size() == 4) {
        alpha = values.back();
        values.pop_back();
    }
    if (values.size() != 3) return std::nullopt;
    // Alpha is a fraction of 1 or a percentage: 50% gives 0.5; it is clamped to 0..1 and defaults
    // to opaque.
    const double a = alpha ? std::clamp(channel(*alpha, 1), 0.0, 1.0) : 1.0;
    if (name == "rgb" || name == "rgba")
        return Rgba{channel(values[0], 255) / 255, channel(values[1], 255) / 255, channel(values[2], 255) / 255, a};
    if (name == "hsl" || name == "hsla")
        return fromHsl(hueDegrees(values[0]), channel(values[1], 100) / 100, channel(values[2], 100) / 100, a);
    if (name == "hwb") {
        double w = channel(values[1], 100) / 100, k = channel(values[2], 100) / 100;
        // When whiteness and blackness add up to 1 or more the colour is grey, w / (w + k): hwb(0
        // 60% 60%) gives 0.5 in each channel.
        if (w + k >= 1) return Rgba{w / (w + k), w / (w + k), w / (w + k), a};
        Rgba c = fromHsl(hueDegrees(values[0]), 1, 0.5, a);
        // Otherwise the pure hue is scaled by 1 - w - k and lifted by w.
        for (double* v : {&c.r, &c.g, &c.b}) *v = *v * (1 - w - k) + w;
        return c;
    }
    if (name == "oklab")
        return fromOklab(channel(values[0], 1), channel(values[1], 0.4), channel(values[2], 0.4), a);
    if (name == "oklch") {
        // oklch's chroma and hue become oklab's a and b: a hue of 0 puts all the chroma into a.
        const double h = hueDegrees(values[2]) * M_PI / 180, c = channel(values[1], 0.4);
        return fromOklab(channel(values[0], 1), c * std::cos(h), c * std::sin(h), a);
    }
    return std::nullopt;
}

// A colour keyword (in lower case) as "#rrggbb", or "". The engine's table
// spells its names "AliceBlue" and misses or misspells a few of the names
// browsers know; a name is a name in any letter case.
std::string namedColor(const std::string& name) {
    if (name.empty() || name.size() > 32) return {};
    // These two names are answered before the engine's table is searched, so its entries cannot
    // change them.
    if (name == "rebeccapurple") return "#663399";
    if (name == "mediumpurple") return "#9370db";
    // The table is scanned up to its entry with no name; both sides are lowered, and entries whose
    // value is not a '#' code are passed over.
    for (const litehtml::def_color* c = litehtml::g_def_colors; c->name; ++c)
        if (c->rgb && c->rgb[0] == '#' && lower(c->name) == name) return lower(c->rgb);
    return {};
}

int hexDigit(char c) {
    // Only lower-case hex digits are read: callers lower the text first.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Whether every var() in `value` names a custom property ("--name"): the
// engine looks any other name up among the declarations it holds, ours
// included, and may substitute a value into itself for ever.
bool plainVariables(std::string_view value) {
    const std::string v = lower(value);
    for (std::size_t at = v.find("var("); at != std::string::npos; at = v.find("var(", at + 4)) {
        std::size_t name = at + 4;
        while (name < v.size() && space(v[name])) ++name;
        // Spaces after "var(" are skipped, so "var( --x)" passes, while one "var(color)" fails the
        // whole value.
        if (v.compare(name, 2, "--") != 0) return false;
    }
    return true;
}

// ---- calc() ----

bool oneOf(const std::string& word, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == w; });
}


// A length as a sum of terms by unit: absolute units in px, and "%", "em",
// "rem", "vw", "vh", "vmin", "vmax", "ex", "ch"; "" a plain number.
using Terms = std::map<std::string, double>;

// Parses one calc() expression by recursive descent, sum over product over factor, into Terms
// holding a coefficient per unit; run fails unless the whole text is consumed.
class CalcParser {
public:
    explicit CalcParser(std::string_view s) : s_(s) {}
    std::optional<Terms> run() {
        auto t = sum(0);
        skip();
        if (!t || pos_ != s_.size()) return std::nullopt;
        return t;
    }

private:
    void skip() {
        while (pos_ < s_.size() && space(s_[pos_])) ++pos_;
    }
    // Terms count as a plain number when every entry with a unit is zero, so "2 * (10px - 10px)"
    // can still multiply.
    static bool unitless(const Terms& t) {
        return std::all_of(t.begin(), t.end(), [](const auto& kv) { return kv.first.empty() || kv.second == 0; });
    }
    static double plain(const Terms& t) {
        auto it = t.find("");
        return it == t.end() ? 0 : it->second;
    }
    std::optional<Terms> sum(int depth) {
        auto left = product(depth);
        for (;;) {
            if (!left) return std::nullopt;
            skip();
            if (pos_ >= s_.size() || (s_[pos_] != '+' && s_[pos_] != '-')) return left;
            const double sign = s_[pos_++] == '+' ? 1 : -1;
            auto right = product(depth);
            if (!right) return std::nullopt;
            // Terms add unit by unit: "100% - 40px + 10px" gives 100 under % and -30 under px.
            for (const auto& [unit, v] : *right) (*left)[unit] += sign * v;
        }
    }
    std::optional<Terms> product(int depth) {
        auto left = factor(depth);
        for (;;) {
            if (!left) return std::nullopt;
            skip();
            if (pos_ >= s_.size() || (s_[pos_] != '*' && s_[pos_] != '/')) return left;
            const bool divide = s_[pos_++] == '/';
            auto right = factor(depth);
            if (!right) return std::nullopt;
            if (divide) {
                // Division needs a plain, non-zero divisor; a length over a length, or over 0,
                // fails.
                if (!unitless(*right) || plain(*right) == 0) return std::nullopt;
                for (auto& kv : *left) kv.second /= plain(*right);
            } else if (unitless(*right)) {
                for (auto& kv : *left) kv.second *= plain(*right);
            } else if (unitless(*left)) {
                const double k = plain(*left);
                left = right;
                for (auto& kv : *left) kv.second *= k;
            } else {
                return std::nullopt;
            }
        }
    }
    std::optional<Terms> factor(int depth) {
        skip();
        // Nesting deeper than 8 groups fails, which bounds the recursion.
        if (depth > 8 || pos_ >= s_.size()) return std::nullopt;
        if (s_[pos_] == '(' || lower(s_.substr(pos_, 5)) == "calc(") {
            // Both "(" and "calc(" open a group: the parser moves past its "(", reads a sum and
            // needs the matching ")".
            pos_ = s_.find('(', pos_) + 1;
            auto inner = sum(depth + 1);
            skip();
            if (!inner || pos_ >= s_.size() || s_[pos_] != ')') return std::nullopt;
            ++pos_;
            return inner;
        }
        // strtod reads a copy of at most 40 characters, so the view needs no terminator and no
        // number runs on past that.
        const std::string rest(s_.substr(pos_, 40));
        char* end = nullptr;
        const double v = std::strtod(rest.c_str(), &end);
        if (end == rest.c_str() || !std::isfinite(v)) return std::nullopt;
        pos_ += static_cast<std::size_t>(end - rest.c_str());
        std::size_t u = pos_;
        while (u < s_.size() && (std::isalpha(static_cast<unsigned char>(s_[u])) || s_[u] == '%')) ++u;
        const std::string unit = lower(s_.substr(pos_, u - pos_));
        pos_ = u;
        static const std::map<std::string, double> absolute = {
            {"px", 1}, {"pt", 4.0 / 3}, {"pc", 16}, {"in", 96}, {"cm", 96 / 2.54}, {"mm", 9.6 / 2.54}, {"q", 2.4 / 2.54}};
        if (auto a = absolute.find(unit); a != absolute.end()) return Terms{{"px", v * a->second}};
        // Relative units stay as their own terms, known only at layout; any other unit fails the
        // calc().
        if (unit.empty() || oneOf(unit, {"%", "em", "rem", "vw", "vh", "vmin", "vmax", "ex", "ch"})) return Terms{{unit, v}};
        return std::nullopt;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

std::string number(double v) {
    char text[32];
    // Four significant digits, and anything within 1e-9 of zero prints as 0: 1/3 prints "0.3333",
    // 1e-12 prints "0".
    std::snprintf(text, sizeof text, "%.4g", std::abs(v) < 1e-9 ? 0.0 : v);
    return text;
}

// Properties whose calc() of mixed units is worked out once the page is
// laid out (see Calc.h).
const std::set<std::string>& calcProperties() {
    // The same properties as kLengths in Calc.cpp; a mixed calc() in any other property drops the
    // declaration.
    static const std::set<std::string> table = {
        "width", "min-width", "max-width", "height", "min-height", "max-height", "margin-top", "margin-right",
        "margin-bottom", "margin-left", "padding-top", "padding-right", "padding-bottom", "padding-left", "top",
        "right", "bottom", "left", "text-indent"};
    return table;
}

// Each calc() in `value` reduced to one length. A calc() of mixed units
// that is the whole value: none, and `mixed` holds its terms.
std::optional<std::string> reducedCalcs(std::string_view value, std::string& mixed) {
    std::string out;
    std::size_t i = 0;
    while (i < value.size()) {
        // calc( is found in a lowered copy; its positions match the original since lowering keeps
        // the length.
        const auto at = lower(value).find("calc(", i);
        if (at == std::string::npos) break;
        out.append(value.substr(i, at - i));
        std::size_t depth = 0, end = at + 4;
        // The scan starts at calc's "(" and stops at its matching ")"; an unbalanced calc() fails
        // the whole value.
        for (; end < value.size(); ++end) {
            if (value[end] == '(') ++depth;
            else if (value[end] == ')' && --depth == 0) break;
        }
        if (end >= value.size()) return std::nullopt;
        auto terms = CalcParser(value.substr(at, end + 1 - at)).run();
        if (!terms) return std::nullopt;
        std::vector<std::pair<std::string, double>> used;
        for (const auto& [unit, v] : *terms)
            if (v != 0) used.emplace_back(unit, v);
        // Units whose sum is 0 are dropped: "calc(2 * 8px) auto" becomes "16px auto", and a calc()
        // that cancels out becomes "0".
        if (used.size() <= 1) {
            out += used.empty() ? "0" : number(used[0].second) + used[0].first;
        } else {
            // A mixed length is kept only as the whole value, with no plain-number term; "%" is
            // written "pct", so "calc(100% - 40px)" becomes "calc( 100pct -40px )".
            if (!trim(value.substr(0, at)).empty() || !trim(value.substr(end + 1)).empty() ||
                std::any_of(used.begin(), used.end(), [](const auto& u) { return u.first.empty(); }))
                return std::nullopt;
            mixed = "calc(";
            for (const auto& [unit, v] : used) mixed += " " + number(v) + (unit == "%" ? "pct" : unit);
            mixed += " )";
            return std::nullopt;
        }
        i = end + 1;
    }
    out.append(value.substr(std::min(i, value.size())));
    return out;
}

// ---- declarations ----


bool isLength(std::string_view token) {
    auto n = number(token);
    // A plain number or percentage counts as a length; an angle does not.
    if (n) return n->unit.empty() || n->unit == "%";
    const std::string t = lower(token);
    const char* begin = t.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(v)) return false;
    const std::string unit(end);
    return oneOf(unit, {"px", "em", "rem", "ex", "ch", "pt", "pc", "cm", "mm", "in", "q", "vw", "vh", "vmin", "vmax"});
}

bool colorProperty(const std::string& name) {
    return oneOf(name, {"color", "background-color", "border-color", "border-top-color", "border-right-color",
                        "border-bottom-color", "border-left-color", "outline-color", "text-decoration-color"});
}

bool gradient(const std::string& function) {
    std::string f = function;
    // One vendor prefix and then one "repeating-" are stripped, so
    // "-webkit-repeating-linear-gradient" counts.
    for (const char* prefix : {"-webkit-", "-moz-", "-o-", "-ms-"})
        if (f.rfind(prefix, 0) == 0) f = f.substr(std::string_view(prefix).size());
    if (f.rfind("repeating-", 0) == 0) f = f.substr(10);
    return f == "linear-gradient" || f == "radial-gradient" || f == "conic-gradient";
}

std::string_view functionArguments(std::string_view token) {
    const auto open = token.find('(');
    // The token must end in ")": the result is the text between its first "(" and its last
    // character.
    return token.substr(open + 1, token.size() - open - 2);
}

// A gradient's first colour stop.
std::string firstStop(std::string_view token) {
    for (std::string_view stop : split(functionArguments(token), ',')) {
        // A stop's first word is taken as its colour; stops whose first word is not a colour are
        // passed over.
        const auto words = split(stop, ' ');
        if (words.empty()) continue;
        std::string c = normalizedColor(words.front());
        if (!c.empty()) return c;
    }
    return {};
}

bool backgroundWord(const std::string& w) {
    return oneOf(w, {"repeat", "repeat-x", "repeat-y", "no-repeat", "space", "round", "scroll", "fixed", "local",
                     "left", "right", "top", "bottom", "center", "border-box", "padding-box", "content-box", "none",
                     "auto", "cover", "contain", "/"});
}

bool borderWord(const std::string& w) {
    return oneOf(w, {"thin", "medium", "thick", "none", "hidden", "dotted", "dashed", "solid", "double", "groove",
                     "ridge", "inset", "outset"});
}

// "name: value" as the engine should read it, or "" to leave it out.
std::string declaration(const std::string& name, std::string_view value) {
    std::string important;
    // A trailing "!important" is split off here and added back by out to whatever declaration is
    // written.
    if (const auto bang = value.rfind('!'); bang != std::string_view::npos &&
                                            lower(trim(value.substr(bang + 1))) == "important") {
        important = " !important";
        value = trim(value.substr(0, bang));
    }
    if (value.empty()) return {};
    const std::string lv = lower(value);
    // Values the engine knows nothing of: browsers would compute them, the
    // engine would take them for a colour.
    if (oneOf(lv, {"initial", "unset", "revert", "revert-layer"}) || lv.find("env(") != std::string::npos) return {};
    auto out = [&](const std::string& n, std::string_view v) { return n + ": " + std::string(v) + important; };
    // A calc() holding var() is left to the var() branch, since its terms are known only per
    // element.
    if (lv.find("calc(") != std::string::npos && lv.find("var(") == std::string::npos) {
        std::string mixed;
        auto reduced = reducedCalcs(value, mixed);
        const auto laidOut = calcProperties().find(name);
        // A mixed calc() is kept in our form only for properties Calc.cpp resolves; any other
        // property drops it.
        if (!mixed.empty() && laidOut != calcProperties().end()) return out(name, mixed);
        if (!reduced) return {};
        // The reduced value goes through declaration again, with its !important, so colours and
        // shorthands in it are rewritten too.
        return declaration(name, *reduced + important);
    }
    // Resolved per element once the cascade is known (see Vars.h); the
    // text of a generated box is not.
    if (lv.find("var(") != std::string::npos) {
        if (name == "content" || !plainVariables(value)) return {};
        std::string v(value);
        // Each var( is rewritten in lower case, whatever case the page used.
        for (std::size_t at = 0; (at = lower(v).find("var(", at)) != std::string::npos; at += 4) v.replace(at, 3, "var");
        return out(name, v);
    }
    // Sticky boxes are relative ones to the engine, marked so that layout
    // keeps them in place (see Flow.h); the mark goes with every position
    // so that it cascades as the position does. Positions the engine does
    // not know it takes for fixed: browsers ignore them.
    if (name == kStickyMark) return {};
    if (name == "position") {
        const bool sticky = lv == "sticky" || lv == "-webkit-sticky";
        if (!sticky && !oneOf(lv, {"static", "relative", "absolute", "fixed", "inherit"})) return {};
        // position: sticky becomes relative with the mark 1; every other kept position carries 0,
        // so a sticky mark from an earlier rule is reset with it.
        return out(name, sticky ? "relative" : lv) + "; " + out(kStickyMark, sticky ? "1" : "0");
    }
    // The engine knows no relative font sizes; these are a browser's steps.
    if (name == "font-size" && (lv == "smaller" || lv == "larger")) return out(name, lv == "smaller" ? "0.833em" : "1.2em");
    if (colorProperty(name)) {
        if (lv == "inherit") return out(name, lv);
        // The engine has no current colour: for the text's own colour it is
        // the inherited one; elsewhere the engine's default stands.
        if (lv == "currentcolor") return name == "color" ? out(name, "inherit") : std::string();
        std::string colors;
        // Each space-separated token must be a colour, as border-color takes up to four; one
        // unreadable token drops the whole declaration.
        for (std::string_view token : split(value, ' ')) {
            const std::string c = normalizedColor(token);
            if (c.empty()) return {};
            if (!colors.empty()) colors += ' ';
            colors += c;
        }
        return out(name, colors);
    }
    if (name == "background" || name == "background-image") {
        if (lv == "inherit") return out(name, lv);
        // Layers split at commas; only the last may carry a colour.
        const auto layers = split(value, ',');
        std::string stop;  // the first gradient's first colour
        std::string words, image;
        bool hasColor = false;
        for (std::size_t i = 0; i < layers.size(); ++i) {
            const bool last = i + 1 == layers.size();
            for (std::string_view token : split(layers[i], ' ')) {
                const std::string fn = functionName(token), lt = lower(token);
                if (gradient(fn)) {
                    // Gradients are not drawn; only the first one's first stop is kept.
                    if (stop.empty()) stop = firstStop(token);
                    continue;
                }
                if (fn == "url") {
                    // The engine shows one image: the first.
                    if (image.empty()) image = std::string(token);
                    continue;
                }
                if (name == "background-image") {
                    if (lt == "none") continue;
                    return {};
                }
                // Earlier layers give only their images; words and lengths in them are passed
                // over, and anything else drops the declaration.
                if (!last) {
                    if (backgroundWord(lt) || isLength(token)) continue;
                    return {};
                }
                std::string word;
                // currentcolor is dropped, leaving the engine's default colour.
                if (lt == "currentcolor") continue;
                if (backgroundWord(lt) || isLength(token)) {
                    word = lt;
                } else {
                    word = normalizedColor(token);
                    if (word.empty()) return {};
                    hasColor = true;
                }
                if (!words.empty()) words += ' ';
                words += word;
            }
        }
        if (name == "background-image") {
            // A gradient covers the box: its first colour stands for it.
            std::string result = out(name, image.empty() ? "none" : image);
            if (!stop.empty()) result += "; " + out("background-color", stop);
            return result;
        }
        std::string all = image;
        // The gradient's stop stands in as the colour only when the last layer names none.
        if (!stop.empty() && !hasColor) all += (all.empty() ? "" : " ") + stop;
        if (!words.empty()) all += (all.empty() ? "" : " ") + words;
        return all.empty() ? std::string() : out(name, all);
    }
    if (oneOf(name, {"border", "border-top", "border-right", "border-bottom", "border-left", "outline"})) {
        if (lv == "inherit") return out(name, lv);
        std::string words;
        for (std::string_view token : split(value, ' ')) {
            const std::string lt = lower(token);
            if (lt == "currentcolor") continue;
            // Border words and lengths stay as written, in lower case; any other token must be a
            // colour.
            std::string word = borderWord(lt) || isLength(token) ? lt : normalizedColor(token);
            if (word.empty()) return {};
            if (!words.empty()) words += ' ';
            words += word;
        }
        return out(name, words);
    }
    return out(name, value);
}

bool propertyName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    // One leading hyphen is allowed, then a letter: "-webkit-box" passes, "--x" and "9a" do not.
    std::size_t i = name[0] == '-' ? 1 : 0;
    if (i >= name.size() || !std::isalpha(static_cast<unsigned char>(name[i]))) return false;
    return std::all_of(name.begin() + i, name.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

// "--name", the name of a custom property.
bool customName(std::string_view name) {
    // Bytes of 0x80 and above are allowed, so names in UTF-8 pass.
    return name.size() > 2 && name.size() <= 64 && name[0] == '-' && name[1] == '-' &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_' || c >= 0x80; });
}

void appendDeclarations(std::string& out, std::string_view block, const CssLimits& limits) {
    for (std::string_view item : split(block, ';')) {
        const auto colon = item.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = trim(item.substr(0, colon));
        const std::string_view value = trim(item.substr(colon + 1));
        if (customName(name)) {
            // Kept as written, under a name the engine never looks up (see Vars.h).
            if (value.size() > 4096 || value.find_first_of("{};") != std::string_view::npos ||
                nesting(value) > limits.maxParenDepth || !plainVariables(value))
                continue;
            out += std::string(kCustomPrefix) + std::string(name) + ": " + std::string(value) + "; ";
            continue;
        }
        // Names of ours (see Flow.h, Vars.h) are not the page's to give.
        if (!propertyName(name) || lower(name).rfind("-web-", 0) == 0 || value.find_first_of("{}") != std::string_view::npos ||
            nesting(value) > limits.maxParenDepth)
            continue;
        const std::string written = declaration(lower(name), value);
        if (written.empty()) continue;
        out += written;
        out += "; ";
    }
}

// ---- rules ----

// How many compound selectors one complex selector has (0 when empty).
std::size_t compounds(std::string_view selector) {
    std::size_t count = 0, depth = 0;
    bool inCompound = false;
    for (std::size_t i = 0; i < selector.size(); ++i) {
        const char c = selector[i];
        // At depth 0, spaces and combinators end a compound, while inside brackets they do not:
        // "ul > li a:not(.x y)" has 3.
        if (depth == 0 && (space(c) || c == '>' || c == '+' || c == '~')) {
            inCompound = false;
            continue;
        }
        if (!inCompound) {
            inCompound = true;
            ++count;
        }
        if (c == '\\') ++i;
        else if (c == '"' || c == '\'') i = pastString(selector, i) - 1;
        else if (c == '(' || c == '[') ++depth;
        else if ((c == ')' || c == ']') && depth > 0) --depth;
    }
    return count;
}

// Walks a stylesheet with Reader's scanning state, writing kept rules into sheet_.text as it goes;
// once stop runs, the walk ends at every level.
class Writer : Reader {
public:
    Writer(std::string_view css, const CssLimits& limits) : Reader(css, limits) {}

    CssSheet run() {
        rules(0);
        return std::move(sheet_);
    }

private:
    void stop() {
        sheet_.shortened = true;
        stopped_ = true;
    }

    bool fits(std::size_t mark) {
        // Past maxBytes the text is cut back to mark, its length before the rule just written, so
        // no rule is left half written, and nothing more is read.
        if (sheet_.text.size() <= limits_.maxBytes) return true;
        sheet_.text.resize(mark);
        stop();
        return false;
    }

    void import(std::string_view rule) {
        // @import counts only when imports are allowed, and no rule or @media came before it and
        // none encloses it.
        if (!limits_.imports || depthSeen_ || rulesSeen_) return;
        auto import = importOf(rule);
        if (!import) return;
        sheet_.imports.push_back(import->url);
        // Its media as the engine should read them; one that never applies is not read.
        const std::string media = import->rest.empty() ? std::string() : engineMedia(import->rest);
        // An import whose media never apply writes no line.
        if (media == "not all") return;
        import->rest = media;
        const std::size_t mark = sheet_.text.size();
        sheet_.text += importLine(*import);
        fits(mark);
    }

    void rule(std::string_view selectors, std::string_view body) {
        const auto list = split(selectors, ',');
        if (list.empty()) return;
        for (std::string_view one : list)
            if (one.size() > limits_.maxSelectorBytes || compounds(one) > limits_.maxCompounds) return;
        selectorCount_ += list.size();
        // selectorCount_ runs over the whole sheet; past maxSelectors nothing more is read.
        if (selectorCount_ > limits_.maxSelectors) {
            stop();
            return;
        }
        const std::size_t mark = sheet_.text.size();
        sheet_.text += selectors;
        sheet_.text += " { ";
        appendDeclarations(sheet_.text, body, limits_);
        sheet_.text += "}\n";
        fits(mark);
    }

    void rules(std::size_t depth) {
        while (!stopped_) {
            skipSpace();
            if (pos_ >= s_.size()) return;
            // A stray "}" at top level is skipped; inside @media it closes the block.
            if (s_[pos_] == '}') {
                ++pos_;
                if (depth > 0) return;
                continue;
            }
            const Prelude p = prelude();
            if (pos_ >= s_.size()) return;  // a statement never ended
            const char end = s_[pos_];
            if (end == '}') continue;  // junk before a block's end
            ++pos_;
            const bool atRule = !p.text.empty() && p.text.front() == '@';
            const std::string name = atRuleName(p.text);
            if (end == ';') {
                // Statements ending in ';' are dropped unless they are good @import lines at top
                // level.
                if (name == "import" && !p.bad && depth == 0) import(p.text);
                continue;
            }
            if (atRule) {
                const std::string media = name == "media" ? engineMedia(p.text.substr(6)) : std::string();
                // @media blocks are kept up to maxBlockDepth levels, with their query rewritten
                // for the engine; other at-rules, and queries that never apply, skip their whole
                // block.
                if (name == "media" && !p.bad && depth < limits_.maxBlockDepth && media != "not all") {
                    ++depthSeen_;
                    rulesSeen_ = true;
                    const std::size_t mark = sheet_.text.size();
                    sheet_.text += "@media " + media + " {\n";
                    rules(depth + 1);
                    sheet_.text += "}\n";
                    --depthSeen_;
                    // If the walk stopped inside, the text was already cut there and the block is
                    // closed as it stands; otherwise a block that overflowed is removed whole.
                    if (!stopped_) fits(mark);
                } else {
                    bool ignored = false;
                    block(ignored);
                }
                continue;
            }
            bool bad = p.bad;
            const std::string_view body = block(bad);
            rulesSeen_ = true;
            // Rules with a bad prelude or body, or no selector, are skipped; rulesSeen_ is set
            // either way, so no later @import is kept.
            if (!bad && !p.text.empty()) rule(p.text, body);
        }
        // Past a bound: the rest is not read.
        pos_ = s_.size();
    }

    std::size_t selectorCount_ = 0;
    std::size_t depthSeen_ = 0;
    bool rulesSeen_ = false;
    bool stopped_ = false;
    CssSheet sheet_;
};

}  // namespace

std::string normalizedColor(std::string_view value) {
    const std::string t = lower(trim(value));
    if (t.empty() || t.size() > 256) return {};
    if (t[0] == '#') {
        const std::string_view hex = std::string_view(t).substr(1);
        if (!std::all_of(hex.begin(), hex.end(), [](char c) { return hexDigit(c) >= 0; })) return {};
        // Alpha defaults to 255, opaque, for 3 and 6 digits.
        int v[4] = {0, 0, 0, 255};
        if (hex.size() == 3 || hex.size() == 4) {
            // Short forms repeat each digit, that is times 17: "#f008" is 255, 0, 0 with alpha
            // 136, written "rgba(255, 0, 0, 0.533)".
            for (std::size_t i = 0; i < hex.size(); ++i) v[i] = hexDigit(hex[i]) * 17;
        } else if (hex.size() == 6 || hex.size() == 8) {
            for (std::size_t i = 0; i < hex.size() / 2; ++i) v[i] = hexDigit(hex[2 * i]) * 16 + hexDigit(hex[2 * i + 1]);
        } else {
            return {};
        }
        return written({v[0] / 255.0, v[1] / 255.0, v[2] / 255.0, v[3] / 255.0});
    }
    if (t == "transparent") return written({0, 0, 0, 0});
    const std::string fn = functionName(t);
    if (!fn.empty()) {
        // Colour functions may not nest, so calc() or var() inside rgb() is refused.
        if (nesting(t) > 1) return {};
        auto c = colorFunction(fn, functionArguments(t));
        return c ? written(*c) : std::string();
    }
    return namedColor(t);
}

CssSheet tidyStyleSheet(std::string_view css, const CssLimits& limits) {
    // Comments are removed before reading; maxBytes then bounds the written text, not the input.
    const std::string text = withoutComments(css);
    return Writer(text, limits).run();
}

std::string tidyDeclarations(std::string_view css, const CssLimits& limits) {
    // The input is cut to maxBytes before its comments are removed, and a list nested too deeply
    // yields nothing at all.
    const std::string text = withoutComments(css.substr(0, limits.maxBytes));
    if (nesting(text) > limits.maxParenDepth) return {};
    std::string out;
    appendDeclarations(out, text, limits);
    return out;
}

}  // namespace web
