/*
 * Turns the text of a test script into Step values and turns point words into screen coordinates.
 * parseScript reads the text line by line, skips blank and '#' lines, and hands each line to
 * parseStep. parseStep peels off a leading "nowait" and passes the rest to readStep, which splits
 * the verb from its argument and checks the argument against that verb's rules. The first bad line
 * ends the whole parse with an error naming its line and an empty list. "if"/"end" blocks are
 * matched with a stack, and stepPoint later resolves tapat-style arguments against a screen size.
 */
#include "Script.h"

#include <cctype>
#include <sstream>

namespace sim {

namespace {

// Strips spaces, tabs, CR and LF from both ends; an empty or all-whitespace string gives an empty
// string.
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The next two words of `in` as coordinates.
bool readPoint(std::istringstream& in) {
    // Only validates: the parsed values are dropped, but the two words are consumed so the caller
    // can read what follows them; x is read as horizontal (right-N) and y as vertical (bottom-N).
    std::string x, y;
    return in >> x >> y && parseCoordinate(x, false) && parseCoordinate(y, true);
}

Step makeStep(Step::Kind kind, std::string argument) {
    Step step;
    step.kind = kind;
    step.argument = std::move(argument);
    return step;
}

// The verb is the text up to the first space and the argument is the trimmed rest, so "tap   Sign
// in " gives verb "tap" and argument "Sign in"; `need` serves every verb that requires a non-empty
// argument.
std::optional<Step> readStep(const std::string& raw, std::string& error) {
    const std::string line = trim(raw);
    const auto space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string arg = space == std::string::npos ? "" : trim(line.substr(space + 1));
    auto need = [&](Step::Kind kind) -> std::optional<Step> {
        if (arg.empty()) {
            error = "\"" + verb + "\" needs an argument";
            return std::nullopt;
        }
        return makeStep(kind, arg);
    };
    if (verb == "tap") return need(Step::Kind::Tap);
    if (verb == "tapnamed") return need(Step::Kind::TapNamed);
    if (verb == "tapat") {
        std::istringstream in(arg);
        std::string rest;
        // Exactly two coordinate words: "tapat 10 20 30" fails on the extra word. The raw argument
        // is kept and resolved later by stepPoint.
        if (readPoint(in) && !(in >> rest)) return makeStep(Step::Kind::TapAt, arg);
        error = "\"tapat\" takes x and y in points (or right-N, bottom-N, center, center+N, center-N)";
        return std::nullopt;
    }
    if (verb == "hold") {
        std::istringstream in(arg);
        double seconds = -1;
        std::string rest;
        // A point, then seconds in (0, 60]: "hold center 100 2" passes, "hold center 100" fails
        // because no number follows.
        if (readPoint(in) && in >> seconds && !(in >> rest) && seconds > 0 && seconds <= 60)
            return makeStep(Step::Kind::Hold, arg);
        error = "\"hold\" takes x and y in points (or as tapat) and a number of seconds (up to 60)";
        return std::nullopt;
    }
    if (verb == "type") return need(Step::Kind::Type);
    if (verb == "return") return makeStep(Step::Kind::Return, "");
    if (verb == "clear") {
        if (arg.empty()) return makeStep(Step::Kind::Clear, "");
        error = "\"clear\" takes no argument";
        return std::nullopt;
    }
    if (verb == "waitfor") return need(Step::Kind::WaitFor);
    if (verb == "expect") return need(Step::Kind::Expect);
    if (verb == "expectno") return need(Step::Kind::ExpectNo);
    if (verb == "pull") {
        if (arg.empty()) return makeStep(Step::Kind::Pull, "");
        error = "\"pull\" takes no argument";
        return std::nullopt;
    }
    if (verb == "typecode") {
        if (arg.empty()) return makeStep(Step::Kind::TypeCode, "");
        error = "\"typecode\" takes no argument";
        return std::nullopt;
    }
    if (verb == "restart") {
        if (arg.empty()) return makeStep(Step::Kind::Restart, "");
        error = "\"restart\" takes no argument";
        return std::nullopt;
    }
    if (verb == "snapshot") return need(Step::Kind::Snapshot);
    if (verb == "if") return need(Step::Kind::If);
    if (verb == "end") {
        if (arg.empty()) return makeStep(Step::Kind::End, "");
        error = "\"end\" takes no argument";
        return std::nullopt;
    }
    if (verb == "wait") {
        try {
            std::size_t used = 0;
            // `used` must cover the whole argument, so "2s" fails (used is 1); an empty argument
            // makes stod throw, which is caught and reported with the same message.
            const double seconds = std::stod(arg, &used);
            if (used == arg.size() && seconds >= 0 && seconds <= 600) return makeStep(Step::Kind::Wait, arg);
        } catch (const std::exception&) {
        }
        error = "\"wait\" takes a number of seconds (0 to 600)";
        return std::nullopt;
    }
    if (verb == "swipe") {
        // A plain direction, or "up until X" / "down until X": "swipe up until Done" becomes
        // argument "up" with until "Done". rfind(lead, 0) is a prefix test, and left or right
        // never take "until".
        if (arg == "left" || arg == "right" || arg == "up" || arg == "down") return makeStep(Step::Kind::Swipe, arg);
        for (const char* direction : {"up", "down"}) {
            const std::string lead = std::string(direction) + " until ";
            if (arg.rfind(lead, 0) != 0 || trim(arg.substr(lead.size())).empty()) continue;
            Step step = makeStep(Step::Kind::Swipe, direction);
            step.until = trim(arg.substr(lead.size()));
            return step;
        }
        error = "\"swipe\" takes left, right, up or down (or up or down until a text)";
        return std::nullopt;
    }
    error = "unknown step \"" + verb + "\"";
    return std::nullopt;
}

}  // namespace

// Example: on a width of 375, right-20 gives 375 - 20 = 355 and center+10 gives 197.5. The last
// return covers a `from` value outside the three cases.
double Coordinate::on(double extent) const {
    switch (from) {
    case From::Start: return offset;
    case From::Center: return extent / 2 + offset;
    case From::End: return extent - offset;
    }
    return offset;
}

// `vertical` picks the end prefix, so "bottom-" is only accepted for y and "right-" only for x;
// the wrong one falls through to the plain-number case and fails.
std::optional<Coordinate> parseCoordinate(const std::string& word, bool vertical) {
    // A plain non-negative number of points, the whole word.
    auto number = [](const std::string& text) -> std::optional<double> {
        // The leading digit-or-dot check rejects signs and leading spaces that stod would
        // otherwise accept, so "+5", "-5" and " 5" all fail.
        if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) return std::nullopt;
        try {
            std::size_t used = 0;
            const double value = std::stod(text, &used);
            if (used == text.size() && value >= 0) return value;
        } catch (const std::exception&) {
        }
        return std::nullopt;
    };
    Coordinate c;
    const std::string end = vertical ? "bottom-" : "right-";
    if (word.rfind(end, 0) == 0) {
        c.from = Coordinate::From::End;
        auto n = number(word.substr(end.size()));
        if (!n) return std::nullopt;
        c.offset = *n;
        return c;
    }
    if (word.rfind("center", 0) == 0) {
        c.from = Coordinate::From::Center;
        // "center" is six characters. Whatever follows must be empty or a sign and a number:
        // "center-30" gives offset -30, "centerx" fails.
        const std::string rest = word.substr(6);
        if (rest.empty()) return c;
        if (rest[0] != '+' && rest[0] != '-') return std::nullopt;
        auto n = number(rest.substr(1));
        if (!n) return std::nullopt;
        c.offset = rest[0] == '-' ? -*n : *n;
        return c;
    }
    auto n = number(word);
    if (!n) return std::nullopt;
    c.offset = *n;
    return c;
}

