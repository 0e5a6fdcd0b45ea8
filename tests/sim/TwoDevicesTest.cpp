// One account on two phones, against one sandbox: each phone is told what is
// stored. Two simulator runs are the two phones; the sandbox runs in this
// test, which holds their requests so that the two meet in a chosen order.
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
#include <limits>
#include <memory>
#include <mutex>
#include <set>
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

// The log-in of `email` from the start screen to home.
std::string logIn(const std::string& email, const std::string& password) {
    return "expect SKIP\ntap SKIP\nexpect Log In\ntap Log In\nexpect Forgot password?\n"
           "tap Email\ntype " + email + "\ntap Password\ntype " + password + "\ntap Log In\nexpect Find a Trainer\n";
}

// A search for Yoga and Pilates near the device and the trainer of the
// list's row at `rowY`, on to the booking review.
std::string toReview(const std::string& trainer, int rowY) {
    return "tap Where do you want to workout?\nexpect Choose a Partner Gym\n"
           "tap Set Location\nexpectno Choose a Partner Gym\ntap Date  /  Time\n"
           "tap Class Type (Choose up to 5)\nexpect Yoga\ntap Yoga\ntap Pilates\ntap Yoga,Pilates\ntap Apply\n"
           "expect " + trainer + "\ntapat 187 " + std::to_string(rowY) + "\nexpect Start Booking\n"
           "tap Start Booking\n";
}

// A phone's road: the gold client logs in, searches Yoga and Pilates near
// the device, opens the trainer of the list's row at `rowY`, books `type`
// and is told the booking went through.
std::string road(const std::string& trainer, int rowY, const std::string& type, const std::string& other) {
    return logIn("gold@sandbox.test", "sandbox-gold") + toReview(trainer, rowY) +
           "expect Confirm Booking\nexpect " + trainer + "\n"
           "tap Edit Class Type\nexpect " + type + "\ntap " + type + "\nexpectno " + other + "\n"
           "tap Confirm Booking\nexpect Enjoy your Workout!\ntap OK\nexpect Find a Trainer\n";
}

std::string simulatorPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "trevalyne-sim").string();
}

// Two phones on one sandbox in this process, in the headless runs' morning
// zone; the sandbox's console lines are kept.
class TwoPhones {
public:
    explicit TwoPhones(sandbox::Options options) {
        const char* oldZone = std::getenv("TZ");
        hadZone_ = oldZone != nullptr;
        savedZone_ = oldZone ? oldZone : "";
        useMorningTimeZone();
        options.dataDir = folder.path + "/sandbox";
        options.console = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        };
        dataDir = options.dataDir;
        box_ = std::make_unique<sandbox::Sandbox>(options);
    }
    ~TwoPhones() {
        box_.reset();
        if (hadZone_) ::setenv("TZ", savedZone_.c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

    bool start(std::string& error) { return !folder.path.empty() && box_->start(error); }

    struct Run {
        std::string log;
        int status = -1;
        bool passed() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
        // The run's last lines, for a failure message.
        std::string tail() const {
            std::ifstream in(log);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
        }
    };
    // Runs one simulator per script at once, until each ends (each step has
    // its time-out; past a generous bound a run is ended), then stops the
    // sandbox.
    std::vector<Run> run(const std::vector<std::string>& scripts) {
        std::vector<Run> runs(scripts.size());
        std::vector<pid_t> pids(scripts.size(), -1);
        const std::string simulator = simulatorPath();
        for (std::size_t i = 0; i < scripts.size(); ++i) {
            const std::string script = folder.path + "/phone" + std::to_string(i) + ".txt";
            std::ofstream(script) << scripts[i];
            std::vector<std::string> args = {simulator,  "--headless", "--sandbox", box_->origin(), "--timeout", "120",
                                             "--script", script,       "--out",     folder.path + "/out" + std::to_string(i)};
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            // A run's lines go to its log, shown when it fails.
            runs[i].log = folder.path + "/phone" + std::to_string(i) + ".log";
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, runs[i].log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
            const int spawned = ::posix_spawn(&pids[i], simulator.c_str(), &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
            EXPECT_EQ(spawned, 0);
            if (spawned != 0) pids[i] = -1;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(8);
        for (std::size_t i = 0; i < pids.size(); ++i) {
            if (pids[i] < 0) continue;
            // A process's descriptor becomes readable when it exits.
            const int process = static_cast<int>(::syscall(SYS_pidfd_open, pids[i], 0));
            if (process >= 0) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                pollfd ended{process, POLLIN, 0};
                if (::poll(&ended, 1, static_cast<int>(std::max<long long>(0, left.count()))) != 1)
                    ::kill(pids[i], SIGKILL);
                ::close(process);
            }
            ::waitpid(pids[i], &runs[i].status, 0);
        }
        box_->stop();
        return runs;
    }

    // The team's chat posts that name `title` (and hold `text`).
    int notices(const std::string& title, const std::string& text = "") {
        std::lock_guard<std::mutex> lock(mutex_);
        int count = 0;
        for (const auto& line : lines_)
            count += line.rfind("[chat]", 0) == 0 && line.find(title) != std::string::npos &&
                     line.find(text) != std::string::npos;
        return count;
    }

    testsupport::TempFolder folder{"trevalyne-twodevices"};
    std::string dataDir;

private:
    std::unique_ptr<sandbox::Sandbox> box_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
    bool hadZone_ = false;
    std::string savedZone_;
};

// Holds each booking at the sandbox until both phones have sent theirs.
// Bounded below the app's request time-out and the phones' step bound: on a
// loaded machine a phone far behind the other only loses the meeting, not
// its booking.
struct BookingsMeet {
    std::mutex mutex;
    std::condition_variable arrived;
    int books = 0;

    void holdIn(sandbox::Options& options) {
        options.arriving = [this](const std::string& endpoint) {
            if (endpoint != "book") return;
            std::unique_lock<std::mutex> lock(mutex);
            ++books;
            arrived.notify_all();
            arrived.wait_for(lock, std::chrono::seconds(45), [&] { return books >= 2; });
        };
    }
};

TEST(TwoDevicesTest, OneAccountOnTwoPhonesBooksEachPhonesChoice) {
    if (!std::filesystem::exists(simulatorPath())) GTEST_SKIP() << "no simulator built beside this test";
    // Bookings wait until both phones have sent theirs: by then both carts
    // are filled (a phone books only once its cart is answered).
    BookingsMeet meet;
    sandbox::Options options;
    meet.holdIn(options);
    TwoPhones phones(options);
    std::string error;
    ASSERT_TRUE(phones.start(error)) << error;

    struct Phone {
        std::string trainer, trainerId, type, other;
        int rowY;
    };
    // The device stands in Los Angeles: Maya, Diego, Priya, ... are listed.
    const std::vector<Phone> choices = {{"Diego", "t02", "Yoga", "HIIT", 250}, {"Priya", "t03", "Pilates", "HIIT", 374}};
    std::vector<std::string> scripts;
    for (const auto& c : choices) scripts.push_back(road(c.trainer, c.rowY, c.type, c.other));
    const auto runs = phones.run(scripts);

    // Each phone was told its booking went through...
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_TRUE(runs[i].passed()) << choices[i].trainer << "'s phone: status " << runs[i].status << "\n"
                                      << runs[i].tail();
    // ...and what is stored is each phone's own choice, once.
    sandbox::Db db(sandbox::databasePath(phones.dataDir));
    const auto booked = db.query(
        "SELECT w.trainer_id, w.class_type FROM workouts w JOIN accounts a ON a.id = w.account_id "
        "WHERE a.email = 'gold@sandbox.test' AND w.trainer_id IN ('t02', 't03') ORDER BY w.trainer_id");
    ASSERT_EQ(booked.size(), 2u);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        EXPECT_EQ(booked[i].text(0), choices[i].trainerId);
        EXPECT_EQ(booked[i].text(1), choices[i].type);
    }
    // The team was told of both, and of no failure.
    EXPECT_EQ(phones.notices("Error Booking"), 0);
    EXPECT_EQ(phones.notices("Session Booked"), 2);
}

// Phone A changes the password while phone B sits on its booking review:
// B's confirmation meets the ended session, and B lands on the start screen
// with the alert, signed out; nothing is booked.
TEST(TwoDevicesTest, APasswordChangedOnOnePhoneEndsTheOthersSession) {
    if (!std::filesystem::exists(simulatorPath())) GTEST_SKIP() << "no simulator built beside this test";
    std::mutex mutex;
    std::condition_variable moved;
    // The change waits until B has reached its booking (every request B
    // sent before it carried a live session), and B's booking until the
    // change is made. Bounded below the app's request time-out.
    bool cartArrived = false, changeSent = false, changed = false;
    sandbox::Options options;
    options.arriving = [&](const std::string& endpoint) {
        std::unique_lock<std::mutex> lock(mutex);
        // A's change answered: its reload of the profile follows it.
        if (endpoint == "profile" && changeSent) changed = true;
        if (endpoint == "cart") cartArrived = true;
        moved.notify_all();
        if (endpoint == "changepassword") {
            moved.wait_for(lock, std::chrono::seconds(50), [&] { return cartArrived; });
            changeSent = true;
        }
        if (endpoint == "cart") moved.wait_for(lock, std::chrono::seconds(50), [&] { return changed; });
    };
    TwoPhones phones(options);
    std::string error;
    ASSERT_TRUE(phones.start(error)) << error;

    const std::string changer = logIn("gold@sandbox.test", "sandbox-gold") +
                                "tapat 23 42\ntap My Account\nexpect Billing Information\n"
                                // The password row's "Change".
                                "tapat 330 519\nexpect Confirm Password\n"
                                "tap Enter New Password\ntype N3w-secret-pass\n"
                                "tap Confirm New Password\ntype N3w-secret-pass\n"
                                "tap Save\nexpectno Confirm Password\nexpect Billing Information\n";
    const std::string booker = logIn("gold@sandbox.test", "sandbox-gold") + toReview("Diego", 250) +
                               "expect Confirm Booking\ntap Edit Class Type\nexpect Yoga\ntap Yoga\n"
                               "tap Confirm Booking\n"
                               "expect Your session has ended. Please log in again.\ntap OK\n"
                               "expect Get Started\nexpectno Confirm Booking\n";
    const auto runs = phones.run({changer, booker});
    EXPECT_TRUE(runs[0].passed()) << "phone A: " << runs[0].tail();
    EXPECT_TRUE(runs[1].passed()) << "phone B: " << runs[1].tail();

    sandbox::Db db(sandbox::databasePath(phones.dataDir));
    const auto booked = db.query(
        "SELECT COUNT(*) FROM workouts w JOIN accounts a ON a.id = w.account_id "
        "WHERE a.email = 'gold@sandbox.test' AND w.trainer_id = 't02'");
    ASSERT_EQ(booked.size(), 1u);
    EXPECT_EQ(booked[0].integer(0), 0);
    EXPECT_EQ(phones.notices("Session Booked"), 0);
    // B keeps no token: the sandbox holds only A's session.
    const auto sessions = db.query(
        "SELECT COUNT(*) FROM tokens t JOIN accounts a ON a.id = t.account_id WHERE a.email = 'gold@sandbox.test'");
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].integer(0), 1);
}

