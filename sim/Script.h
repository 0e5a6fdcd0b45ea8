#pragma once
// Steps the simulator runs without a display: what a person would do.
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct Step {
    enum class Kind { Tap, TapAt, Hold, Type, Return, Wait, WaitFor, Swipe, Snapshot, Expect, ExpectNo, Pull, If, End } kind;
    std::string argument;
    // Where the step came from, for failure reports: the line number in the
    // script (0 when built in code) and the line as written.
    int line = 0;
    std::string source;
};

// One step per line or per --step: "tap TEXT", "tapat X Y" (points, for
// views that show no text, such as icon buttons), "hold X Y SECONDS" (a
// finger kept still there, then lifted), "type TEXT", "return",
// "wait SECONDS", "waitfor TEXT", "swipe left|right|up|down",
// "snapshot NAME", "expect TEXT" (shown within the time-out, else the run
// fails), "expectno TEXT" (gone within the time-out), "pull" (pull to
// refresh the front-most list), "if TEXT" ... "end" (the steps between run
// only when TEXT shows once the screen is at rest: a road that goes on
// whichever state the account is in; blocks nest). Empty lines and lines
// starting with '#' are skipped.
std::optional<Step> parseStep(const std::string& line, std::string& error);
std::vector<Step> parseScript(const std::string& text, std::string& error);

// What a headless run does without a script: the main road through the app
// against the sandbox backend (sim/road.txt, built in).
const char* defaultScript();

}  // namespace sim
