#pragma once
// Broadcast notices by name (keyboard shown and hidden, ...). Observers are
// held weakly: a destroyed observer simply stops receiving. Main thread only.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/Object.h"

namespace foundation {

// An Object so that it can travel as the sender of a named action.
class Notification : public Object {
public:
    Notification() = default;
    Notification(std::string name, Object* object = nullptr, std::map<std::string, std::any> userInfo = {})
        : name(std::move(name)), object(object), userInfo(std::move(userInfo)) {}

    std::string name;
    Object* object = nullptr;  // the sender, if any
    std::map<std::string, std::any> userInfo;

    // The value under `key` when it is present and of type T.
    template <class T>
    const T* value(const std::string& key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // `name` empty: every notification; `object` null: from any sender.
    void addObserver(Object* observer, const std::string& name, Handler handler, Object* object = nullptr);
    // Runs the observer's named action with the notification as its sender.
    void addObserver(Object* observer, const std::string& action, const std::string& name, Object* object = nullptr);
    // Every registration of the observer.
    void removeObserver(Object* observer);
    // Only its registrations for `name` (and `object`, when given).
    void removeObserver(Object* observer, const std::string& name, Object* object = nullptr);

    // Delivers synchronously, in registration order, to the observers alive
    // when the post starts that are still registered when their turn comes.
    void post(const Notification& notification);
    void post(const std::string& name, Object* object = nullptr, std::map<std::string, std::any> userInfo = {});

    // Live registrations (dead observers are pruned first).
    std::size_t observerCount();
    // Drops every registration (test isolation).
    void reset();

private:
    struct Entry {
        std::uint64_t id;
        const void* observerKey;
        Weak<Object> observer;
        std::string name;
        const void* objectKey;
        Handler handler;
    };
    void prune();
    std::vector<Entry> entries_;
    std::uint64_t nextId_ = 1;
};

}  // namespace foundation
