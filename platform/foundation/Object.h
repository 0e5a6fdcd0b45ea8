#pragma once
// Base of every object that can be a target, delegate or owner of actions.
// A Weak<T> to it can be taken in constructors (unlike weak_from_this), and
// actions are looked up by name the way controls call their targets.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace foundation {

class Object {
public:
    using Action = std::function<void(Object* sender)>;

    Object() = default;
    // A copy is a new object: no actions, a life of its own.
    Object(const Object&) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object();

    // Registers the method behind an action name ("goBack", "toggleMenu:").
    void defineAction(const std::string& name, Action action);
    bool respondsTo(const std::string& name) const;
    // Runs the named action; false when this object has none of that name.
    bool performAction(const std::string& name, Object* sender);

    // Expires when this object is destroyed. Made the first time it is
    // asked for: most objects are never weakly referenced, and one small
    // allocation per object adds up in a large tree of views.
    std::weak_ptr<char> lifeToken() const;
    // Whether a life token has been handed out (for tests).
    bool hasLifeToken() const;

private:
    // What few objects use, kept apart so that every object stays two
    // words: the life token and the actions table.
    struct Extras;
    mutable std::atomic<Extras*> extras_{nullptr};
    Extras& extras() const;
};

// A non-owning reference that reads as null once its object is destroyed.
// T may be any polymorphic type whose object is also an Object.
template <class T>
class Weak {
public:
    Weak() = default;
    Weak(std::nullptr_t) {}
    Weak(T* p) : ptr_(p) {
        if (const Object* o = p ? dynamic_cast<const Object*>(p) : nullptr) {
            life_ = o->lifeToken();
            tracked_ = true;
        }
    }
    template <class U>
    Weak(const std::shared_ptr<U>& p) : Weak(static_cast<T*>(p.get())) {}
    T* get() const { return (ptr_ && (!tracked_ || !life_.expired())) ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Weak& o) const { return get() == o.get(); }
    bool refersTo(const void* p) const { return get() == p; }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<char> life_;
    bool tracked_ = false;
};

}  // namespace foundation
