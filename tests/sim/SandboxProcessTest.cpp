#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "Backend.h"
#include "support/TempFolder.h"
#include "support/Unwritable.h"
#include "foundation/Settings.h"

extern char** environ;

namespace {

// Asks for an SMS code for the seeded client's number; the reply's status
// (0: no answer) and body.
std::pair<int, std::string> askForCode(const std::string& origin) {
    httplib::Client client(origin);
    // Asked while it may still open its state, on a loaded machine.
    client.set_read_timeout(30, 0);
    auto res = client.Get("/api/smscode", httplib::Params{{"action", "generate"}, {"mobile", "555-0100"}},
                          httplib::Headers{});
    return res ? std::pair{res->status, res->body} : std::pair{0, std::string()};
}

// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;  // it ended meanwhile
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == parent) out.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return out;
}

bool succeeded(const std::pair<int, std::string>& reply) {
    const auto json = nlohmann::json::parse(reply.second, nullptr, false);
    return reply.first == 200 && json.is_object() && json.value("result", "") == "success";
}

// The simulator's sandbox is a program of its own, serving on a socket the
// simulator opened: the app is pointed at the port as soon as the program
// is started, and a request sent before the sandbox has opened its state
// waits in the socket's queue and is answered; the codes it texts reach
// "typecode", and it ends with stop().
TEST(SandboxProcessTest, AnswersOnThePortTheSimulatorChoseRelaysCodesAndStops) {
    testsupport::TempFolder folder("trevalyne-sandboxprocess");
    ASSERT_FALSE(folder.path.empty());
    sim::Options options;
    options.dataDir = folder.path;
    auto box = sim::startSandbox(options);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->origin().rfind("http://127.0.0.1:", 0), 0u);
    EXPECT_EQ(foundation::Settings::shared().string("backendURL"), box->origin() + "/api/");
    EXPECT_EQ(foundation::Settings::shared().string("faqURL"), box->origin() + "/faq");
    ASSERT_TRUE(options.lastSMSCode);
    EXPECT_FALSE(options.lastSMSCode());

    // Not waited for: sent to the port the simulator chose.
    ASSERT_TRUE(succeeded(askForCode(box->origin())));
    EXPECT_TRUE(box->waitUntilServing());
    EXPECT_FALSE(box->endedBeforeServing());
    EXPECT_TRUE(std::filesystem::exists(folder.path + "/sandbox.db"));
    const auto first = options.lastSMSCode();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 6u);
    EXPECT_EQ(first->find_first_not_of("0123456789"), std::string::npos);
    ASSERT_TRUE(succeeded(askForCode(box->origin())));
    ASSERT_TRUE(options.lastSMSCode());

    const std::string origin = box->origin();
    box->stop();
    EXPECT_EQ(askForCode(origin).first, 0);
}

// A data folder holding an earlier state that cannot be written stops the
// program at start with the reason; the port the app was pointed at then
// refuses callers rather than holding them.
TEST(SandboxProcessTest, AnUnwritableDataFolderStopsItAtStart) {
    testsupport::TempFolder folder("trevalyne-sandboxprocess");
    ASSERT_FALSE(folder.path.empty());
    sim::Options options;
    options.dataDir = folder.path;
    {
        auto first = sim::startSandbox(options);
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->waitUntilServing());  // made its state, then stopped
    }
    testsupport::Unwritable unwritable({folder.path, folder.path + "/sandbox.db"});
    if (!unwritable.held()) GTEST_SKIP() << "no way to make a folder unwritable here";
    auto box = sim::startSandbox(options);
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->waitUntilServing());
    EXPECT_TRUE(box->endedBeforeServing());
    EXPECT_EQ(askForCode(box->origin()).first, 0);
    const std::string program =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "trevalyne-sandbox").string();
    const std::string said = folder.path + "-said";
    const int status = std::system(("'" + program + "' --data '" + folder.path + "' </dev/null 2>'" + said + "'").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    std::ifstream in(said);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("the data folder " + folder.path + " cannot be written"), std::string::npos) << text;
    std::filesystem::remove(said);
}

// The app does not wait for the sandbox, but a sandbox that cannot open its
// state still fails the simulator's run, after its reason.
TEST(SandboxProcessTest, ASandboxThatCannotStartFailsTheRun) {
    testsupport::TempFolder folder("trevalyne-sandboxprocess");
    ASSERT_FALSE(folder.path.empty());
    std::filesystem::create_directories(folder.path + "/data");
    std::ofstream(folder.path + "/data/sandbox.db") << "not a state file, and longer than a header would be: "
                                                    << std::string(200, 'x');
    const std::string simulator =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "trevalyne-sim").string();
    const std::string said = folder.path + "/said";
    const int status =
        std::system(("'" + simulator + "' --headless --data '" + folder.path + "/data' --out '" + folder.path +
                     "/out' --step 'snapshot first' </dev/null >/dev/null 2>'" + said + "'")
                        .c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::ifstream in(said);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("the sandbox backend cannot start"), std::string::npos) << text;
    EXPECT_NE(text.find("the sandbox backend did not start"), std::string::npos) << text;
}

