#pragma once
// How long the engine has kept something unanswered, counted as the engine
// itself lived it: time spent waiting for a processor on a busy machine is
// left out (the most that any thread of the engine's processes and of this
// one waited, by the kernel's run delay), so that a machine under load does not make a working page
// look like one that stopped answering. A page that spins (it runs) or one
// that is stopped or stuck (it waits for nothing) counts in full.
#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace webpage {

class EngineTime {
public:
    // Starts counting from now (cheap: it is called at each answer).
    void restart();
    // Seconds counted since restart(), as of now.
    double owed();

private:
    // The most any of the watched threads waited for a processor so far
    // since the last sample (nanoseconds).
    std::int64_t delaySince();
    void findEngine();

    std::int64_t lastWall_ = 0;  // microseconds, monotonic
    double owed_ = 0;
    struct Watched {
        pid_t pid;
        std::int64_t delay;  // run delay at the last sample
    };
    std::vector<Watched> watched_;
    int samples_ = 0;
};

}  // namespace webpage