// Holds the replies to the two phones' card stores until both are stored,
// and then the replies to the first two reads of the card after them until
// both are read: each phone reads after the other's store, and the one whose
// store came first is told at its card form before it can store again, so
// no store of its comes before the other's read, however the machine runs
// them. Bounded like BookingsMeet.
struct CardsMeet {
    std::mutex mutex;
    std::condition_variable answered;
    int stores = 0, reads = 0;

    void holdIn(sandbox::Options& options) {
        options.cutReply = [this](const std::string& endpoint, const std::string&, const std::string& body) {
            if (endpoint != "cards") return false;
            std::unique_lock<std::mutex> lock(mutex);
            // A store's reply holds no card; a read's does.
            int& count = body.find("\"data\"") == std::string::npos ? stores : reads;
            if (&count == &reads && stores < 2) return false;
            if (++count > 2) return false;
            answered.notify_all();
            answered.wait_for(lock, std::chrono::seconds(45), [&] { return count >= 2; });
            return false;
        };
    }
};

// Both phones store a card on the way to their review, then confirm at
// once: a phone whose review still shows its own card, replaced by the
// other's, is refused with the reason, its review then shows the card on
// file, and confirming again books on it. The phone whose store the
// other's replaced is told at the card form and stores its card again.
TEST(TwoDevicesTest, ACardStoredOnOnePhoneIsShownOnTheOtherBeforeItIsCharged) {
    if (!std::filesystem::exists(simulatorPath())) GTEST_SKIP() << "no simulator built beside this test";
    // The stores meet, then the reads; both confirm once both cards are stored.
    CardsMeet cards;
    BookingsMeet meet;
    sandbox::Options options;
    cards.holdIn(options);
    meet.holdIn(options);
    TwoPhones phones(options);
    std::string error;
    ASSERT_TRUE(phones.start(error)) << error;

    struct Phone {
        std::string trainer, trainerId, type;
        int rowY;
        std::string number, other;
    };
    const std::vector<Phone> choices = {
        {"Diego", "t02", "Yoga", 250, "4242424242424242", "MasterCard ending in 4444"},
        {"Priya", "t03", "Pilates", 374, "5555555555554444", "Visa ending in 4242"}};
    std::vector<std::string> scripts;
    for (const auto& c : choices)
        scripts.push_back(logIn("new@sandbox.test", "sandbox-new") + toReview(c.trainer, c.rowY) +
                          "expect Payment Options\ntap Quick Start\n"
                          // Far behind, the other's card is on file already: to the review.
                          "if Add Credit Card\n"
                          "tap Credit Card Number\ntype " + c.number + "\ntap MM\ntype 12\ntap YYYY\ntype 2031\n"
                          "tap Security Code\ntype 123\ntapat 52 332\ntap Add Credit Card\n"
                          // The other's store came between this one and its read.
                          "if The card on file has changed. Please check your payment.\n"
                          "tap OK\ntap Add Credit Card\nend\nend\n"
                          "expect Confirm Booking\n"
                          "tap Edit Class Type\nexpect " + c.type + "\ntap " + c.type + "\ntap Confirm Booking\n"
                          "if The card on file has changed. Please check your payment.\n"
                          "tap OK\nexpect " + c.other + "\ntap Confirm Booking\nend\n"
                          "expect Enjoy your Workout!\ntap OK\nexpect Find a Trainer\n");
    const auto runs = phones.run(scripts);
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_TRUE(runs[i].passed()) << choices[i].trainer << "'s phone: " << runs[i].tail();

    // A phone that had not read the other's card was refused and told (the
    // one whose review still showed its own card when both confirmed); both
    // are booked in the end, on the one card on file.
    EXPECT_LE(phones.notices("Error Booking"), 1);
    EXPECT_EQ(phones.notices("Session Booked"), 2);
    sandbox::Db db(sandbox::databasePath(phones.dataDir));
    const auto booked = db.query(
        "SELECT COUNT(*) FROM workouts w JOIN accounts a ON a.id = w.account_id "
        "WHERE a.email = 'new@sandbox.test' AND w.trainer_id IN ('t02', 't03')");
    ASSERT_EQ(booked.size(), 1u);
    EXPECT_EQ(booked[0].integer(0), 2);
}

