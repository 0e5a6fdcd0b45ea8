// Bookings keep to the trainers' cities, classes and times: a booking or
// rebooking is taken only at a place in its trainer's city, for a class the
// trainer teaches and at a time the trainer offers, and our pick chooses
// among the trainers of the place's city.
#include <algorithm>
#include <atomic>
#include <set>

#include "SandboxFixture.h"

#include "backend/Reply.h"
#include "backend/Trainer.h"

using namespace sandboxtest;
using namespace trevalyne;

namespace {

constexpr const char* kSanFranciscoPlace = "1 Ferry Building, San Francisco, CA 94111, USA";
constexpr const char* kHudsonYard = "Hudson Yard Athletics\n350 W 42nd St, New York, NY 10036";

class BookingRulesTest : public SandboxTest {
protected:
    // The cart, then the booking, as the app sends them (it reads no cart
    // reply): the booking's reply. The review before it has read the
    // account, so the booking is paid as the plan now stands.
    JSON book(const std::string& token, const std::string& trainer, const std::pair<std::string, std::string>& when,
              const std::string& type, const std::string& place) {
        get("/api/profile", {{"access_token", token}});
        post("/api/cart", {{"access_token", token}, {"trainer_id", trainer}, {"date", when.first}, {"time", when.second},
                           {"session_class_type", type}, {"location", place}});
        return post("/api/book", {{"access_token", token}, {"workout_size", "1-On-1"}}).json();
    }
    // Starts the sandbox cutting the reply of the next booking each time
    // the flag returned is set.
    std::atomic<bool>& startCuttingBooks() {
        cutReply = [this](const std::string& name, const std::string&, const std::string&) {
            return name == "book" && cuttingBook.exchange(false);
        };
        startSandbox();
        return cuttingBook;
    }
    std::atomic<bool> cuttingBook{false};
    // What an account's reads answer: its workouts and profile.
    std::string state(const std::string& token) {
        return get("/api/workouts", {{"access_token", token}}).body + get("/api/profile", {{"access_token", token}}).body;
    }
    JSON workoutsOf(const std::string& token) { return get("/api/workouts", {{"access_token", token}}).json()["data"]; }
    // The trainer of the account's newest workout; "" when it has none.
    std::string newestTrainer(const std::string& token) {
        std::string trainer;
        int newest = 0;
        for (const auto& w : workoutsOf(token))
            if (const int id = std::stoi(w["id"].get<std::string>()); id > newest) {
                newest = id;
                trainer = w["user_id"];
            }
        return trainer;
    }
    // The cart and the booking through the app's own requests, as the
    // booking screens send them: "refused" when the cart was refused (the
    // screens then show their booking problem alert, as for a refused
    // booking), else the booking's result text.
    std::string bookAsTheApp(const std::string& token, const std::string& trainer, const std::string& date,
                             const std::string& start, const std::string& type, const std::string& place) {
        std::optional<std::string> outcome;
        Trainer::addToCart(token, trainer, date, start, type, place, "", [&](const auto& error) {
            if (error) {
                outcome = error->domain == Reply::errorDomain && error->code == Reply::Refused ? "refused" : "failed";
                return;
            }
            Trainer::bookTrainer(token, "1-On-1",
                                 [&](const auto& r, const auto&, const auto&) { outcome = r.value_or("none"); });
        });
        EXPECT_TRUE(pump([&] { return outcome.has_value(); }));
        return outcome.value_or("");
    }
    JSON search(const std::string& goal, const std::string& zip, const std::pair<std::string, std::string>& when) {
        return get("/api/trainerslist",
                   {{"goal", goal}, {"zipcode", zip}, {"date", when.first}, {"time", "'" + when.second + "' and '" + when.second + "'"}})
            .json();
    }
};

const std::set<std::string> kNewYork = {"t04", "t05", "t06", "t10", "t11", "t12", "t16", "t17", "t18", "t22",
                                        "t23", "t24", "t28", "t29", "t30", "t34", "t35", "t36", "t40"};

TEST_F(BookingRulesTest, OurPickIsATrainerOfThePlacesCityWhoTeachesTheClass) {
    struct Case {
        const char* what;
        const char* place;
        const char* type;
        const char* trainer;  // the first free one of that city in seed order
    };
    // HIIT's first trainer in seed order works in Los Angeles.
    const std::vector<Case> cases = {
        {"HIIT at a New York gym", kHudsonYard, "HIIT", "t04"},
        {"HIIT in New York again: the first is taken then", kNewYorkPlace, "HIIT", "t11"},
        {"Stretching in Los Angeles", kLosAngelesPlace, "Stretching", "t13"},
        {"Boxing in New York", kNewYorkPlace, "Boxing", "t05"},
    };
    const std::string token = tokenFor(kGold, kGoldPassword);
    const auto when = dayAt(1, "10:00:00");
    for (const auto& c : cases) {
        EXPECT_EQ(book(token, "pick", when, c.type, c.place)["result"], "success") << c.what;
        EXPECT_EQ(newestTrainer(token), c.trainer) << c.what;
    }
    // The search's pick says the same: every trainer listed works in New
    // York and teaches the class, and the pick is offered.
    const JSON list = search("HIIT", "10036", when);
    ASSERT_TRUE(list.contains("pick"));
    EXPECT_FALSE(list["pick"].contains("result")) << list.dump();
    for (const auto& [id, entry] : list.items()) {
        if (id == "pick") continue;
        EXPECT_TRUE(kNewYork.count(id)) << id;
        EXPECT_NE(entry["specialities"].get<std::string>().find("HIIT"), std::string::npos) << id;
        EXPECT_NE(id, "t04");  // booked then
        EXPECT_NE(id, "t11");
    }
}

TEST_F(BookingRulesTest, WithNoTrainerOfTheCityFreeOurPickIsRefused) {
    const std::string token = tokenFor(kGold, kGoldPassword);
    const auto when = dayAt(2, "17:00:00");
    // Every New York trainer of HIIT who takes bookings is booked then;
    // Los Angeles has HIIT trainers free.
    for (const char* trainer : {"t04", "t11", "t18", "t28"})
        ASSERT_EQ(book(token, trainer, when, "HIIT", kNewYorkPlace)["result"], "success") << trainer;
    const std::size_t before = workoutsOf(token).size();

    // The search says so as its pick's error, which the app shows.
    const JSON list = search("HIIT", "10011", when);
    ASSERT_TRUE(list.contains("pick")) << list.dump();
    EXPECT_EQ(list["pick"].value("result", JSON::object()).value("error", ""),
              "No trainer is free then; please choose another time.");
    EXPECT_EQ(list.size(), 1u) << list.dump();
    // The booking, as the app sends it, is refused and stores nothing.
    EXPECT_EQ(bookAsTheApp(token, "pick", when.first, when.second, "HIIT", kHudsonYard), "refused");
    EXPECT_EQ(workoutsOf(token).size(), before);
    // In Los Angeles the pick still books.
    EXPECT_EQ(book(token, "pick", when, "HIIT", kLosAngelesPlace)["result"], "success");
    EXPECT_FALSE(kNewYork.count(newestTrainer(token)));
}

TEST_F(BookingRulesTest, BookingsKeepToTheTrainersCityAndOfferedTimes) {
    struct Case {
        const char* what;
        const char* trainer;
        std::pair<std::string, std::string> when;
        const char* place;
        const char* result;
        const char* type = "Yoga";
    };
    const std::string token = tokenFor(kGold, kGoldPassword);
    const std::vector<Case> cases = {
        {"a Los Angeles trainer at a New York gym", "t01", dayAt(1, "10:00:00"), kHudsonYard, "error"},
        {"a New York trainer in Los Angeles", "t05", dayAt(1, "10:00:00"), kLosAngelesPlace, "error"},
        {"a city without trainers", "t05", dayAt(1, "10:00:00"), kSanFranciscoPlace, "error"},
        {"a place that names no city", "t05", dayAt(1, "10:00:00"), "Somewhere nice", "error"},
        {"in the night", "t05", dayAt(1, "03:00:00"), kNewYorkPlace, "error"},
        {"past the evening", "t05", dayAt(1, "22:30:00"), kNewYorkPlace, "error"},
        {"off the half hour", "t05", dayAt(1, "10:15:00"), kNewYorkPlace, "error"},
        {"300 days out", "t05", dayAt(300, "10:00:00"), kNewYorkPlace, "error"},
        {"a trainer who takes no bookings", "t40", dayAt(1, "10:00:00"), kNewYorkPlace, "error"},
        {"in the trainer's city at an offered time", "t05", dayAt(1, "10:00:00"), kHudsonYard, "success"},
        {"half an hour into that session", "t05", dayAt(1, "10:30:00"), kNewYorkPlace, "error"},
        {"half an hour before it", "t05", dayAt(1, "09:30:00"), kNewYorkPlace, "error"},
        {"right after it", "t05", dayAt(1, "11:00:00"), kNewYorkPlace, "success"},
        {"the last start of the day", "t05", dayAt(20, "22:00:00"), kNewYorkPlace, "success"},
        {"the first start of the day", "t01", dayAt(1, "06:00:00"), kLosAngelesPlace, "success"},
        {"a class the trainer does not teach", "t13", dayAt(2, "10:00:00"), kLosAngelesPlace, "error",
         "Strength Training"},
        {"two classes at once", "t13", dayAt(3, "10:00:00"), kLosAngelesPlace, "error", "Yoga,HIIT"},
        {"a class the trainer teaches", "t13", dayAt(2, "10:00:00"), kLosAngelesPlace, "success", "HIIT"},
    };
    for (const auto& c : cases) {
        const std::size_t before = workoutsOf(token).size();
        const JSON reply = book(token, c.trainer, c.when, c.type, c.place);
        EXPECT_EQ(reply["result"], c.result) << c.what << ": " << reply.dump();
        EXPECT_EQ(workoutsOf(token).size(), before + (std::string(c.result) == "success")) << c.what;
        // A refusal as the app reads one: the result, a message and its errors list.
        if (reply.value("result", "") == "error") {
            EXPECT_EQ(reply.value("errors", JSON::array()), JSON::array({reply.value("message", "")})) << c.what;
        }
    }
}

TEST_F(BookingRulesTest, ARefusedCartLeavesNoEarlierCartToBook) {
    const std::string token = tokenFor(kGold, kGoldPassword);
    const auto when = dayAt(1, "12:00:00");
    ASSERT_EQ(post("/api/cart", {{"access_token", token}, {"trainer_id", "t05"}, {"date", when.first},
                                 {"time", when.second}, {"session_class_type", "Yoga"}, {"location", kNewYorkPlace}})
                  .json()["result"],
              "success");
    const JSON refused = post("/api/cart", {{"access_token", token}, {"trainer_id", "t01"}, {"date", when.first},
                                            {"time", when.second}, {"session_class_type", "Yoga"},
                                            {"location", kNewYorkPlace}})
                             .json();
    EXPECT_EQ(refused.value("result", ""), "error");
    EXPECT_EQ(refused.value("message", ""), "This trainer does not work near that place; please choose one who does.");
    EXPECT_EQ(post("/api/book", {{"access_token", token}, {"workout_size", "1-On-1"}}).json()["result"], "error");
    EXPECT_TRUE(workoutsOf(token).empty());
}

// A rebooking is the app's cart and booking with a trainer and a free time
// it was given: at a place in another city it is refused, as the app shows.
TEST_F(BookingRulesTest, ARebookingAtAPlaceInAnotherCityIsRefused) {
    const std::string token = logIn(kGold, kGoldPassword);
    ASSERT_FALSE(token.empty());
    std::optional<JSON> slots;
    Trainer::getAvailability("t07", [&](const auto& free, const auto&, const auto& message, const auto& error) {
        EXPECT_FALSE(error);
        EXPECT_EQ(message, "");
        slots = free;
    });
    ASSERT_TRUE(pump([&] { return slots.has_value(); }));
    ASSERT_FALSE(slots->empty());
    const std::string date = slots->begin().key();
    const std::string start = slots->begin().value()[0];
    EXPECT_EQ(bookAsTheApp(token, "t07", date, start, "Yoga", kHudsonYard), "refused");
    EXPECT_TRUE(workoutsOf(token).empty());
    EXPECT_EQ(bookAsTheApp(token, "t07", date, start, "Yoga", kLosAngelesPlace), "success");
    EXPECT_EQ(newestTrainer(token), "t07");
}

// What a trainer offers is what the rebooking screens are given: half-hour
// starts from 06:00 to 22:00 over three weeks, from the advance hours on,
// none overlapping a session the trainer has.
TEST_F(BookingRulesTest, FreeTimesAreTheTimesABookingIsTakenAt) {
    const std::string token = tokenFor(kGold, kGoldPassword);
    ASSERT_EQ(book(token, "t05", dayAt(1, "10:00:00"), "Yoga", kNewYorkPlace)["result"], "success");
    const JSON slots = get("/api/trainersInfo", {{"id", "t05"}}).json()["slots-available"];
    ASSERT_TRUE(slots.is_object());
    EXPECT_EQ(slots.size(), 21u);
    EXPECT_EQ(slots.begin().key(), dayAt(0, "").first);
    // Today from 10:00 (two hours on); tomorrow all day but 09:30 to 10:30.
    const JSON today = slots.value(dayAt(0, "").first, JSON::array());
    ASSERT_FALSE(today.empty());
    EXPECT_EQ(today[0], "10:30:00");
    const JSON tomorrow = slots.value(dayAt(1, "").first, JSON::array());
    ASSERT_FALSE(tomorrow.empty());
    for (const char* start : {"09:30:00", "10:00:00", "10:30:00"})
        EXPECT_EQ(std::count(tomorrow.begin(), tomorrow.end(), start), 0) << start;
    EXPECT_EQ(tomorrow.front(), "06:00:00");
    EXPECT_EQ(tomorrow.back(), "22:00:00");
    EXPECT_EQ(tomorrow.size(), 33u - 3u);
    // Every one of them books.
    EXPECT_EQ(book(token, "t05", {dayAt(1, "").first, tomorrow[5].get<std::string>()}, "Yoga", kNewYorkPlace)["result"],
              "success");
    EXPECT_EQ(get("/api/trainersInfo", {{"id", "t40"}}).json()["slots-available"], JSON::array());
}

// With the lag on, a booking whose reply was cut leaves the account's
// workouts and profile answering as before it for the lag's time, and only
// that account's; one whose reply arrived lags nothing.
TEST_F(BookingRulesTest, ReadsAfterABookingWhoseReplyWasCutLagForAWhile) {
    lagMs = 2000;
    std::atomic<bool>& cutting = startCuttingBooks();
    const std::string token = tokenFor(kGold, kGoldPassword);
    const std::string other = tokenFor(kClient, kClientPassword);
    const std::string otherBefore = state(other);
    const std::string before = state(token);

    cutting = true;
    book(token, "t05", dayAt(1, "12:00:00"), "Yoga", kNewYorkPlace);
    EXPECT_FALSE(cutting);
    EXPECT_EQ(state(token), before);
    EXPECT_EQ(state(other), otherBefore);
    advance(1);
    EXPECT_EQ(state(token), before);
    advance(1);
    const std::string after = state(token);
    EXPECT_NE(after, before);
    EXPECT_NE(after.find("12:00:00"), std::string::npos);
    const auto lines = console();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("fault \"lag\" for GET /api/") != std::string::npos; }),
              4);

    // A booking whose reply arrives (some lose theirs with the lag on).
    bool answered = false;
    for (int i = 0; i < 8 && !answered; ++i) {
        advance(3);
        const std::string seen = state(token);
        const JSON reply = book(token, "t05", dayAt(2 + i, "12:00:00"), "Yoga", kNewYorkPlace);
        answered = reply.is_object() && reply.value("result", "") == "success";
        if (answered) {
            EXPECT_NE(state(token), seen);
        }
    }
    EXPECT_TRUE(answered);
}

