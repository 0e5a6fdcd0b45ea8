#include "web/PrivateDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace webpage {

namespace {

constexpr int kStartMilliseconds = 60000;

}  // namespace

bool PrivateDisplay::start(std::string& error) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = std::string("no pipe for the display server: ") + std::strerror(errno);
        return false;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("cannot start the display server: ") + std::strerror(errno);
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (pid == 0) {
        // It goes with the page process, whatever ends that, and as it goes
        // it takes down what it made. A group of its own, so that killing
        // the page process's group does not end it before it can.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::setpgid(0, 0);
        if (::getppid() != parent) ::_exit(0);
        ::dup2(ends[1], 3);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        // Local connections only, on the first free display number it finds
        // (its socket file is what the engine's sandboxed processes reach;
        // it removes that and its lock file as it ends).
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    pid_ = pid;
    ::close(ends[1]);
    std::string number;
    for (;;) {
        pollfd p{ends[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, kStartMilliseconds);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char c;
        const ssize_t n = ::read(ends[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n' || number.size() > 8) break;
        number += c;
    }
    ::close(ends[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        error = "the display server (Xvfb) did not start";
        return false;
    }
    name_ = ":" + number;
    return true;
}

PrivateDisplay::~PrivateDisplay() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace webpage