// How a phone's bookings were paid: (trainer, paid from the plan) of the
// account's sessions with those trainers.
std::vector<std::pair<std::string, bool>> paidWith(const std::string& dataDir, const std::string& email) {
    sandbox::Db db(sandbox::databasePath(dataDir));
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& row : db.query("SELECT w.trainer_id, w.on_passport FROM workouts w JOIN accounts a ON "
                                    "a.id = w.account_id WHERE a.email = ? AND w.trainer_id IN ('t02', 't03') "
                                    "ORDER BY w.trainer_id",
                                    {email}))
        out.emplace_back(row.text(0), row.integer(1) != 0);
    return out;
}

// Both phones' reviews say "Passport" with one session left on the plan,
// and both confirm at once: one books the session; the other is refused
// with the reason, its review then shows the card, and confirming again
// books on the card. Each phone and the team are told how each was paid.
TEST(TwoDevicesTest, ThePlansLastSessionIsUsedOnceAndTheOtherPhoneIsShownTheCard) {
    if (!std::filesystem::exists(simulatorPath())) GTEST_SKIP() << "no simulator built beside this test";
    BookingsMeet meet;
    sandbox::Options options;
    meet.holdIn(options);
    TwoPhones phones(options);
    std::string error;
    ASSERT_TRUE(phones.start(error)) << error;
    // The gold client has used three of the plan's four sessions.
    sandbox::Db(sandbox::databasePath(phones.dataDir))
        .run("UPDATE accounts SET order_placed = 3 WHERE email = 'gold@sandbox.test'");

    struct Phone {
        std::string trainer, type;
        int rowY;
    };
    const std::vector<Phone> choices = {{"Diego", "Yoga", 250}, {"Priya", "Pilates", 374}};
    std::vector<std::string> scripts;
    for (const auto& c : choices)
        scripts.push_back(logIn("gold@sandbox.test", "sandbox-gold") + toReview(c.trainer, c.rowY) +
                          "expect Confirm Booking\nexpect Passport\n"
                          "tap Edit Class Type\nexpect " + c.type + "\ntap " + c.type + "\ntap Confirm Booking\n"
                          "if Your Passport has no sessions left. Please check your payment.\n"
                          "tap OK\nexpect Visa ending in 4242\nexpect + Promo Code?\ntap Confirm Booking\nend\n"
                          "expect Enjoy your Workout!\ntap OK\nexpect Find a Trainer\n");
    const auto runs = phones.run(scripts);
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_TRUE(runs[i].passed()) << choices[i].trainer << "'s phone: " << runs[i].tail();

    // One booking from the plan, one on the card, and the team told so.
    const auto paid = paidWith(phones.dataDir, "gold@sandbox.test");
    ASSERT_EQ(paid.size(), 2u);
    EXPECT_NE(paid[0].second, paid[1].second);
    EXPECT_EQ(phones.notices("Session Booked", "Payment - Passport"), 1);
    EXPECT_EQ(phones.notices("Session Booked", "Payment - Visa ending in 4242"), 1);
    EXPECT_LE(phones.notices("Error Booking"), 1);
    sandbox::Db db(sandbox::databasePath(phones.dataDir));
    EXPECT_EQ(db.query("SELECT order_placed FROM accounts WHERE email = 'gold@sandbox.test'")[0].integer(0), 4);
}

// Holds a booking until the account's plan is stored (another phone buys
// it), bounded below the app's request time-out.
void holdBookingsUntilAPlan(sandbox::Options& options, const std::string& dataDir, const char* email) {
    options.arriving = [&dataDir, email](const std::string& endpoint) {
        if (endpoint != "book") return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(45);
        while (std::chrono::steady_clock::now() < until) {
            sandbox::Db db(sandbox::databasePath(dataDir));
            if (db.query("SELECT passport FROM accounts WHERE email = ?", {std::string(email)})[0].integer(0) > 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    };
}

// Puts a Visa ending in 4242 on file for the account.
void giveAVisa(const std::string& dataDir, const char* email) {
    sandbox::Db db(sandbox::databasePath(dataDir));
    const auto id = db.query("SELECT id FROM accounts WHERE email = ?", {std::string(email)})[0].integer(0);
    db.run("INSERT INTO cards(account_id, brand, last4, declines, ref) VALUES(?, 'Visa', '4242', 0, 'card_test')",
           {id});
    db.run("UPDATE accounts SET customer = ? WHERE id = ?", {"cus_" + std::to_string(id), id});
}

// Phone B's review says "Visa ending in 4242" while phone A buys a plan:
// B's booking is refused with the reason, nothing charged, its review then
// shows "Passport", and confirming again books on the plan. A is shown the
// plan it bought.
TEST(TwoDevicesTest, APlanBoughtOnOnePhoneIsShownOnTheOtherBeforeItPays) {
    if (!std::filesystem::exists(simulatorPath())) GTEST_SKIP() << "no simulator built beside this test";
    const char* const email = "new@sandbox.test";
    std::string dataDir;
    sandbox::Options options;
    holdBookingsUntilAPlan(options, dataDir, email);
    TwoPhones phones(options);
    dataDir = phones.dataDir;
    std::string error;
    ASSERT_TRUE(phones.start(error)) << error;
    // The new client has a Visa on file and no plan.
    giveAVisa(phones.dataDir, email);

    const std::string buyer = logIn(email, "sandbox-new") + toReview("Diego", 250) +
                              "expect Payment Options\ntap Gold Plan*\nexpect Continue\ntap Continue\n"
                              "expect Confirm Purchase\ntap Confirm\nexpectno Confirm Purchase\n"
                              "expect Confirm Booking\nexpect Passport\n";
    const std::string booker = logIn(email, "sandbox-new") + toReview("Priya", 374) +
                               "expect Payment Options\ntap Quick Start\nexpect Confirm Booking\n"
                               "expect Visa ending in 4242\n"
                               "tap Edit Class Type\nexpect Pilates\ntap Pilates\ntap Confirm Booking\n"
                               "expect Your Passport now has sessions left. Please check your payment.\n"
                               "tap OK\nexpect Passport\nexpectno + Promo Code?\ntap Confirm Booking\n"
                               "expect Enjoy your Workout!\ntap OK\nexpect Find a Trainer\n";
    const auto runs = phones.run({buyer, booker});
    EXPECT_TRUE(runs[0].passed()) << "phone A: " << runs[0].tail();
    EXPECT_TRUE(runs[1].passed()) << "phone B: " << runs[1].tail();

    // One plan bought; B's one booking paid from it, and the team told so.
    const auto paid = paidWith(phones.dataDir, email);
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0], std::make_pair(std::string("t03"), true));
    EXPECT_EQ(phones.notices("Passport Purchased"), 1);
    EXPECT_EQ(phones.notices("Error Booking", "Payment - Visa ending in 4242"), 1);
    EXPECT_EQ(phones.notices("Session Booked", "Payment - Passport"), 1);
    EXPECT_EQ(phones.notices("Session Booked", "Payment - Visa"), 0);
    sandbox::Db db(sandbox::databasePath(phones.dataDir));
    EXPECT_EQ(db.query("SELECT passport || '/' || order_placed FROM accounts WHERE email = ?", {std::string(email)})[0]
                  .text(0),
              "4/1");
}

