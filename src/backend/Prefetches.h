#pragma once
// Requests a screen sends ahead of need: its rows' photos, the ratings a
// profile opened from it will show. They take a host's connections only
// after the requests a screen on show waits for, and those still waiting
// for a connection when their screen is left are dropped: never sent.
//
//   Prefetches::Scope ahead(list.prefetches);
//   trainer->fetchImage(...);       // sent at low priority, in the list's group
//   ...
//   list.prefetches->drop();        // the list was left
//
// Main thread only.
#include <functional>
#include <memory>
#include <vector>

namespace trevalyne {

class Prefetches {
public:
    Prefetches() = default;
    Prefetches(const Prefetches&) = delete;
    Prefetches& operator=(const Prefetches&) = delete;

    // Drops the group's requests that still wait, and any added later.
    void drop();
    bool dropped() const { return dropped_; }
    // How to drop one request of the group; run at once when the group is
    // dropped already.
    void add(std::function<void()> dropOne);

    // While a scope lives, requests sent on this thread are prefetches of
    // its group (none: of no screen, never dropped).
    class Scope {
    public:
        explicit Scope(std::shared_ptr<Prefetches> group);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool outer_;
        std::shared_ptr<Prefetches> outerGroup_;
    };
    // Whether a request sent now is a prefetch, and of which group.
    static bool sendingAhead();
    static std::shared_ptr<Prefetches> current();

private:
    std::vector<std::function<void()>> drops_;
    bool dropped_ = false;
};

}  // namespace trevalyne
