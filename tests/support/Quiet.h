#pragma once
// Waiting, in tests, until replies on their way have arrived and been
// handled, rather than for a fixed time that a loaded machine outlasts.
//
// Fake servers that hold replies back on purpose (Response::heldBack) count
// here what they hold, so a wait does not take those for replies on their way.
#include <chrono>
#include <cstddef>
#include <functional>

namespace quiet {

// How long a test waits, in real time, for what should happen: a bound that a
// loaded two-core machine running the sanitized build meets with room to
// spare, and that only a test about to fail comes near.
inline constexpr double kWait = 120;
inline constexpr std::chrono::seconds kWaitTime{120};

// A fake server's replies held back now (not yet let go), and how to let
// them all go.
struct Holder {
    std::function<std::size_t()> held;
    std::function<void()> releaseAll;
};
void addHolder(const void* key, Holder holder);
void removeHolder(const void* key);

// Replies held back now by every fake server of the process.
std::size_t heldReplies();
// Lets every held reply of every fake server go.
void releaseAllHeld();

// Pumps the main run loop until every transfer has ended and been handed on,
// except those whose replies a fake server holds back, no background job is
// left, and the main loop has nothing ready. False when `seconds` of real
// time pass first.
bool untilQuiet(double seconds = kWait);
// The same with every held reply let go (again, should more be held
// meanwhile): false unless every transfer has ended and been handled.
bool untilAllAnswered(double seconds = kWait);

}  // namespace quiet