// What the phone whose booking was refused reads next: the first reply to
// `endpoint` that its session gets after the refusal is cut off mid-body
// (lost), or held until that session's next booking has been answered
// (slow).
struct ReadAfterRefusal {
    enum class Way { Lost, Slow };
    Way way = Way::Lost;
    std::string endpoint = "profile";
    std::mutex mutex;
    std::condition_variable booked;
    std::string refused;  // the refused session's token digest
    int books = 0;        // of that session, answered
    int lost = 0, slowed = 0;

    void in(sandbox::Options& options) {
        options.cutReply = [this](const std::string& name, const std::string& session, const std::string& body) {
            std::unique_lock<std::mutex> lock(mutex);
            if (name == "book") {
                if (refused.empty() && body.find("Please check your payment.") != std::string::npos) refused = session;
                if (session == refused) ++books;
                booked.notify_all();
                return false;
            }
            if (name != endpoint || refused.empty() || session != refused || lost + slowed > 0) return false;
            if (way == Way::Lost) return ++lost > 0;
            // Bounded below the phones' step time-out: a phone that waits
            // for this read goes on when it lands.
            const int before = books;
            booked.wait_for(lock, std::chrono::seconds(30), [&] { return books > before; });
            ++slowed;
            return false;
        };
    }
};

const std::string unreadAlert =
    "Your account could not be read, so how this booking would be paid is not known. Please try again.";

// Both phones' reviews say "Passport" with one session left and both
// confirm at once: one books the session; the other is refused, and the
// reply to its read of the profile that follows is lost. That phone is told
// the account could not be read and books nothing until it tries again; then
// its review shows the card, and it books on the card. Each phone and the
// team are told how each was paid.
TEST(TwoDevicesTest, AReadLostAfterTheRefusalIsToldAndNothingIsChargedUntilOneSucceeds) {
    if (!std::filesystem::exists(simulatorPath())) GTEST_SKIP() << "no simulator built beside this test";
    BookingsMeet meet;
    ReadAfterRefusal read;
    sandbox::Options options;
    meet.holdIn(options);
    read.in(options);
    TwoPhones phones(options);
    std::string error;
    ASSERT_TRUE(phones.start(error)) << error;
    sandbox::Db(sandbox::databasePath(phones.dataDir))
        .run("UPDATE accounts SET order_placed = 3 WHERE email = 'gold@sandbox.test'");

    struct Phone {
        std::string trainer, type;
        int rowY;
    };
    const std::vector<Phone> choices = {{"Diego", "Yoga", 250}, {"Priya", "Pilates", 374}};
    std::vector<std::string> scripts;
    for (const auto& c : choices)
        scripts.push_back(logIn("gold@sandbox.test", "sandbox-gold") + toReview(c.trainer, c.rowY) +
                          "expect Confirm Booking\nexpect Passport\n"
                          "tap Edit Class Type\nexpect " + c.type + "\ntap " + c.type + "\ntap Confirm Booking\n"
                          "if Your Passport has no sessions left. Please check your payment.\n"
                          "tap OK\nexpect " + unreadAlert + "\nexpectno Passport\ntap Try Again\n"
                          "expect Visa ending in 4242\ntap Confirm Booking\nend\n"
                          "expect Enjoy your Workout!\ntap OK\nexpect Find a Trainer\n");
    const auto runs = phones.run(scripts);
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_TRUE(runs[i].passed()) << choices[i].trainer << "'s phone: " << runs[i].tail();

    EXPECT_EQ(read.lost, 1);
    const auto paid = paidWith(phones.dataDir, "gold@sandbox.test");
    ASSERT_EQ(paid.size(), 2u);
    EXPECT_NE(paid[0].second, paid[1].second);
    EXPECT_EQ(phones.notices("Session Booked", "Payment - Passport"), 1);
    EXPECT_EQ(phones.notices("Session Booked", "Payment - Visa ending in 4242"), 1);
    EXPECT_EQ(phones.notices("Error Booking"), 1);
    sandbox::Db db(sandbox::databasePath(phones.dataDir));
    EXPECT_EQ(db.query("SELECT order_placed FROM accounts WHERE email = 'gold@sandbox.test'")[0].integer(0), 4);
}

// The reverse: phone A buys a plan while phone B's review says the card; B
// is refused, the reply to its read of the profile is lost, B is told so,
// and once read again its review shows "Passport" and books on the plan.
TEST(TwoDevicesTest, AReadLostAfterARefusalForAPlanBoughtElsewhereIsToldBeforeThePlanPays) {
    if (!std::filesystem::exists(simulatorPath())) GTEST_SKIP() << "no simulator built beside this test";
    const char* const email = "new@sandbox.test";
    std::string dataDir;
    ReadAfterRefusal read;
    sandbox::Options options;
    read.in(options);
    holdBookingsUntilAPlan(options, dataDir, email);
    TwoPhones phones(options);
    dataDir = phones.dataDir;
    std::string error;
    ASSERT_TRUE(phones.start(error)) << error;
    giveAVisa(phones.dataDir, email);

    const std::string buyer = logIn(email, "sandbox-new") + toReview("Diego", 250) +
                              "expect Payment Options\ntap Gold Plan*\nexpect Continue\ntap Continue\n"
                              "expect Confirm Purchase\ntap Confirm\nexpectno Confirm Purchase\n"
                              "expect Confirm Booking\nexpect Passport\n";
    const std::string booker = logIn(email, "sandbox-new") + toReview("Priya", 374) +
                               "expect Payment Options\ntap Quick Start\nexpect Confirm Booking\n"
                               "expect Visa ending in 4242\n"
                               "tap Edit Class Type\nexpect Pilates\ntap Pilates\ntap Confirm Booking\n"
                               "expect Your Passport now has sessions left. Please check your payment.\n"
                               "tap OK\nexpect " + unreadAlert + "\nexpectno Visa ending in 4242\ntap Try Again\n"
                               "expect Passport\nexpectno + Promo Code?\ntap Confirm Booking\n"
                               "expect Enjoy your Workout!\ntap OK\nexpect Find a Trainer\n";
    const auto runs = phones.run({buyer, booker});
    EXPECT_TRUE(runs[0].passed()) << "phone A: " << runs[0].tail();
    EXPECT_TRUE(runs[1].passed()) << "phone B: " << runs[1].tail();

    EXPECT_EQ(read.lost, 1);
    const auto paid = paidWith(phones.dataDir, email);
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0], std::make_pair(std::string("t03"), true));
    EXPECT_EQ(phones.notices("Session Booked", "Payment - Passport"), 1);
    EXPECT_EQ(phones.notices("Session Booked", "Payment - Visa"), 0);
}

