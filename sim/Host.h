#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Script.h"
#include "ui/Geometry.h"

namespace ui {
class View;
}
namespace testing {
class Driver;
}

namespace sim {

struct Options {
    ui::Size screen{375, 667};
    std::string backend;
    bool headless = false;
    std::vector<Step> steps;
    std::string outDir;
    std::string dataDir;
    // The sandbox backend, started when `backend` and `sandboxOrigin` are
    // empty.
    bool resetSandbox = false;
    // A sandbox already running ("http://127.0.0.1:PORT"), another device's:
    // several devices on one backend.
    std::string sandboxOrigin;
    int sandboxLatencyMs = 0;
    double sandboxFaultRate = 0;
    unsigned sandboxFaultSeed = 1;
    // After a booking, plan or cancel whose reply was cut, that account's
    // reads answer as before it for this long (milliseconds; 0: never).
    int sandboxLagMs = 0;
    // Above sandboxLagMs: each lag drawn from sandboxLagMs to this.
    int sandboxLagMaxMs = 0;
    // Seconds that an expect step, or a busy screen, may take.
    double timeout = 15;
    // With faults on: a step that cannot complete is reported and the road
    // goes on; the run fails only when the screen stays busy (a spinner that
    // never stops, a tapped button that stays off) or the app dies.
    bool keepGoing = false;
    // The race explorer: flows a run walks, and whether runs that held keep
    // their scripts too (explore-SEED.txt), for a replay.
    int exploreFlows = 8;
    bool exploreKeepScripts = false;
    // The last SMS code the backend delivered to the phone, for "typecode";
    // nullopt when none came (or no sandbox runs).
    std::function<std::optional<std::string>()> lastSMSCode;
    // The "restart" step and the explorer's restart move: this program's
    // command line, and what hands the next launch the same data folder and
    // backend (arguments to add); empty when the run cannot be restarted.
    std::vector<std::string> commandLine;
    std::function<std::vector<std::string>()> handOver;
    // A restarted script goes on from here (the step after its "restart");
    // a restarted exploration from the state in this file.
    std::size_t firstStep = 0;
    std::string exploreResume;
};

// When the app is at rest: the main loop has run nothing for `quiet`
// seconds (a reply from a local backend lands within it), no timer (a
// transition's or an animation's end) is due within `horizon`, and the
// caller's `busy` (a spinner still turning) no longer holds.
struct Rest {
    double quiet = 0.05;
    double horizon = 0.5;
    double limit = 5;
};
// Runs the main loop until the app is at rest, `limit` seconds at most;
// false when it was not. Time is the run loop's clock: on a manual clock the
// waits move it forward instead of sleeping.
bool settle(const Rest& rest = {}, const std::function<bool()>& busy = {});

// The window host draws a frame only when it may differ from the last one:
// the main loop ran something or input came in since then, or something on
// screen moves by the clock (a view or layer animation, a turning spinner).
class Redraws {
public:
    Redraws();
    void inputArrived() { dirty_ = true; }
    bool needed(const ui::View& window) const;
    void drawn();

private:
    bool dirty_ = true;
    std::uint64_t turns_ = 0;
};

// Whether anything under `root` changes with the clock at `now`.
bool movesOnScreen(const ui::View& root, double now);

// One step as a script runs it (the race explorer's moves): Failed when it
// could not act, Frozen when the screen did not settle after a waiting step
// (a spinner that never stops, the tapped button left off).
enum class StepResult { Done, Failed, Frozen };
StepResult playStep(testing::Driver& driver, const Step& step, const Options& options);
// Until the app is at rest, as after a waiting step.
void settleScreen(testing::Driver& driver, const Options& options);
// The texts on screen, card fields masked, for reports.
std::string screenTexts(testing::Driver& driver);
// A web page or a JSON body, as an alert must never show.
bool looksLikeRawReply(const std::string& text);
// A PNG of the window into the run's output folder.
bool snapshotTo(testing::Driver& driver, const Options& options, const std::string& name);

// Ends the app as a phone ends it (requests in flight cut, nothing more
// written, no goodbye) and launches this program afresh in the same process
// slot with the data folder and backend handed over and `extra` arguments
// added. Returns only when that cannot be done.
void relaunch(const Options& options, const std::vector<std::string>& extra);

// Runs the steps against the app's key window; 0 when every step worked.
int runHeadless(const Options& options);
// Shows the key window until the person closes it.
int runWindowed(const Options& options);

}  // namespace sim
