#include "support/Quiet.h"

#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include "foundation/RunLoop.h"
#include "net/Transport.h"

namespace quiet {
namespace {

std::mutex holdersMutex;
std::map<const void*, Holder>& holders() {
    static auto* map = new std::map<const void*, Holder>();
    return *map;
}

std::vector<Holder> currentHolders() {
    std::lock_guard lock(holdersMutex);
    std::vector<Holder> out;
    for (const auto& [key, holder] : holders()) out.push_back(holder);
    return out;
}

}  // namespace

void addHolder(const void* key, Holder holder) {
    std::lock_guard lock(holdersMutex);
    holders()[key] = std::move(holder);
}

void removeHolder(const void* key) {
    std::lock_guard lock(holdersMutex);
    holders().erase(key);
}

std::size_t heldReplies() {
    std::size_t n = 0;
    // Asked outside holdersMutex: a holder takes its own lock.
    for (const auto& h : currentHolders()) n += h.held();
    return n;
}

void releaseAllHeld() {
    for (const auto& h : currentHolders()) h.releaseAll();
}

bool untilQuiet(double seconds) {
    auto& loop = foundation::RunLoop::main();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // In this order: a transfer's `done` hands on (a posted task or a
        // background job) before it stops counting, and a background job
        // posts before it ends, so what the earlier looks saw gone is
        // behind the later ones.
        const bool netQuiet = net::Transport::shared().underway() <= heldReplies();
        const bool poolQuiet = netQuiet && foundation::DispatchQueue::backgroundWork() == 0;
        const bool ran = loop.runOnce();
        if (poolQuiet && !ran) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!ran) loop.runUntil([] { return false; }, 0.002);  // sleeps in the loop: replies wake it
    }
}

bool untilAllAnswered(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        releaseAllHeld();
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (!untilQuiet(left)) return false;
        if (net::Transport::shared().underway() == 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

}  // namespace quiet