// The phone refused for the plan's last session goes back and starts the
// booking again while its read of the profile is still on its way: the new
// review's Confirm waits for that read, and books on the card it shows.
TEST(TwoDevicesTest, ABookingStartedAgainWaitsForTheReadOnItsWay) {
    if (!std::filesystem::exists(simulatorPath())) GTEST_SKIP() << "no simulator built beside this test";
    BookingsMeet meet;
    ReadAfterRefusal read;
    read.way = ReadAfterRefusal::Way::Slow;
    sandbox::Options options;
    meet.holdIn(options);
    read.in(options);
    TwoPhones phones(options);
    std::string error;
    ASSERT_TRUE(phones.start(error)) << error;
    sandbox::Db(sandbox::databasePath(phones.dataDir))
        .run("UPDATE accounts SET order_placed = 3 WHERE email = 'gold@sandbox.test'");

    struct Phone {
        std::string trainer, type;
        int rowY;
    };
    const std::vector<Phone> choices = {{"Diego", "Yoga", 250}, {"Priya", "Pilates", 374}};
    std::vector<std::string> scripts;
    for (const auto& c : choices) {
        const std::string chooseType = "tap Edit Class Type\nexpect " + c.type + "\ntap " + c.type + "\n";
        scripts.push_back(logIn("gold@sandbox.test", "sandbox-gold") + toReview(c.trainer, c.rowY) +
                          // No step waits for the read: Confirm is tapped again
                          // once it is on.
                          "expect Confirm Booking\nexpect Passport\n" + chooseType + "nowait tap Confirm Booking\n"
                          // Either outcome's alert has its "OK".
                          "nowait expect OK\n"
                          "if Your Passport has no sessions left. Please check your payment.\n"
                          // Back to the trainer and the booking started again.
                          "nowait tap OK\nnowait tapat 13 42\nnowait expect Start Booking\nnowait tap Start Booking\n"
                          "nowait expect Confirm Booking\nnowait tap Edit Class Type\nnowait expect " + c.type +
                          "\nnowait tap " + c.type + "\ntap Confirm Booking\nend\n"
                          "expect Enjoy your Workout!\ntap OK\nexpect Find a Trainer\n");
    }
    const auto runs = phones.run(scripts);
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_TRUE(runs[i].passed()) << choices[i].trainer << "'s phone: " << runs[i].tail();

    EXPECT_EQ(read.slowed, 1);
    const auto paid = paidWith(phones.dataDir, "gold@sandbox.test");
    ASSERT_EQ(paid.size(), 2u);
    EXPECT_NE(paid[0].second, paid[1].second);
    EXPECT_EQ(phones.notices("Session Booked", "Payment - Passport"), 1);
    EXPECT_EQ(phones.notices("Session Booked", "Payment - Visa ending in 4242"), 1);
}

// Loses the first reply to `endpoint` whose body holds `holding` (and not
// `lacking`), after the backend has acted and stored; then the replies to
// the `then` endpoint until `thenCount` more are lost (the read back too).
struct LoseOne {
    std::string endpoint, holding, lacking;
    std::string then;
    int thenCount = 0;
    std::mutex mutex;
    int lost = 0, thenLost = 0;

    void in(sandbox::Options& options) {
        options.cutReply = [this](const std::string& name, const std::string&, const std::string& body) {
            std::lock_guard<std::mutex> lock(mutex);
            if (lost == 0 && name == endpoint && body.find(holding) != std::string::npos &&
                (lacking.empty() || body.find(lacking) == std::string::npos))
                return ++lost > 0;
            if (lost > 0 && name == then && thenLost < thenCount) return ++thenLost > 0;
            return false;
        };
    }
};

// One phone on the sandbox with a reply lost: what the phone showed is its
// run, what is stored is read from the sandbox, what the team was told
// from its chat posts.
struct OnePhone {
    LoseOne lose;
    sandbox::Options options;
    std::unique_ptr<TwoPhones> phones;

    void start() {
        lose.in(options);
        phones = std::make_unique<TwoPhones>(options);
        std::string error;
        ASSERT_TRUE(phones->start(error)) << error;
    }
    bool run(const std::string& script) {
        const auto runs = phones->run({script});
        EXPECT_TRUE(runs[0].passed()) << runs[0].tail();
        return runs[0].passed();
    }
    sandbox::Db db() { return sandbox::Db(sandbox::databasePath(phones->dataDir)); }
};

const std::string notConfirmed = "Not Confirmed";

// The booking's reply is lost after the backend booked it: the workouts
// read back show it, so the client is told it is booked, My Workouts shows
// it, and the team hears of it once; nothing is booked twice.
TEST(LostReplyTest, ALostBookingIsReadBackAndToldAsBooked) {
    if (!std::filesystem::exists(simulatorPath())) GTEST_SKIP() << "no simulator built beside this test";
    OnePhone phone;
    phone.lose.endpoint = "book";
    phone.lose.holding = "success";
    phone.start();
    phone.run(road("Diego", 250, "Yoga", "HIIT") +
              "tapat 23 42\ntap My Workouts\nexpect Upcoming Workouts\nexpect Cancel\nexpectno No Workout History\n");
    EXPECT_EQ(phone.lose.lost, 1);
    EXPECT_EQ(paidWith(phone.phones->dataDir, "gold@sandbox.test").size(), 1u);
    EXPECT_EQ(phone.phones->notices("Session Booked"), 1);
    EXPECT_EQ(phone.phones->notices("Error Booking"), 0);
}

// The same, with the read back lost too: the client is told the booking
// could not be confirmed and where to check, the team is told nothing, and
// the screen stays usable (back to the trainer). The reads the app tries
// again a few seconds on are lost as well, however slowly the steps run:
// one that came through would settle it (the team told, as it should be).
TEST(LostReplyTest, ALostBookingWhoseReadFailsTooIsNotConfirmed) {
    if (!std::filesystem::exists(simulatorPath())) GTEST_SKIP() << "no simulator built beside this test";
    OnePhone phone;
    phone.lose.endpoint = "book";
    phone.lose.holding = "success";
    phone.lose.then = "workouts";
    phone.lose.thenCount = std::numeric_limits<int>::max();
    phone.start();
    phone.run(logIn("gold@sandbox.test", "sandbox-gold") + toReview("Diego", 250) +
              "expect Confirm Booking\ntap Edit Class Type\nexpect Yoga\ntap Yoga\ntap Confirm Booking\n"
              "expect " + notConfirmed + "\n"
              "expect We could not confirm your booking. Please check My Workouts before trying again.\n"
              "tap OK\nexpectno " + notConfirmed + "\nexpect Confirm Booking\ntapat 13 42\nexpect Start Booking\n");
    EXPECT_GE(phone.lose.thenLost, 1);
    EXPECT_EQ(paidWith(phone.phones->dataDir, "gold@sandbox.test").size(), 1u);
    EXPECT_EQ(phone.phones->notices("Session Booked"), 0);
    EXPECT_EQ(phone.phones->notices("Error Booking"), 0);
}

