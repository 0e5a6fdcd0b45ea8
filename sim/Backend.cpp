#include "Backend.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

#include "foundation/Settings.h"
#include "sandbox/Sandbox.h"

extern char** environ;

namespace sim {

namespace {

// How long the sandbox may take to open its state and listen (a sanitized
// build seeding a fresh state is the slow case), and to stop.
constexpr int kStartMs = 60000;
constexpr auto kStopTime = std::chrono::seconds(5);

std::string programPath() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return (self.parent_path() / "trevalyne-sandbox").string();
}

// A close-on-exec descriptor numbered 10 or above, so that none of the
// child's fixed numbers (0 to 3) is taken by the parent's ends.
int highDescriptor(int fd) {
    if (fd >= 10) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

bool makePipe(int ends[2]) {
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    ends[0] = highDescriptor(ends[0]);
    ends[1] = highDescriptor(ends[1]);
    return ends[0] >= 0 && ends[1] >= 0;
}

// The sandbox's descriptor for the socket it serves on.
constexpr int kListener = 4;

// A socket listening on 127.0.0.1 on a free port (in `port`), numbered 10
// or above like the pipes' ends; -1 when none can be had.
int listenOnLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return highDescriptor(fd);
}

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

SandboxProcess::~SandboxProcess() { stop(); }

void SandboxProcess::stop() {
    closeIfOpen(input_);
    closeIfOpen(reports_);
    if (pid_ <= 0) return;
    const auto deadline = std::chrono::steady_clock::now() + kStopTime;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pid_ = -1;
}

// Takes in the report lines that have come; with `untilServing`, waits for
// the program to say it serves (or to end), `kStartMs` at most.
void SandboxProcess::readReports(bool untilServing) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
    char buffer[4096];
    while (reports_ >= 0) {
        int waitMs = 0;
        if (untilServing && !port_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            waitMs = static_cast<int>(std::max<long long>(0, left.count()));
        }
        pollfd p{reports_, POLLIN, 0};
        const int ready = ::poll(&p, 1, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t n = ::read(reports_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            closeIfOpen(reports_);
            break;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1)) {
            const std::string line = pending_.substr(0, end);
            if (line.rfind("port ", 0) == 0) port_ = line.substr(5);
            else if (line.rfind("sms ", 0) == 0) lastCode_ = line.substr(4);
        }
    }
}

std::optional<std::string> SandboxProcess::lastSMSCode() {
    readReports(false);
    return lastCode_;
}

bool SandboxProcess::waitUntilServing() {
    readReports(true);
    return port_.has_value();
}

bool SandboxProcess::endedBeforeServing() {
    readReports(false);
    return !port_ && reports_ < 0;
}

std::string SandboxProcess::handOver() {
    // The next launch takes it as serving.
    waitUntilServing();
    for (int fd : {input_, reports_})
        if (fd >= 0) ::fcntl(fd, F_SETFD, 0);
    return std::to_string(pid_) + "," + std::to_string(input_) + "," + std::to_string(reports_) + "," + origin_ + "," +
           lastCode_.value_or("");
}

namespace {

// Points the app at the sandbox and gives `options` its SMS codes.
void pointAt(SandboxProcess& box, Options& options) {
    for (const auto& [key, value] : sandbox::appSettings(box.origin())) foundation::Settings::shared().set(key, value);
    SandboxProcess* raw = &box;
    options.lastSMSCode = [raw]() { return raw->lastSMSCode(); };
}

}  // namespace

