#pragma once
// Shared by the reply fuzz tests: well-formed replies made malformed.
#include <functional>
#include <iterator>

#include "net/JSONDecode.h"

namespace fuzzsupport {

// `reply` with one node, found by walking down at random, removed or
// replaced by `replacement()`. `pick(n)` draws from 0 to n - 1.
inline net::JSON mutateOneNode(net::JSON reply, const std::function<unsigned(unsigned)>& pick,
                               const std::function<net::JSON()>& replacement) {
    net::JSON* node = &reply;
    while ((node->is_object() || node->is_array()) && !node->empty() && pick(3) != 0) {
        auto it = node->begin();
        std::advance(it, pick(static_cast<unsigned>(node->size())));
        if (pick(4) == 0) {
            if (node->is_object()) node->erase(it.key());
            else node->erase(it);
            return reply;
        }
        node = &*it;
    }
    *node = replacement();
    return reply;
}

}  // namespace fuzzsupport