// The plan purchase's reply is lost after the plan was bought: the profile
// read back shows the plan, so the client goes on as bought (the review
// says "Passport") and the team hears "Passport Purchased" once.
TEST(LostReplyTest, ALostPurchaseIsReadBackAndToldAsBought) {
    if (!std::filesystem::exists(simulatorPath())) GTEST_SKIP() << "no simulator built beside this test";
    const char* const email = "new@sandbox.test";
    OnePhone phone;
    phone.lose.endpoint = "passport";
    phone.lose.holding = "result";
    phone.lose.lacking = "plans";
    phone.start();
    giveAVisa(phone.phones->dataDir, email);
    phone.run(logIn(email, "sandbox-new") + toReview("Diego", 250) +
              "expect Payment Options\ntap Gold Plan*\nexpect Continue\ntap Continue\n"
              "expect Confirm Purchase\ntap Confirm\nexpectno Confirm Purchase\n"
              "expect Confirm Booking\nexpect Passport\nexpectno There was a problem\n");
    EXPECT_EQ(phone.lose.lost, 1);
    EXPECT_NE(phone.db().query("SELECT passport FROM accounts WHERE email = ?", {std::string(email)})[0].integer(0), 0);
    EXPECT_EQ(phone.phones->notices("Passport Purchased"), 1);
    EXPECT_EQ(phone.phones->notices("Passport Error"), 0);
}

// Casey's sessions narrowed to one upcoming: Diego's, six hours on (late),
// or Aisha's, three days on. Its id.
std::int64_t oneUpcoming(sandbox::Db db, bool late) {
    const auto casey = db.query("SELECT id FROM accounts WHERE email = 'client@sandbox.test'")[0].integer(0);
    const std::string which = late ? "trainer_id = 't02' AND rating = 0" : "trainer_id = 't07' AND start = '10:00:00'";
    const auto id = db.query("SELECT id FROM workouts WHERE account_id = ? AND " + which, {casey})[0].integer(0);
    db.run("UPDATE workouts SET status = -1 WHERE account_id = ? AND id <> ?", {casey, id});
    return id;
}

// To My Workouts, where the one row's "Cancel" shows.
std::string toMyWorkouts() {
    return logIn("client@sandbox.test", "sandbox-client") +
           "tapat 23 42\ntap My Workouts\nexpect Upcoming Workouts\nexpect Cancel\n";
}

// The upcoming row's "Cancel".
const std::string cancelFirst = "tap Cancel\nexpect Cancel Workout?\ntap Cancel Workout\n";

int statusOf(sandbox::Db db, std::int64_t id) {
    return static_cast<int>(db.query("SELECT status FROM workouts WHERE id = ?", {id})[0].integer(0));
}

// A plain cancel's reply is lost after the backend cancelled: the list read
// back shows it gone, so the row goes, nobody is sent to support, and the
// team hears of the cancel once.
TEST(LostReplyTest, ALostCancelIsReadBackAndToldAsCancelled) {
    if (!std::filesystem::exists(simulatorPath())) GTEST_SKIP() << "no simulator built beside this test";
    OnePhone phone;
    phone.lose.endpoint = "workouts";
    phone.lose.holding = "Workout successfully cancelled";
    phone.start();
    const auto id = oneUpcoming(phone.db(), false);
    // The row goes (no alert keeps it), and the client goes on.
    phone.run(toMyWorkouts() + cancelFirst + "expectno Cancel\nexpectno OK\ntapat 23 42\ntap Home\nexpect Find a Trainer\n");
    EXPECT_EQ(phone.lose.lost, 1);
    EXPECT_EQ(statusOf(phone.db(), id), -1);
    EXPECT_EQ(phone.phones->notices("Session Cancelled"), 1);
}

// A late cancel: the warning, then the forced cancel's reply is lost after
// the backend cancelled (and charged): read back, it is told and posted as
// cancelled within 12 hours, once.
TEST(LostReplyTest, ALostLateCancelIsReadBackAndToldAsCancelled) {
    if (!std::filesystem::exists(simulatorPath())) GTEST_SKIP() << "no simulator built beside this test";
    OnePhone phone;
    phone.lose.endpoint = "workouts";
    phone.lose.holding = "charged in full.";
    phone.lose.lacking = "within 12 hours";
    phone.start();
    const auto id = oneUpcoming(phone.db(), true);
    phone.run(toMyWorkouts() + cancelFirst + "expect Warning!\ntap Cancel Workout\nexpectno Warning!\n"
              "expectno Cancel\nexpectno OK\ntapat 23 42\ntap Home\nexpect Find a Trainer\n");
    EXPECT_EQ(phone.lose.lost, 1);
    EXPECT_EQ(statusOf(phone.db(), id), 2);
    EXPECT_EQ(phone.phones->notices("Session Cancelled", "within 12 hours"), 1);
    EXPECT_EQ(phone.phones->notices("Session Cancelled"), 1);
}

// The first, plain cancel of a session within 12 hours: its reply (the
// backend's words that it is not cancelled) is lost. The list read back
// shows the session standing, so the client still gets the 12-hour warning,
// and its forced cancel is told and posted once.
TEST(LostReplyTest, ALostFirstCancelWithin12HoursStillWarns) {
    if (!std::filesystem::exists(simulatorPath())) GTEST_SKIP() << "no simulator built beside this test";
    OnePhone phone;
    phone.lose.endpoint = "workouts";
    phone.lose.holding = "within 12 hours and will be charged";
    phone.start();
    const auto id = oneUpcoming(phone.db(), true);
    phone.run(toMyWorkouts() + cancelFirst + "expect Warning!\nexpectno There was a problem\ntap Cancel Workout\n"
              "expectno Warning!\nexpectno Cancel\nexpectno OK\ntapat 23 42\ntap Home\nexpect Find a Trainer\n");
    EXPECT_EQ(phone.lose.lost, 1);
    EXPECT_EQ(statusOf(phone.db(), id), 2);
    EXPECT_EQ(phone.phones->notices("Session Cancelled", "within 12 hours"), 1);
    EXPECT_EQ(phone.phones->notices("Session Cancelled"), 1);
}