std::unique_ptr<SandboxProcess> adoptSandbox(const std::string& handed, Options& options) {
    std::vector<std::string> parts;
    std::stringstream in(handed);
    for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
    if (!handed.empty() && handed.back() == ',') parts.emplace_back();
    auto number = [](const std::string& s) {
        return !s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == std::string::npos ? std::stoi(s) : -1;
    };
    if (parts.size() != 5 || number(parts[0]) <= 0 || number(parts[1]) < 3 || number(parts[2]) < 3 ||
        parts[3].rfind("http://127.0.0.1:", 0) != 0)
        return nullptr;
    auto box = std::unique_ptr<SandboxProcess>(new SandboxProcess);
    box->pid_ = number(parts[0]);
    box->input_ = ::fcntl(number(parts[1]), F_DUPFD_CLOEXEC, 10);
    box->reports_ = ::fcntl(number(parts[2]), F_DUPFD_CLOEXEC, 10);
    ::close(number(parts[1]));
    ::close(number(parts[2]));
    box->origin_ = parts[3];
    box->port_ = parts[3].substr(parts[3].rfind(':') + 1);
    if (!parts[4].empty()) box->lastCode_ = parts[4];
    pointAt(*box, options);
    return box;
}

std::unique_ptr<SandboxProcess> startSandbox(Options& options) {
    auto& settings = foundation::Settings::shared();
    const std::string program = programPath();
    std::vector<std::string> args = {program, "--data", options.dataDir};
    if (options.resetSandbox) args.push_back("--reset");
    if (options.sandboxLatencyMs > 0) {
        args.push_back("--latency");
        args.push_back(std::to_string(options.sandboxLatencyMs));
    }
    if (options.sandboxLagMs > 0) {
        args.push_back("--lag");
        args.push_back(std::to_string(options.sandboxLagMs) +
                       (options.sandboxLagMaxMs > options.sandboxLagMs ? "-" + std::to_string(options.sandboxLagMaxMs) : ""));
    }
    if (options.sandboxFaultRate > 0) {
        args.push_back("--faults");
        std::ostringstream faults;
        faults.precision(17);
        faults << options.sandboxFaultRate << ":" << options.sandboxFaultSeed;
        args.push_back(faults.str());
    }
    // The keys go in its environment, which only this user can read.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    environment.push_back("TREVALYNE_SANDBOX_PLACES_KEY=" + settings.string("placesAPIKey"));
    environment.push_back("TREVALYNE_SANDBOX_PAYMENT_KEY=" + settings.string("stripePublishableKey"));

    // The simulator listens, and the sandbox serves on that socket: the app
    // is pointed at the port at once, and its first requests wait in the
    // socket's queue while the sandbox opens its state.
    int port = 0;
    const int listener = listenOnLoopback(port);
    if (listener < 0) {
        std::cerr << "the sandbox backend cannot start: cannot listen on 127.0.0.1\n";
        return nullptr;
    }
    args.push_back("--socket");
    args.push_back(std::to_string(kListener));

    auto box = std::unique_ptr<SandboxProcess>(new SandboxProcess);
    int input[2] = {-1, -1}, reports[2] = {-1, -1};
    if (!makePipe(input) || !makePipe(reports)) {
        for (int fd : {input[0], input[1], reports[0], reports[1], listener})
            if (fd >= 0) ::close(fd);
        std::cerr << "the sandbox backend cannot start: no pipe\n";
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, reports[1], 3);
    posix_spawn_file_actions_adddup2(&actions, listener, kListener);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Only the sandbox keeps the socket: when it ends, callers are refused
    // rather than left waiting in the queue.
    ::close(listener);
    ::close(input[0]);
    ::close(reports[1]);
    box->input_ = input[1];
    box->reports_ = reports[0];
    if (rc != 0) {
        std::cerr << "the sandbox backend cannot start: " << program << ": " << std::strerror(rc) << "\n";
        return nullptr;
    }
    box->pid_ = pid;
    box->origin_ = "http://127.0.0.1:" + std::to_string(port);
    pointAt(*box, options);
    std::cout << "sandbox backend: " << box->origin_ << "/api/ (state in " << sandbox::databasePath(options.dataDir)
              << ")" << std::endl;  // before the sandbox's own lines
    // Its reports are read when a code is asked for; the box outlives the run.
    return box;
}

}  // namespace sim
