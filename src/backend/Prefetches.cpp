/*
 * Keeps two per-thread values that say whether requests sent now are prefetches and which group
 * they belong to. Each Scope sets them and restores the outer values when it ends, so scopes nest.
 * A group runs its drop callbacks once, when it is dropped.
 */
#include "backend/Prefetches.h"

#include <utility>

namespace trevalyne {

namespace {
thread_local bool ahead = false;
thread_local std::shared_ptr<Prefetches> aheadGroup;
}  // namespace

void Prefetches::drop() {
    dropped_ = true;
    // A drop may send nothing, but never re-enter: taken out first.
    auto drops = std::exchange(drops_, {});
    for (auto& d : drops) d();
}

void Prefetches::add(std::function<void()> dropOne) {
    if (!dropOne) return;
    // The group is gone already, so the callback runs at once instead of being kept.
    if (dropped_) return dropOne();
    drops_.push_back(std::move(dropOne));
}

// The outer values are saved so that the destructor puts them back, restoring any enclosing scope.
Prefetches::Scope::Scope(std::shared_ptr<Prefetches> group) : outer_(ahead), outerGroup_(std::move(aheadGroup)) {
    ahead = true;
    aheadGroup = std::move(group);
}

Prefetches::Scope::~Scope() {
    ahead = outer_;
    aheadGroup = std::move(outerGroup_);
}

bool Prefetches::sendingAhead() { return ahead; }

std::shared_ptr<Prefetches> Prefetches::current() { return aheadGroup; }

}  // namespace trevalyne