// The promo code's reply is lost after the sandbox kept the code for the
// session: the same code is sent once more and its answer settles it, so the
// review shows the discount, the booking is charged with the code, and the
// team's notice names it.
TEST(LostReplyTest, ALostPromoCodeIsAskedAgainAndNamedAsTheBookingUsedIt) {
    if (!std::filesystem::exists(simulatorPath())) GTEST_SKIP() << "no simulator built beside this test";
    const std::string email = "gold@sandbox.test";
    OnePhone phone;
    phone.lose.endpoint = "promocode";
    phone.lose.holding = "success";
    phone.start();
    // The plan used up: the booking is paid by card, with the code.
    phone.db().run("UPDATE accounts SET order_placed = 4 WHERE email = ?", {email});
    phone.run(logIn(email, "sandbox-gold") + toReview("Diego", 250) +
              "expect Confirm Booking\nexpect Visa ending in 4242\ntap + Promo Code?\nexpect Got a Promo Code?\n"
              "type TENOFF\ntap Apply\nexpectno Got a Promo Code?\nexpectno + Promo Code?\nexpectno " +
              notConfirmed + "\ntap Edit Class Type\nexpect Yoga\ntap Yoga\ntap Confirm Booking\n"
              "expect Enjoy your Workout!\ntap OK\nexpect Find a Trainer\n");
    EXPECT_EQ(phone.lose.lost, 1);
    const auto promos = phone.db().query(
        "SELECT promo FROM workouts WHERE account_id = (SELECT id FROM accounts WHERE email = ?) AND status = 1 "
        "AND on_passport = 0",
        {email});
    ASSERT_EQ(promos.size(), 1u);
    EXPECT_EQ(promos[0].text(0), "TENOFF");
    EXPECT_EQ(phone.phones->notices("Session Booked", "Promo Code - TENOFF"), 1);
    EXPECT_EQ(phone.phones->notices("Session Booked"), 1);
}

// A booking, a cancel and a plan purchase whose reply and read back are
// both lost: the client is told "Not Confirmed", the team nothing; the next
// read of the account that can tell (the one a few seconds on, the profile
// read again) shows it stored: the team is told then, once, as stored, and
// the client where they are, as the accepted reply would have told them.
TEST(LostReplyTest, AnActionNotConfirmedIsToldOnceALaterReadShowsItStored) {
    if (!std::filesystem::exists(simulatorPath())) GTEST_SKIP() << "no simulator built beside this test";
    enum class Action { Booking, Cancel, Purchase };
    struct Case {
        const char* name;
        Action action;
        const char *endpoint, *holding, *lacking, *read;
    };
    const Case cases[] = {
        {"booking", Action::Booking, "book", "success", "", "workouts"},
        {"cancel", Action::Cancel, "workouts", "Workout successfully cancelled", "", "workouts"},
        {"purchase", Action::Purchase, "passport", "result", "plans", "profile"},
    };
    const std::string toldOK = "expect " + notConfirmed + "\ntap OK\nexpectno " + notConfirmed + "\n";
    const std::string home = "tapat 23 42\ntap Home\nexpect Find a Trainer\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OnePhone phone;
        phone.lose.endpoint = c.endpoint;
        phone.lose.holding = c.holding;
        phone.lose.lacking = c.lacking;
        phone.lose.then = c.read;
        phone.lose.thenCount = 1;
        phone.start();
        const char* const newClient = "new@sandbox.test";
        std::int64_t cancelledId = 0;
        switch (c.action) {
        case Action::Booking:
            // The review says booked, and takes the client on; My Workouts lists it.
            phone.run(logIn("gold@sandbox.test", "sandbox-gold") + toReview("Diego", 250) +
                      "expect Confirm Booking\ntap Edit Class Type\nexpect Yoga\ntap Yoga\ntap Confirm Booking\n" +
                      toldOK + "wait 4\nexpect Enjoy your Workout!\ntap OK\nexpect Find a Trainer\n"
                      "tapat 23 42\ntap My Workouts\nexpect Upcoming Workouts\nexpectno No Workout History\n" + home);
            break;
        case Action::Cancel:
            cancelledId = oneUpcoming(phone.db(), false);
            // The read a few seconds on shows it gone: the list says so.
            phone.run(toMyWorkouts() + cancelFirst + toldOK +
                      "wait 4\nexpect This workout is cancelled\ntap OK\nexpectno Cancel\n" + home);
            break;
        case Action::Purchase:
            giveAVisa(phone.phones->dataDir, newClient);
            // The form reads the account again at once: bought, told in the
            // place of "Not Confirmed", and the flow is left on its OK.
            phone.run(logIn(newClient, "sandbox-new") + toReview("Diego", 250) +
                      "expect Payment Options\ntap Gold Plan*\nexpect Continue\ntap Continue\n"
                      "expect Confirm Purchase\ntap Confirm\nexpect Passport Purchased\nexpectno " + notConfirmed +
                      "\ntap OK\nexpect Confirm Booking\nexpectno Payment Details\nexpectno " + notConfirmed + "\n");
            break;
        }
        EXPECT_EQ(phone.lose.lost, 1);
        EXPECT_EQ(phone.lose.thenLost, 1);
        auto& phones = *phone.phones;
        switch (c.action) {
        case Action::Booking: {
            const auto stored = phone.db().query(
                "SELECT w.class_type, w.on_passport FROM workouts w JOIN accounts a ON a.id = w.account_id "
                "WHERE a.email = 'gold@sandbox.test' AND w.trainer_id = 't02' AND w.status = 1");
            ASSERT_EQ(stored.size(), 1u);
            EXPECT_EQ(phones.notices("Session Booked"), 1);
            EXPECT_EQ(phones.notices("Session Booked", "Trainer - Diego"), 1);
            EXPECT_EQ(phones.notices("Session Booked", "Class Type - " + stored[0].text(0)), 1);
            EXPECT_EQ(phones.notices("Session Booked", stored[0].integer(1) ? "Payment - Passport" : "Payment - Visa"), 1);
            EXPECT_EQ(phones.notices("Error Booking"), 0);
            break;
        }
        case Action::Cancel:
            EXPECT_EQ(statusOf(phone.db(), cancelledId), -1);
            EXPECT_EQ(phones.notices("Session Cancelled"), 1);
            EXPECT_EQ(phones.notices("Session Cancelled", "Session ID - " + std::to_string(cancelledId)), 1);
            break;
        case Action::Purchase: {
            const auto plan =
                phone.db().query("SELECT passport FROM accounts WHERE email = ?", {std::string(newClient)})[0].integer(0);
            EXPECT_NE(plan, 0);
            EXPECT_EQ(phones.notices("Passport Purchased"), 1);
            EXPECT_EQ(phones.notices("Passport Error"), 0);
            break;
        }
        }
    }
}

