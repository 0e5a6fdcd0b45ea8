#include "DataFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace sim {

namespace {

bool makePrivate(const std::filesystem::path& dir, bool narrow) {
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) {
        if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
        narrow = true;  // ours: whatever the umask did, keep it private
    }
    if (!std::filesystem::is_directory(dir, ec)) return false;
    if (narrow) std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    return !ec;
}

// Whether a file can be made in `dir`: the defaults, the secure store and
// the sandbox's state all live there.
bool writable(const std::string& dir) {
    const std::string probe = dir + "/.write-check-" + std::to_string(::getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

}  // namespace

std::unique_ptr<DataFolder> DataFolder::prepare(const std::string& requested, bool headless, std::string& error) {
    if (requested.empty() && headless) {
        char pattern[] = "/tmp/trevalyne-sim-XXXXXX";  // mkdtemp makes it 0700
        if (!mkdtemp(pattern)) {
            error = "cannot make a data folder";
            return nullptr;
        }
        return std::unique_ptr<DataFolder>(new DataFolder(pattern, true));
    }
    std::string path = requested;
    bool ours = false;
    if (path.empty()) {
        const char* home = std::getenv("HOME");
        path = std::string(home ? home : "/tmp") + "/.local/share/trevalyne-sim";
        ours = true;
    }
    // A folder named with --data may be shared: it is only made private when
    // this run creates it.
    if (!makePrivate(path, ours)) {
        error = "cannot make the data folder " + path;
        return nullptr;
    }
    if (!writable(path)) {
        error = "the data folder " + path + " cannot be written";
        return nullptr;
    }
    return std::unique_ptr<DataFolder>(new DataFolder(path, false));
}

DataFolder::~DataFolder() {
    if (!temporary_) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string backendBase(const std::string& url) {
    if (url.empty() || url.back() == '/') return url;
    return url + "/";
}

}  // namespace sim