// Words after the second are ignored here. Example on 375x667: "right-20 bottom-40" gives (355,
// 627).
std::optional<ui::Point> stepPoint(const std::string& argument, ui::Size screen) {
    std::istringstream in(argument);
    std::string xWord, yWord;
    if (!(in >> xWord >> yWord)) return std::nullopt;
    auto x = parseCoordinate(xWord, false);
    auto y = parseCoordinate(yWord, true);
    if (!x || !y) return std::nullopt;
    return ui::Point{x->on(screen.width), y->on(screen.height)};
}

std::optional<Step> parseStep(const std::string& raw, std::string& error) {
    const std::string line = trim(raw);
    // The space in "nowait " keeps "nowaitfoo" out of this branch; it reaches readStep and is
    // reported as an unknown step.
    if (line == "nowait" || line.rfind("nowait ", 0) == 0) {
        // substr(6) drops the word "nowait"; readStep trims what remains, and a bare "nowait" is
        // caught here first.
        if (trim(line.substr(6)).empty()) {
            error = "\"nowait\" needs a step after it";
            return std::nullopt;
        }
        auto step = readStep(line.substr(6), error);
        if (!step) return step;
        switch (step->kind) {
        case Step::Kind::Tap:
        case Step::Kind::TapNamed:
        case Step::Kind::TapAt:
        case Step::Kind::Hold:
        case Step::Kind::Type:
        case Step::Kind::Clear:
        case Step::Kind::Return:
        case Step::Kind::Pull:
        case Step::Kind::Swipe:
            // Among these kinds only a swipe carries `until`, so this rejects "nowait swipe up
            // until X" and lets the rest fall through.
            if (!step->until.empty()) {
                error = "\"nowait\" goes before a single swipe, not one repeated until a text shows";
                return std::nullopt;
            }
            [[fallthrough]];
        case Step::Kind::Expect:
        case Step::Kind::ExpectNo:
            step->nowait = true;
            // The source keeps the "nowait" prefix, unlike the trimmed text passed to readStep.
            step->source = line;
            return step;
        default:
            error = "\"nowait\" goes before tap, tapnamed, tapat, hold, type, clear, return, pull, swipe, expect or expectno";
            return std::nullopt;
        }
    }
    auto step = readStep(raw, error);
    if (step) step->source = trim(raw);
    return step;
}