// An e-mail change whose reply is lost after it was stored, one whose
// reload after the change is lost, and one whose reply and read back are
// both lost: My Account shows the stored address without an error, or the
// client is told the change could not be confirmed and how to check.
TEST(LostReplyTest, ALostEmailChangeOrItsReloadShowsTheStoredAddress) {
    if (!std::filesystem::exists(simulatorPath())) GTEST_SKIP() << "no simulator built beside this test";
    struct Case {
        const char* endpoint;
        const char* holding;
        int readsLost;  // of the profile, after that reply
        bool confirmed;
    };
    for (const Case c : {Case{"account", "result", 0, true}, Case{"profile", "casey.new@sandbox.test", 0, true},
                         Case{"account", "result", 1, false}}) {
        SCOPED_TRACE(std::string(c.endpoint) + " lost, then reads lost: " + std::to_string(c.readsLost));
        OnePhone phone;
        phone.lose.endpoint = c.endpoint;
        phone.lose.holding = c.holding;
        phone.lose.then = "profile";
        phone.lose.thenCount = c.readsLost;
        phone.start();
        // No rating prompt stands in the way.
        phone.db().run("UPDATE workouts SET status = -1 WHERE account_id = "
                       "(SELECT id FROM accounts WHERE email = 'client@sandbox.test')");
        const std::string change = logIn("client@sandbox.test", "sandbox-client") +
                                   "tapat 23 42\ntap My Account\nexpect Billing Information\n"
                                   "tapat 330 364\nexpect Change Email\ntype casey.new@sandbox.test\ntap Save\n";
        if (c.confirmed)
            phone.run(change + "expectno Change Email\nexpect casey.new@sandbox.test\nexpectno Error\n");
        else
            phone.run(change + "expect " + notConfirmed + "\n"
                      "expect We could not confirm your email change. Please check My Account before trying again.\n"
                      "tap OK\nexpect Change Email\n");
        EXPECT_EQ(phone.lose.lost, 1);
        EXPECT_EQ(phone.lose.thenLost, c.readsLost);
        EXPECT_EQ(phone.db().query("SELECT COUNT(*) FROM accounts WHERE email = 'casey.new@sandbox.test'")[0].integer(0),
                  1);
    }
}

// The first read of the profile after an action the backend accepted
// (`action`: "book" or "passport") has its reply cut off mid-body: lost.
struct ReadLostAfterSuccess {
    explicit ReadLostAfterSuccess(std::string what) : action(std::move(what)) {}
    std::string action;
    std::mutex mutex;
    bool accepted = false;
    int lost = 0;

    void in(sandbox::Options& options) {
        options.cutReply = [this](const std::string& name, const std::string&, const std::string& body) {
            std::lock_guard<std::mutex> lock(mutex);
            // The plan prices share the purchase's endpoint: they carry "plans".
            if (name == action && body.find("\"success\"") != std::string::npos &&
                body.find("\"plans\"") == std::string::npos)
                accepted = true;
            if (name != "profile" || !accepted || lost > 0) return false;
            ++lost;
            return true;
        };
    }
};

// One phone books the plan's last session; the read of the account that
// follows is lost. The next review must not show "Passport" with Confirm on
// (the backend would charge the card): it waits for a read that succeeds,
// shows the card, and the booking is paid and told as shown.
TEST(TwoDevicesTest, AReadLostAfterABookingLeavesTheNextReviewWaitingForAGoodRead) {
    if (!std::filesystem::exists(simulatorPath())) GTEST_SKIP() << "no simulator built beside this test";
    ReadLostAfterSuccess read("book");
    sandbox::Options options;
    read.in(options);
    TwoPhones phones(options);
    std::string error;
    ASSERT_TRUE(phones.start(error)) << error;
    sandbox::Db(sandbox::databasePath(phones.dataDir))
        .run("UPDATE accounts SET order_placed = 3 WHERE email = 'gold@sandbox.test'");

    const std::string script = logIn("gold@sandbox.test", "sandbox-gold") + toReview("Diego", 250) +
                               "expect Confirm Booking\nexpect Passport\n"
                               "tap Edit Class Type\nexpect Yoga\ntap Yoga\ntap Confirm Booking\n"
                               "expect Enjoy your Workout!\ntap OK\nexpect Find a Trainer\n" +
                               // Diego, booked at that hour, is listed no more.
                               toReview("Priya", 250) +
                               "expect Confirm Booking\nif " + unreadAlert + "\ntap Try Again\nend\n"
                               "expect Visa ending in 4242\nexpectno Passport\n"
                               "tap Edit Class Type\nexpect Pilates\ntap Pilates\ntap Confirm Booking\n"
                               "expect Enjoy your Workout!\ntap OK\nexpect Find a Trainer\n";
    const auto runs = phones.run({script});
    EXPECT_TRUE(runs[0].passed()) << runs[0].tail();

    EXPECT_EQ(read.lost, 1);
    // The first from the plan, the second on the card, as each review showed.
    sandbox::Db db(sandbox::databasePath(phones.dataDir));
    const auto paid = db.query(
        "SELECT w.trainer_id, w.on_passport FROM workouts w JOIN accounts a ON a.id = w.account_id "
        "WHERE a.email = 'gold@sandbox.test' ORDER BY w.id");
    ASSERT_EQ(paid.size(), 2u);
    EXPECT_EQ(paid[0].text(0), "t02");
    EXPECT_EQ(paid[0].integer(1), 1);
    EXPECT_EQ(paid[1].integer(1), 0);
    EXPECT_EQ(phones.notices("Session Booked", "Payment - Passport"), 1);
    EXPECT_EQ(phones.notices("Session Booked", "Payment - Visa ending in 4242"), 1);
    EXPECT_EQ(phones.notices("Error Booking"), 0);
}

// One phone with a Visa on file buys the Gold plan on its way to the review;
// the read of the account that follows the purchase is lost. The review must
// not show the card with Confirm on (the backend would use a plan session):
// it waits for a read that succeeds, shows "Passport", and books on the plan.
TEST(TwoDevicesTest, AReadLostAfterAPlanPurchaseLeavesTheReviewWaitingForAGoodRead) {
    if (!std::filesystem::exists(simulatorPath())) GTEST_SKIP() << "no simulator built beside this test";
    const char* const email = "new@sandbox.test";
    ReadLostAfterSuccess read("passport");
    sandbox::Options options;
    read.in(options);
    TwoPhones phones(options);
    std::string error;
    ASSERT_TRUE(phones.start(error)) << error;
    giveAVisa(phones.dataDir, email);

    const std::string script = logIn(email, "sandbox-new") + toReview("Diego", 250) +
                               "expect Payment Options\ntap Gold Plan*\nexpect Continue\ntap Continue\n"
                               "expect Confirm Purchase\ntap Confirm\nexpectno Confirm Purchase\n"
                               "expect Confirm Booking\nif " + unreadAlert + "\ntap Try Again\nend\n"
                               "expect Passport\nexpectno Visa ending in 4242\n"
                               "tap Edit Class Type\nexpect Yoga\ntap Yoga\ntap Confirm Booking\n"
                               "expect Enjoy your Workout!\ntap OK\nexpect Find a Trainer\n";
    const auto runs = phones.run({script});
    EXPECT_TRUE(runs[0].passed()) << runs[0].tail();

    EXPECT_EQ(read.lost, 1);
    const auto paid = paidWith(phones.dataDir, email);
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0], std::make_pair(std::string("t02"), true));
    EXPECT_EQ(phones.notices("Passport Purchased"), 1);
    EXPECT_EQ(phones.notices("Session Booked", "Payment - Passport"), 1);
    EXPECT_EQ(phones.notices("Session Booked", "Payment - Visa"), 0);
}


}  // namespace
