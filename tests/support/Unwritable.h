#pragma once
// Makes files and folders unwritable for the life of the object, also for
// root (the immutable flag, where the file system has it); restored after.
// StorageFull: the phone's storage full for the life of the object.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/Files.h"

namespace testsupport {

class Unwritable {
public:
    explicit Unwritable(std::vector<std::string> paths) {
        for (const auto& path : paths) {
            if (setImmutable(path, true)) {
                immutable_.push_back(path);
            } else if (::geteuid() != 0) {
                struct stat st {};
                if (::stat(path.c_str(), &st) != 0) continue;
                ::chmod(path.c_str(), S_ISDIR(st.st_mode) ? 0500 : 0400);
                modes_.emplace_back(path, st.st_mode & 07777);
            } else {
                held_ = false;
            }
        }
    }
    ~Unwritable() {
        for (const auto& path : immutable_) setImmutable(path, false);
        for (const auto& [path, mode] : modes_) ::chmod(path.c_str(), mode);
    }
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;

    // Whether every path was made unwritable.
    bool held() const { return held_; }

private:
    static bool setImmutable(const std::string& path, bool on) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    bool held_ = true;
    std::vector<std::string> immutable_;
    std::vector<std::pair<std::string, unsigned>> modes_;
};

// Every write to the data folder fails as on a full disk while the object
// lives; the room comes back when it goes, also when a check fails on the way.
class StorageFull {
public:
    StorageFull() { foundation::setStorageRoom(0); }
    ~StorageFull() { foundation::setStorageRoom(-1); }
    StorageFull(const StorageFull&) = delete;
    StorageFull& operator=(const StorageFull&) = delete;
};

}  // namespace testsupport
