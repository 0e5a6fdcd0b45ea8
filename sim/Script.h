#pragma once
// Steps the simulator runs without a display: what a person would do.
#include <optional>
#include <string>
#include <vector>

#include "ui/Geometry.h"

namespace sim {

struct Step {
    enum class Kind { Tap, TapNamed, TapAt, Hold, Type, Clear, Return, Wait, WaitFor, Swipe, Snapshot, Expect, ExpectNo, Pull, TypeCode, If, End, Restart } kind;
    std::string argument;
    // Where the step came from, for failure reports: the line number in the
    // script (0 when built in code) and the line as written.
    int line = 0;
    std::string source;
    // "nowait STEP": after acting, only until the screen is drawn (a
    // transition or an animation ended), not until requests in flight are
    // answered, so that the next step can act while they run.
    bool nowait = false;
    // "swipe up until TEXT": the swipe is repeated until TEXT shows, waiting
    // at the end of the list for what a reply still adds to it.
    std::string until;
};

// One step per line or per --step: "tap TEXT", "tapnamed NAME" (what a screen
// reader names NAME: an icon button's accessibility label such as "Back",
// "Close" or "Menu", so one script holds on every screen size), "tapat X Y"
// (a point where no view can be named; see Coordinate), "hold X Y SECONDS" (a
// finger kept still there, then lifted), "type TEXT", "clear" (the focused
// field's text deleted, key by key), "return",
// "wait SECONDS", "waitfor TEXT", "swipe left|right|up|down",
// "swipe up|down until TEXT" (swiped again and again until TEXT shows, within
// the time-out: a list still growing as its rows arrive),
// "snapshot NAME", "expect TEXT" (shown within the time-out, else the run
// fails), "expectno TEXT" (gone within the time-out), "pull" (pull to
// refresh the front-most list), "typecode" (types the last SMS code the
// sandbox backend delivered, as a person reads it off the phone), "if TEXT"
// ... "end" (the steps between run only when TEXT shows once the screen is at
// rest: a road that goes on whichever state the account is in; blocks nest),
// "restart" (the app ended as a phone ends it, whatever it is doing, and
// launched again on the same data folder and backend; not inside an "if").
// "nowait" before tap, tapnamed, tapat, hold, type, clear, return, pull, swipe, expect or
// expectno acts without waiting for the app to be idle afterwards: a race
// script taps while a request runs.
// Empty lines and lines starting with '#' are skipped.
// A coordinate of "tapat" and "hold": points from the left (top) edge, "right-N"
// ("bottom-N") points in from the other edge, or "center", "center+N",
// "center-N" from the middle, so that a point near an edge or the middle
// holds on every screen size.
struct Coordinate {
    enum class From { Start, Center, End } from = From::Start;
    double offset = 0;
    // Where it falls on an axis `extent` points long.
    double on(double extent) const;
};
std::optional<Coordinate> parseCoordinate(const std::string& word, bool vertical);
// The point of a "tapat" or "hold" argument ("X Y ..."), in window points on
// a screen of `screen`.
std::optional<ui::Point> stepPoint(const std::string& argument, ui::Size screen);

std::optional<Step> parseStep(const std::string& line, std::string& error);
std::vector<Step> parseScript(const std::string& text, std::string& error);

// What a headless run does without a script: the main road through the app
// against the sandbox backend (sim/road.txt, built in).
const char* defaultScript();

}  // namespace sim
