// One account on two phones booking at once, against one sandbox: each
// phone is told what is stored. Two simulator runs are the two phones; the
// sandbox runs in this test, which holds their bookings until both have
// filled their carts, so that the two meet in the order that once mixed
// them up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/Db.h"
#include "sandbox/Sandbox.h"
#include "support/TempFolder.h"

extern char** environ;

namespace {

// The zone a headless simulator run takes: where the hour now is 10, so
// that the trainers' day (06:00 to 22:00) lies ahead. The sandbox in this
// process must agree with the phones.
void useMorningTimeZone() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    int ahead = ((10 - utc.tm_hour) % 24 + 24) % 24;
    if (ahead > 14) ahead -= 24;
    const std::string zone = "UTC" + std::string(ahead > 0 ? "-" : "+") + std::to_string(std::abs(ahead));
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
}

// A phone's road: the gold client logs in, searches Yoga and Pilates near
// the device, opens the trainer of the list's row at `rowY`, books `type`
// and is told the booking went through.
std::string road(const std::string& trainer, int rowY, const std::string& type, const std::string& other) {
    return "expect SKIP\ntap SKIP\nexpect Log In\ntap Log In\nexpect Forgot password?\n"
           "tap Email\ntype gold@sandbox.test\ntap Password\ntype sandbox-gold\ntap Log In\n"
           "expect Find a Trainer\ntap Where do you want to workout?\nexpect Choose a Partner Gym\n"
           "tap Set Location\nexpectno Choose a Partner Gym\ntap Date  /  Time\n"
           "tap Class Type (Choose up to 5)\nexpect Yoga\ntap Yoga\ntap Pilates\ntap Yoga,Pilates\ntap Apply\n"
           "expect " + trainer + "\ntapat 187 " + std::to_string(rowY) + "\nexpect Start Booking\n"
           "tap Start Booking\nexpect Confirm Booking\nexpect " + trainer + "\n"
           "tap Edit Class Type\nexpect " + type + "\ntap " + type + "\nexpectno " + other + "\n"
           "tap Confirm Booking\nexpect Enjoy your Workout!\ntap OK\nexpect Find a Trainer\n";
}

TEST(TwoDevicesTest, OneAccountOnTwoPhonesBooksEachPhonesChoice) {
    const std::string simulator =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "trevalyne-sim").string();
    if (!std::filesystem::exists(simulator)) GTEST_SKIP() << "no simulator built beside this test";
    const char* oldZone = std::getenv("TZ");
    const std::string savedZone = oldZone ? oldZone : "";
    useMorningTimeZone();
    testsupport::TempFolder folder("trevalyne-twodevices");
    ASSERT_FALSE(folder.path.empty());

    // Bookings wait until both phones have sent theirs: by then both carts
    // are filled (a phone books only once its cart is answered).
    std::mutex mutex;
    std::condition_variable arrived;
    int books = 0;
    std::vector<std::string> chat;
    sandbox::Options options;
    options.dataDir = folder.path + "/sandbox";
    options.console = [&](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        chat.push_back(line);
    };
    options.arriving = [&](const std::string& endpoint) {
        if (endpoint != "book") return;
        std::unique_lock<std::mutex> lock(mutex);
        ++books;
        arrived.notify_all();
        // Bounded below the app's request time-out and the phones' step
        // bound: on a loaded machine a phone far behind the other only
        // loses the meeting, not its booking.
        arrived.wait_for(lock, std::chrono::seconds(45), [&] { return books >= 2; });
    };
    sandbox::Sandbox box(options);
    std::string error;
    ASSERT_TRUE(box.start(error)) << error;

    struct Phone {
        std::string trainer, trainerId, type, other;
        int rowY;
        std::string log{};
        pid_t pid = -1;
        int status = -1;
    };
    // The device stands in Los Angeles: Maya, Diego, Priya, ... are listed.
    std::vector<Phone> phones = {{"Diego", "t02", "Yoga", "HIIT", 250}, {"Priya", "t03", "Pilates", "HIIT", 374}};
    for (std::size_t i = 0; i < phones.size(); ++i) {
        Phone& phone = phones[i];
        const std::string script = folder.path + "/phone" + std::to_string(i) + ".txt";
        std::ofstream(script) << road(phone.trainer, phone.rowY, phone.type, phone.other);
        std::vector<std::string> args = {simulator,  "--headless", "--sandbox", box.origin(), "--timeout", "120",
                                         "--script", script,       "--out",     folder.path + "/out" + std::to_string(i)};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // A run's lines go to its log, shown when it fails.
        phone.log = folder.path + "/phone" + std::to_string(i) + ".log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, phone.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        const int spawned = ::posix_spawn(&phone.pid, simulator.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
    }
    // Both runs end on their own (each step has its time-out); past a
    // generous bound they are ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(8);
    for (Phone& phone : phones) {
        // A process's descriptor becomes readable when it exits.
        const int process = static_cast<int>(::syscall(SYS_pidfd_open, phone.pid, 0));
        if (process >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ended{process, POLLIN, 0};
            if (::poll(&ended, 1, static_cast<int>(std::max<long long>(0, left.count()))) != 1) ::kill(phone.pid, SIGKILL);
            ::close(process);
        }
        ::waitpid(phone.pid, &phone.status, 0);
    }
    box.stop();
    if (oldZone) ::setenv("TZ", savedZone.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();

    // Each phone was told its booking went through...
    for (const Phone& phone : phones) {
        std::ifstream in(phone.log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.size() > 4000) text = text.substr(text.size() - 4000);
        EXPECT_TRUE(WIFEXITED(phone.status) && WEXITSTATUS(phone.status) == 0)
            << phone.trainer << "'s phone: status " << phone.status << "\n" << text;
    }
    // ...and what is stored is each phone's own choice, once.
    sandbox::Db db(sandbox::databasePath(options.dataDir));
    const auto booked = db.query(
        "SELECT w.trainer_id, w.class_type FROM workouts w JOIN accounts a ON a.id = w.account_id "
        "WHERE a.email = 'gold@sandbox.test' AND w.trainer_id IN ('t02', 't03') ORDER BY w.trainer_id");
    ASSERT_EQ(booked.size(), 2u);
    for (std::size_t i = 0; i < phones.size(); ++i) {
        EXPECT_EQ(booked[i].text(0), phones[i].trainerId);
        EXPECT_EQ(booked[i].text(1), phones[i].type);
    }
    // The team was told of both, and of no failure.
    int notices = 0;
    for (const auto& line : chat) {
        if (line.rfind("[chat]", 0) != 0) continue;
        EXPECT_EQ(line.find("Error Booking"), std::string::npos) << line;
        notices += line.find("Session Booked") != std::string::npos;
    }
    EXPECT_EQ(notices, 2);
}

}  // namespace
