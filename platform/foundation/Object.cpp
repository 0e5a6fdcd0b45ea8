#include "foundation/Object.h"

#include <mutex>

namespace foundation {

std::weak_ptr<char> Object::lifeToken() const {
    if (!madeLife_.load(std::memory_order_acquire)) {
        // Weak references may be taken from a background queue too.
        static std::mutex making;
        std::lock_guard lock(making);
        if (!life_) {
            life_ = std::make_shared<char>(0);
            madeLife_.store(true, std::memory_order_release);
        }
    }
    return life_;
}

}  // namespace foundation
