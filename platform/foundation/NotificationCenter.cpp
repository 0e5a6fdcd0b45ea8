/*
 * Keeps registrations in a vector in the order they were added, each with a unique id, the
 * observer's raw address for removal and a Weak reference for liveness. post() walks a copy of the
 * vector and delivers to entries that match and are still registered. prune() drops dead observers
 * before adds, posts and counts.
 */
#include "foundation/NotificationCenter.h"

#include <algorithm>

namespace foundation {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(Object* observer, const std::string& name, Handler handler, Object* object) {
    if (!observer || !handler) return;
    prune();
    // observerKey keeps the raw address, so removeObserver() still finds the entry after its
    // observer has been destroyed.
    entries_.push_back({nextId_++, observer, Weak<Object>(observer), name, object, std::move(handler)});
}

void NotificationCenter::addObserver(Object* observer, const std::string& action, const std::string& name,
                                     Object* object) {
    if (!observer) return;
    Weak<Object> weak(observer);
    addObserver(
        observer, name,
        [weak, action](const Notification& n) {
            // The notification itself is passed as the sender; the const_cast is needed because
            // actions take a non-const Object*.
            if (Object* o = weak.get()) o->performAction(action, const_cast<Notification*>(&n));
        },
        object);
}

void NotificationCenter::removeObserver(Object* observer) {
    std::erase_if(entries_, [&](const Entry& e) { return e.observerKey == observer; });
}

void NotificationCenter::removeObserver(Object* observer, const std::string& name, Object* object) {
    std::erase_if(entries_, [&](const Entry& e) {
        return e.observerKey == observer && e.name == name && (!object || e.objectKey == object);
    });
}

void NotificationCenter::post(const Notification& notification) {
    prune();
    // Handlers may add or remove observers while this runs.
    const std::vector<Entry> snapshot = entries_;
    for (const Entry& e : snapshot) {
        if (!e.name.empty() && e.name != notification.name) continue;
        if (e.objectKey && e.objectKey != notification.object) continue;
        // An observer that an earlier handler removed during this post is skipped; observers added
        // during it are not in the snapshot and wait for the next post.
        const bool stillRegistered =
            std::any_of(entries_.begin(), entries_.end(), [&](const Entry& x) { return x.id == e.id; });
        if (!stillRegistered || !e.observer) continue;
        e.handler(notification);
    }
}

void NotificationCenter::post(const std::string& name, Object* object, std::map<std::string, std::any> userInfo) {
    post(Notification(name, object, std::move(userInfo)));
}

std::size_t NotificationCenter::observerCount() {
    prune();
    return entries_.size();
}

void NotificationCenter::reset() { entries_.clear(); }

void NotificationCenter::prune() {
    std::erase_if(entries_, [](const Entry& e) { return !e.observer; });
}

}  // namespace foundation