std::vector<Step> parseScript(const std::string& text, std::string& error) {
    std::vector<Step> steps;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // Lines of the "if" steps still open.
    std::vector<int> open;
    while (std::getline(in, line)) {
        // Every line is counted, including blanks and comments, so each error and step->line names
        // the script's real line.
        ++number;
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        std::string stepError;
        auto step = parseStep(t, stepError);
        if (!step) {
            error = "line " + std::to_string(number) + ": " + stepError;
            return {};
        }
        step->line = number;
        // A restarted run goes on from the step after: not from inside a block.
        if (step->kind == Step::Kind::Restart && !open.empty()) {
            error = "line " + std::to_string(number) + ": \"restart\" inside an \"if\"";
            return {};
        }
        if (step->kind == Step::Kind::If) open.push_back(number);
        if (step->kind == Step::Kind::End) {
            if (open.empty()) {
                error = "line " + std::to_string(number) + ": \"end\" closes no \"if\"";
                return {};
            }
            open.pop_back();
        }
        steps.push_back(*step);
    }
    if (!open.empty()) {
        // With several unclosed blocks, the innermost (last opened) "if" is the one reported.
        error = "line " + std::to_string(open.back()) + ": \"if\" has no \"end\"";
        return {};
    }
    return steps;
}

const char* defaultScript() {
    // The returned text is whatever expression road.inc holds, spliced in by the preprocessor.
    return
#include "road.inc"
        ;
}

}  // namespace sim
