#pragma once
// The race explorer: walks the app's screens against the sandbox and, at
// points chosen from a seed, makes the moves a hurried user makes while
// requests are in flight; after each move it checks what must always hold.
#include <string>
#include <vector>

#include "Host.h"

namespace sim {

// A notice the team's chat got, as the sandbox printed it ("[chat] TITLE |
// Key - value\nKey - value...").
struct ChatNotice {
    std::string title, body;
    // The value of a "Key - value" line of the body; empty when it has none.
    std::string field(const std::string& key) const;
};
// The notices among console lines.
std::vector<ChatNotice> chatNotices(const std::string& console);
// How a payment row or a notice's "Payment" pays: "plan" ("Passport"),
// "card NNNN" ("Visa ending in NNNN") or "" (no way shown).
std::string paymentOf(const std::string& text);
// Whether a printed date and time ("Thursday, December 24, 2026 at 5:00 PM")
// is the stored one ("2026-12-24", "17:00:00").
bool timeTold(std::string told, const std::string& date, const std::string& start);

// "SEED" or "SEED:RUNS"; false when malformed.
bool parseExplore(const std::string& text, unsigned& seed, int& runs);

// One run in this process, against the app already launched and the sandbox
// whose state is `databaseFile`. Writes its report to `reportFile`: a line
// "moves N broken K", the broken invariants one a line ("broken: ..."), then
// "script:" and the moves as a script for --script. 0 when every invariant
// held, 1 when one broke.
int exploreRun(const Options& options, unsigned seed, const std::string& databaseFile, const std::string& reportFile);

// Runs RUNS runs (seeds SEED, SEED+1, ...), each in a fresh simulator process
// (fresh device and sandbox), and prints the figures; a failing run's script
// goes to the output folder as explore-SEED.txt and is printed. `self` is
// this program, `passed` the options each run gets (latency, faults, ...).
int explore(const Options& options, unsigned seed, int runs, const std::string& self,
            const std::vector<std::string>& passed);

}  // namespace sim
