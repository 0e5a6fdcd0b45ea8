/*
 * Stores each Object's action table and life token in an Extras block that is made on first need
 * and freed by the destructor. Freeing it releases the life token's only shared owner, which
 * expires every Weak taken from it.
 */
#include "foundation/Object.h"

#include <mutex>

namespace foundation {

struct Object::Extras {
    std::shared_ptr<char> life;
    std::atomic<bool> hasLife{false};
    std::map<std::string, Action> actions;
};

namespace {
// Weak references may be taken from a background queue too.
std::mutex& making() {
    static std::mutex mutex;
    return mutex;
}
}  // namespace

Object::~Object() { delete extras_.load(std::memory_order_acquire); }

Object::Extras& Object::extras() const {
    // The acquire load skips the lock once Extras exists; under the lock the pointer is checked
    // again, so two threads never both allocate it.
    if (Extras* e = extras_.load(std::memory_order_acquire)) return *e;
    std::lock_guard lock(making());
    Extras* e = extras_.load(std::memory_order_relaxed);
    if (!e) {
        e = new Extras;
        extras_.store(e, std::memory_order_release);
    }
    return *e;
}

void Object::defineAction(const std::string& name, Action action) { extras().actions[name] = std::move(action); }

bool Object::respondsTo(const std::string& name) const {
    const Extras* e = extras_.load(std::memory_order_acquire);
    // Queries never create Extras, so an object with no actions stays without one.
    return e && e->actions.count(name) != 0;
}

bool Object::performAction(const std::string& name, Object* sender) {
    Extras* e = extras_.load(std::memory_order_acquire);
    if (!e) return false;
    auto it = e->actions.find(name);
    if (it == e->actions.end()) return false;
    auto action = it->second;  // the action may redefine itself
    action(sender);
    return true;
}

std::weak_ptr<char> Object::lifeToken() const {
    Extras& e = extras();
    // hasLife lets later calls skip the lock; the token is made under making(), so concurrent
    // first calls share a single token.
    if (!e.hasLife.load(std::memory_order_acquire)) {
        std::lock_guard lock(making());
        if (!e.life) {
            e.life = std::make_shared<char>(0);
            e.hasLife.store(true, std::memory_order_release);
        }
    }
    return e.life;
}

bool Object::hasLifeToken() const {
    const Extras* e = extras_.load(std::memory_order_acquire);
    return e && e->hasLife.load(std::memory_order_acquire);
}

}  // namespace foundation
