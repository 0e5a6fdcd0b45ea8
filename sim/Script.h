#pragma once
// Steps the simulator runs without a display: what a person would do.
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct Step {
    enum class Kind { Tap, TapAt, Hold, Type, Return, Wait, WaitFor, Swipe, Snapshot } kind;
    std::string argument;
};

// One step per line or per --step: "tap TEXT", "tapat X Y" (points, for
// views that show no text, such as icon buttons), "hold X Y SECONDS" (a
// finger kept still there, then lifted), "type TEXT", "return",
// "wait SECONDS", "waitfor TEXT", "swipe left|right", "snapshot NAME".
// Empty lines and lines starting with '#' are skipped.
std::optional<Step> parseStep(const std::string& line, std::string& error);
std::vector<Step> parseScript(const std::string& text, std::string& error);

// What a headless run shows without a script: the introduction pages one by
// one, then the start screen.
const char* defaultScript();

}  // namespace sim
