#include "web/EngineTime.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <glib.h>

namespace webpage {

namespace {

// A thread's time spent runnable but waiting for a processor, in
// nanoseconds (the second field of its schedstat); -1 when it is gone.
std::int64_t runDelay(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid));
    FILE* f = std::fopen(path, "re");
    if (!f) return -1;
    unsigned long long running = 0, waiting = 0;
    const bool read = std::fscanf(f, "%llu %llu", &running, &waiting) == 2;
    std::fclose(f);
    return read ? static_cast<std::int64_t>(waiting) : -1;
}

pid_t parentOf(const char* pid) {
    // A directory entry's name is at most 255 bytes.
    char path[300];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    FILE* f = std::fopen(path, "re");
    if (!f) return -1;
    char line[512];
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!read) return -1;
    // The name in parentheses may hold anything: the fields follow its last ')'.
    const char* close = std::strrchr(line, ')');
    char state = 0;
    int parent = -1;
    if (!close || std::sscanf(close + 1, " %c %d", &state, &parent) != 2) return -1;
    return parent;
}

}  // namespace

void EngineTime::restart() {
    lastWall_ = g_get_monotonic_time();
    owed_ = 0;
    if (watched_.empty()) {
        findEngine();
        return;
    }
    for (auto& w : watched_) w.delay = std::max<std::int64_t>(runDelay(w.pid), 0);
}

// This process and all it started (the engine's web and network processes,
// the display server, the sandbox between).
void EngineTime::findEngine() {
    std::map<pid_t, pid_t> parents;
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent* entry = ::readdir(proc)) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
            const pid_t parent = parentOf(entry->d_name);
            if (parent > 0) parents[static_cast<pid_t>(std::atoi(entry->d_name))] = parent;
        }
        ::closedir(proc);
    }
    std::vector<pid_t> family{::getpid()};
    for (std::size_t i = 0; i < family.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == family[i]) family.push_back(pid);
    // Every thread of theirs: a main thread waits on its helpers (the
    // collector's, the compositor's), and their wait for a processor is
    // its wait too.
    std::vector<pid_t> threads;
    for (pid_t pid : family) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(pid));
        DIR* tasks = ::opendir(path);
        if (!tasks) continue;
        while (dirent* entry = ::readdir(tasks))
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') threads.push_back(std::atoi(entry->d_name));
        ::closedir(tasks);
    }
    std::vector<Watched> now;
    for (pid_t pid : threads) {
        const auto known = std::find_if(watched_.begin(), watched_.end(), [&](const Watched& w) { return w.pid == pid; });
        if (known != watched_.end()) now.push_back(*known);
        else if (const std::int64_t delay = runDelay(pid); delay >= 0) now.push_back({pid, delay});
    }
    watched_ = std::move(now);
}

std::int64_t EngineTime::delaySince() {
    // The family changes as the engine starts and ends its processes.
    if (++samples_ % 4 == 0) findEngine();
    std::int64_t most = 0;
    for (auto& w : watched_) {
        const std::int64_t delay = runDelay(w.pid);
        if (delay < 0) continue;
        most = std::max(most, delay - w.delay);
        w.delay = delay;
    }
    return most;
}

double EngineTime::owed() {
    const std::int64_t wall = g_get_monotonic_time();
    const double lived = double(wall - lastWall_) / 1e6 - double(delaySince()) / 1e9;
    lastWall_ = wall;
    owed_ += std::max(0.0, lived);
    return owed_;
}

}  // namespace webpage
