/*
 * Reads whole files, creates folders and replaces files atomically for the stores, and decides
 * where the data folder is. The folder comes from an override set under dirMutex, else from the
 * environment, and dirGeneration counts the moves. storageRoom is a shared countdown of the writes
 * the host still allows, and each writeFileAtomically() takes one unit of it before touching the
 * disk.
 */
#include "foundation/Files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "foundation/Defaults.h"

namespace foundation {

namespace {

std::mutex dirMutex;
std::string dirOverride;
std::atomic<unsigned> dirGeneration{0};
// A value of -1 means unlimited, 0 means full, and a positive value counts the writes still
// allowed.
std::atomic<int> storageRoom{-1};

// Takes one write's room; false when the storage is full.
bool roomForAWrite() {
    // A failed compare reloads left, so each concurrent writer takes exactly one unit: -1 is left
    // untouched and passes, 3 becomes 2 and passes, and 0 fails.
    int left = storageRoom.load();
    while (left > 0 && !storageRoom.compare_exchange_weak(left, left - 1)) {
    }
    return left != 0;
}

std::string defaultDataDirectory() {
    if (const char* env = std::getenv("TREVALYNE_DATA"); env && *env) return env;
    const char* home = std::getenv("HOME");
    // An empty variable counts as unset; without HOME the folder is relative to the working
    // directory.
    return std::string(home && *home ? home : ".") + "/.local/share/trevalyne";
}

// Gives the folder part of a path: "a" gives ".", "/a" gives "/", and "/x/y" gives "/x".
std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::optional<std::string> readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

bool makeDirectories(const std::string& path) {
    if (path.empty()) return false;
    struct stat st;
    // An existing non-directory at the path counts as failure and is not replaced.
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::string parent = parentOf(path);
    if (parent != path && !makeDirectories(parent)) return false;
    // EEXIST covers another creator winning the race between stat and mkdir.
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

void setStorageRoom(int writes) { storageRoom = writes; }

bool writeFileAtomically(const std::string& path, const std::string& contents, mode_t mode) {
    if (!roomForAWrite()) {
        errno = ENOSPC;
        return false;
    }
    std::string dir = parentOf(path);
    if (!makeDirectories(dir)) return false;
    std::string tmp = path + ".XXXXXX";
    // mkstemp fills in the XXXXXX in place, so tmp then holds the real temporary name that rename
    // and unlink use.
    int fd = ::mkstemp(tmp.data());  // created 0600, never world readable
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, mode) == 0;
    std::size_t done = 0;
    while (ok && done < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    // Flushing before the rename keeps the name from pointing at data not yet on disk; a failed
    // close also counts as failure.
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

unsigned dataDirectoryGeneration() { return dirGeneration.load(); }

std::string dataDirectory() {
    std::string dir;
    {
        std::lock_guard lock(dirMutex);
        dir = dirOverride.empty() ? defaultDataDirectory() : dirOverride;
    }
    makeDirectories(dir);
    return dir;
}

void setDataDirectory(const std::string& path) {
    {
        std::lock_guard lock(dirMutex);
        dirOverride = path;
    }
    // Incremented after the override is stored, so stores that compare generations can tell that
    // the folder moved.
    ++dirGeneration;
}

}  // namespace foundation