// A lag given as a range lasts, after each cut reply, a time drawn from it
// and said on the console: the reads answer as before until then, and as
// stored from then on.
TEST_F(BookingRulesTest, ALagGivenAsARangeLastsATimeDrawnFromIt) {
    struct Case {
        const char* text;
        bool ok;
        int min, max;
    };
    for (const Case& c : std::vector<Case>{{"3500", true, 3500, 3500}, {"3500-10000", true, 3500, 10000},
                                           {"10000-3500", false, 0, 0}, {"", false, 0, 0}, {"-5", false, 0, 0},
                                           {"5-", false, 0, 0}, {"1234567", false, 0, 0}, {"3s", false, 0, 0}}) {
        int min = -1, max = -1;
        EXPECT_EQ(sandbox::parseLag(c.text, min, max), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(min, c.min) << c.text;
            EXPECT_EQ(max, c.max) << c.text;
        }
    }

    lagMs = 3500;
    lagMaxMs = 10000;
    std::atomic<bool>& cutting = startCuttingBooks();
    const std::string token = tokenFor(kGold, kGoldPassword);
    std::set<long> drawn;
    for (int i = 0; i < 4; ++i) {
        const std::string before = state(token);
        cutting = true;
        book(token, "t05", dayAt(2 + i, "12:00:00"), "Yoga", kNewYorkPlace);
        ASSERT_FALSE(cutting);
        long lag = -1;
        for (const auto& line : console())
            if (line.rfind("[sandbox] reads lag ", 0) == 0) lag = std::atol(line.c_str() + 20);
        ASSERT_GE(lag, 3500) << i;
        ASSERT_LE(lag, 10000) << i;
        EXPECT_TRUE(drawn.insert(lag).second) << "the same lag drawn again: " << lag;
        // Whole seconds on the sandbox's clock: still behind just before
        // the lag ends, caught up at its end.
        const long seconds = (lag + 999) / 1000;
        advance(seconds - 1);
        EXPECT_EQ(state(token), before) << "lag " << lag;
        advance(1);
        const std::string after = state(token);
        EXPECT_NE(after, before) << "lag " << lag;
        EXPECT_NE(after.find(dayAt(2 + i, "12:00:00").first), std::string::npos) << "lag " << lag;
    }
    EXPECT_GT(drawn.size(), 1u);
}

// With the lag on and no faults, some bookings (about half) are made and
// their reply lost; the reads around them are answered whole.
TEST_F(BookingRulesTest, WithTheLagOnSomeBookingsLoseTheirReply) {
    lagMs = 2000;
    startSandbox();
    const std::string token = tokenFor(kGold, kGoldPassword);
    ASSERT_FALSE(token.empty());
    const std::size_t before = workoutsOf(token).size();
    int lost = 0;
    const int bookings = 8;
    for (int i = 0; i < bookings; ++i) {
        const auto when = dayAt(2 + i, "10:00:00");
        get("/api/profile", {{"access_token", token}});
        post("/api/cart", {{"access_token", token}, {"trainer_id", "t05"}, {"date", when.first}, {"time", when.second},
                           {"session_class_type", "Yoga"}, {"location", kNewYorkPlace}});
        const HTTPReply reply = post("/api/book", {{"access_token", token}, {"workout_size", "1-On-1"}});
        if (reply.status == 0 || reply.json().is_discarded()) ++lost;
        advance(3);
    }
    EXPECT_GT(lost, 0);
    EXPECT_LT(lost, bookings);
    EXPECT_EQ(workoutsOf(token).size(), before + bookings);
}

}  // namespace