// Injected faults reach the program: with every reply going wrong, none
// comes back as a success.
TEST(SandboxProcessTest, FaultsAreInjectedInTheProgram) {
    testsupport::TempFolder folder("trevalyne-sandboxprocess");
    ASSERT_FALSE(folder.path.empty());
    sim::Options options;
    options.dataDir = folder.path;
    options.sandboxFaultRate = 1;
    options.sandboxFaultSeed = 3;
    auto box = sim::startSandbox(options);
    ASSERT_TRUE(box);
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(succeeded(askForCode(box->origin()))) << i;
}

// With the common limit of 1,024 open files, more idle connections than it
// allows leave the program answering: it closes the oldest of them rather
// than running out of descriptors for new callers.
TEST(SandboxProcessTest, IdleConnectionsPastTheFileLimitLeaveItAnswering) {
    constexpr int kIdle = 1100;
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_max < 4096) GTEST_SKIP() << "this test holds more than 2,048 files";
    const rlimit original = files;
    // The program inherits the lower limit; this process takes the higher
    // one for its ends of the connections.
    files.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    testsupport::TempFolder folder("trevalyne-sandboxprocess");
    ASSERT_FALSE(folder.path.empty());
    sim::Options options;
    options.dataDir = folder.path;
    auto box = sim::startSandbox(options);
    files.rlim_cur = std::max<rlim_t>(original.rlim_cur, 4096);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->waitUntilServing());

    const std::string origin = box->origin();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(origin.substr(origin.rfind(':') + 1))));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> idle;
    for (int i = 0; i < kIdle; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0) << i;
        idle.push_back(fd);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << i;
    }
    // Each is answered well before idle callers would be timed out.
    for (int i = 0; i < 4; ++i) {
        httplib::Client client(origin);
        client.set_connection_timeout(5, 0);
        client.set_read_timeout(5, 0);
        auto res = client.Get("/api/globalTrainersInfo");
        ASSERT_TRUE(res) << i;
        EXPECT_EQ(res->status, 200) << i;
    }
    for (int fd : idle) ::close(fd);
    box->stop();
    ::setrlimit(RLIMIT_NOFILE, &original);
}

// The simulator's own sandbox answers on the port the simulator printed,
// and ends when the simulator does, however it ends (here: killed).
TEST(SandboxProcessTest, TheSimulatorsSandboxEndsWithIt) {
    testsupport::TempFolder folder("trevalyne-sandboxprocess");
    ASSERT_FALSE(folder.path.empty());
    const std::string simulator =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "trevalyne-sim").string();
    std::vector<std::string> args = {simulator, "--headless", "--data", folder.path + "/data", "--out",
                                     folder.path + "/out", "--timeout", "600", "--step", "waitfor Never Shown"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, simulator.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ASSERT_EQ(rc, 0);

    // "sandbox backend: http://127.0.0.1:PORT/api/ (state in ...)"
    std::string said, origin;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (origin.empty() && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[512];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, static_cast<std::size_t>(n));
        const auto at = said.find("sandbox backend: http://127.0.0.1:");
        const auto end = said.find("/api/", at == std::string::npos ? 0 : at);
        if (at != std::string::npos && end != std::string::npos)
            origin = said.substr(at + 17, end - at - 17);
    }
    ASSERT_FALSE(origin.empty()) << said;
    EXPECT_TRUE(succeeded(askForCode(origin)));
    // Its children, watched for their end: the sandbox and, once the app has
    // launched, the spare page process kept warm for web pages.
    std::vector<int> watched;
    bool sandboxSeen = false;
    for (const pid_t child : childrenOf(pid)) {
        std::error_code error;
        const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", error);
        if (exe.filename() == "trevalyne-sandbox") sandboxSeen = true;
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
        if (fd >= 0) watched.push_back(fd);
    }
    ASSERT_TRUE(sandboxSeen);

    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(out[0]);
    // Each readable once it has ended, the sandbox's socket closed with it.
    for (const int fd : watched) {
        pollfd ended{fd, POLLIN, 0};
        EXPECT_EQ(::poll(&ended, 1, 30'000), 1);
        ::close(fd);
    }
    EXPECT_EQ(askForCode(origin).first, 0) << origin;
}

}  // namespace
