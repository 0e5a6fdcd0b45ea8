// The app's own request functions against the sandbox: each reads what it
// needs from the sandbox's replies, and each is refused where it should be.
#include "SandboxFixture.h"
#include "sandbox/Context.h"

#include "backend/Copy.h"
#include "backend/Password.h"
#include "backend/Reviews.h"
#include "backend/Search.h"
#include "backend/Trainer.h"
#include "backend/UpdateProfile.h"
#include "backend/Workouts.h"

using namespace sandboxtest;
using namespace trevalyne;

namespace {

// Fixture whose helpers drive the app's asynchronous request functions to their end: each hands
// the function a completion that records what it was given and sets a flag, then pumps until that
// flag is set. The flag and the result are locals captured by reference, so the completion has to
// run within the pump.
class ContractTest : public SandboxTest {
protected:
    // Runs one request function whose completion takes (result, error).
    template <class Start>
    std::optional<std::string> result(Start start) {
        // Set only by the completion. If pump gives up first, EXPECT_TRUE records the failure and
        // the caller gets an empty optional back.
        bool done = false;
        std::optional<std::string> got;
        // The error argument is dropped and only the result string is kept, so a refused request
        // shows up as the result the function reported, such as "error".
        start([&](const std::optional<std::string>& r, const auto&) {
            got = r;
            done = true;
        });
        EXPECT_TRUE(pump([&] { return done; }));
        return got;
    }
    // (result, message, error) completions.
    template <class Start>
    std::pair<std::optional<std::string>, std::optional<std::string>> withMessage(Start start) {
        // Same pattern for completions that also carry a message. The pair stays (nullopt,
        // nullopt) until the completion fills both halves.
        bool done = false;
        std::pair<std::optional<std::string>, std::optional<std::string>> got;
        start([&](const std::optional<std::string>& r, const std::optional<std::string>& m, const auto&) {
            got = {r, m};
            done = true;
        });
        EXPECT_TRUE(pump([&] { return done; }));
        return got;
    }
    // Loads the profile into the shared user() object and returns its result string. The tests
    // read "success" for a live token and "error" for one that has been logged out.
    std::optional<std::string> profile(const std::string& token) {
        return result([&](auto c) { user()->getUserProfile(token, c); });
    }
    // The workout lists are shared, so they are cleared first. The size checks after a load then
    // count only what this load put in, not what an earlier load left.
    void loadWorkouts(const std::string& token) {
        upcomingWorkouts().clear();
        pastWorkouts().clear();
        EXPECT_EQ(result([&](auto c) { Workouts::getWorkouts(token, c); }), std::optional<std::string>("success"));
    }
};

// Logging out must clear the app's token and end the session on the sandbox too: the same token
// then reads the profile as "error".
TEST_F(ContractTest, LogInLoadsTheProfileAndLogOutEndsTheSession) {
    const std::string token = logIn(kClient, kClientPassword);
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(profile(token), std::optional<std::string>("success"));
    // A reference into the shared user, filled by the profile load above. The empty Stripe
    // customer and dashboard URL mark a plain client with no card on file.
    const User& u = *user();
    EXPECT_EQ(u.firstname, "Casey");
    EXPECT_EQ(u.email, kClient);
    EXPECT_EQ(u.type, "User");
    EXPECT_EQ(u.passport, 0);
    EXPECT_EQ(u.stripeCustomer, "");
    EXPECT_EQ(u.trainerDashboardURL, "");

    EXPECT_EQ(result([&](auto c) { user()->logout(token, c); }), std::optional<std::string>("success"));
    EXPECT_EQ(user()->accessToken, "");
    EXPECT_EQ(profile(token), std::optional<std::string>("error"));
}

// The road's second client: nothing on file, so "Quick Start" leads to the
// card-only screen.
TEST_F(ContractTest, TheNewClientHasNoCardPlanOrWorkouts) {
    // The second seeded client logs in with its own credentials. Its cards and workouts both come
    // back as empty arrays, not missing.
    const std::string token = logIn("new@sandbox.test", "sandbox-new");
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(profile(token), std::optional<std::string>("success"));
    EXPECT_EQ(user()->firstname, "Jordan");
    EXPECT_EQ(user()->mobile, "5550120");
    EXPECT_EQ(user()->passport, 0);
    EXPECT_EQ(user()->stripeCustomer, "");
    EXPECT_EQ(get("/api/cards", {{"access_token", token}}).json()["data"], JSON::array());
    EXPECT_EQ(get("/api/workouts", {{"access_token", token}}).json()["data"], JSON::array());
}

// logIn returns "" both for a wrong password and for an unknown email, so the two refusals look
// alike to the caller.
TEST_F(ContractTest, WrongPasswordsAreRefusedAndTrainersGetTheirDashboard) {
    EXPECT_EQ(logIn(kClient, "not-it"), "");
    EXPECT_EQ(logIn("nobody@sandbox.test", kClientPassword), "");
    const std::string token = logIn(kTrainer, kTrainerPassword);
    ASSERT_FALSE(token.empty());
    const std::string dashboard = user()->trainerDashboardURL;
    // rfind(prefix, 0) == 0 is a prefix test: the dashboard URL must start at the sandbox's
    // origin. The test then requests only the path after that origin.
    ASSERT_EQ(dashboard.rfind(box->origin() + "/dashboard/", 0), 0u) << dashboard;
    auto page = get(dashboard.substr(box->origin().size()));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Lena"), std::string::npos);
    // Without its key the page says nothing.
    auto bare = get(dashboard.substr(box->origin().size(), dashboard.find('?') - box->origin().size()));
    EXPECT_EQ(bare.status, 403);
    EXPECT_EQ(bare.body.find("Upcoming"), std::string::npos);
}

TEST_F(ContractTest, SignUpMakesAnAccountThatCanLogInAndRefusesATakenEmail) {
    // A fresh email signs up with result "success" and an empty message, not an absent one.
    auto made = withMessage([&](auto c) { user()->signup("Ann", "Lee", "212 510 7777", "ann@sandbox.test", "secret1", c); });
    EXPECT_EQ(made.first, std::optional<std::string>("success"));
    EXPECT_EQ(made.second, std::optional<std::string>(""));
    // The test waits until the shared user shows the new account's first name, then checks that
    // the new credentials can log in on their own.
    EXPECT_TRUE(pump([] { return user()->firstname == "Ann"; }));
    EXPECT_FALSE(tokenFor("ann@sandbox.test", "secret1").empty());

    // The same address in other letter case, with the mobile written without spaces, is still
    // taken. The email check ignores case, and the refusal's message is the text the app shows.
    auto again = withMessage([&](auto c) { user()->signup("Ann", "Lee", "2125107777", "ANN@sandbox.test", "secret2", c); });
    EXPECT_EQ(again.first, std::optional<std::string>("error"));
    EXPECT_EQ(again.second, std::optional<std::string>("The email has already been taken."));
}

// Each start-up load fills shared settings through its own request, and each is pumped to its end
// before its values are read. Eight class types, two advance hours, the prices and the marketing
// texts.
TEST_F(ContractTest, StartUpLoadsFillTheSettingsPricesAndTexts) {
    bool loaded = false;
    Search::fetchClassTypes([&](const auto& flag, const auto&) { loaded = flag.value_or(false); });
    EXPECT_TRUE(pump([&] { return loaded; }));
    EXPECT_EQ(classTypes().size(), 8u);
    EXPECT_EQ(advanceHour(), 2);
    EXPECT_EQ(latestAppVersion(), "1.0");

    bool prices = false;
    User::getPassport([&](const auto&, const auto& error) { prices = !error; });
    EXPECT_TRUE(pump([&] { return prices; }));
    EXPECT_EQ(passport4(), 169);
    EXPECT_EQ(singleSession(), 55);

    bool copied = false;
    Copy::getCopy([&](const auto& flag, const auto&) { copied = flag.value_or(false); });
    EXPECT_TRUE(pump([&] { return copied; }));
    // The gold description keeps its carriage returns, so the text reaches the app as stored
    // rather than reflowed.
    EXPECT_NE(goldDescription().find('\r'), std::string::npos);
    EXPECT_FALSE(shareSMS().empty());
}

TEST_F(ContractTest, SearchListsTheTrainersOfAServedZipWithThePickLast) {
    struct Case {
        std::string goal, zip;
        bool found;
    };
    const std::vector<Case> cases = {
        {"Yoga,Boxing", "90028", true},    // trainers in that ZIP
        {"", "90210", true},                // the rest of Los Angeles
        {"Yoga", "10011", true},            // New York
        {"Yoga", "94111", false},           // not served
        {"Yoga", "", false},                // no place chosen
    };
    // The shared trainer lists are cleared for each case. Otherwise a refused ZIP could pass or
    // fail on the trainers left over from the case before it.
    for (const auto& c : cases) {
        trainers().clear();
        trevalyneTrainer().clear();
        bool done = false;
        std::optional<std::string> message;
        Trainer::search(c.goal, c.zip, "", "", [&](const auto& m, const auto&) {
            message = m;
            done = true;
        });
        ASSERT_TRUE(pump([&] { return done; })) << c.zip;
        if (c.found) {
            EXPECT_EQ(message, std::optional<std::string>("")) << c.zip;
            ASSERT_GE(trainers().size(), 2u) << c.zip;
            // A served ZIP lists at least one real trainer plus the pick, and the pick always
            // comes last. That is why the size must be at least 2.
            EXPECT_EQ(trainers().back()->firstname, "Trevalyne's Choice");
            EXPECT_FALSE(trainers().front()->avatarUrl.empty());
        } else {
            // An unserved ZIP, or none at all, comes back with a non-empty message and an empty
            // list instead of an error.
            EXPECT_TRUE(message && !message->empty()) << c.zip;
            EXPECT_TRUE(trainers().empty()) << c.zip;
        }
    }
}

TEST_F(ContractTest, ReviewsAndFreeSlotsOfATrainer) {
    bool done = false;
    std::optional<double> average;
    Reviews::getTrainerReviews("t01", [&](const auto& a, const auto&) {
        average = a;
        done = true;
    });
    ASSERT_TRUE(pump([&] { return done; }));
    ASSERT_TRUE(average);
    EXPECT_GT(*average, 0);
    EXPECT_EQ(trainerReviews().size(), 10u);
    EXPECT_FALSE(trainerReviewsNoComment().empty());

    struct Case {
        std::string id;
        bool hasSlots;
        std::string message;
    };
    // t40 takes no bookings and t99 does not exist. Both answer with empty slots and the message
    // "empty", so the app cannot tell them apart.
    for (const Case& c : std::vector<Case>{{"t01", true, ""}, {"t40", false, "empty"}, {"t99", false, "empty"}}) {
        bool answered = false;
        net::JSON slots;
        std::string message;
        std::vector<std::string> types;
        Trainer::getAvailability(c.id, [&](const auto& s, const auto& t, const auto& m, const auto&) {
            slots = s;
            types = t;
            message = m;
            answered = true;
        });
        ASSERT_TRUE(pump([&] { return answered; })) << c.id;
        EXPECT_EQ(!slots.empty(), c.hasSlots) << c.id;
        EXPECT_EQ(message, c.message) << c.id;
    }
}

// The seeded client has six workouts, three on each side of the sandbox's now. The split and the
// ordering are done by the app's load, not by the sandbox.
TEST_F(ContractTest, WorkoutsSplitAroundNowAndCancelOnlyTheirOwn) {
    const std::string token = logIn(kClient, kClientPassword);
    loadWorkouts(token);
    EXPECT_EQ(upcomingWorkouts().size(), 3u);
    EXPECT_EQ(pastWorkouts().size(), 3u);
    // Soonest first once the load has turned the list round.
    // Held, not referred to: a cancel's read back replaces the lists.
    const auto soonest = *upcomingWorkouts().front();
    EXPECT_EQ(soonest.trainerName, "Diego");

    // Someone else's session is no session at all.
    const std::string gold = tokenFor(kGold, kGoldPassword);
    // Cancelling another account's workout is refused, even with the forced cancel that skips the
    // 12-hour warning.
    auto foreign = withMessage([&](auto c) { Workouts::forceCancelWorkout(gold, soonest.id, c); });
    EXPECT_EQ(foreign.first, std::optional<std::string>("error"));

    // Within 12 hours: the plain cancel warns, the forced one cancels.
    auto warned = withMessage([&](auto c) { Workouts::cancelWorkout(token, soonest.id, c); });
    EXPECT_EQ(warned.first, std::optional<std::string>("success"));
    EXPECT_NE(warned.second, std::optional<std::string>("Workout successfully cancelled"));
    auto forced = withMessage([&](auto c) { Workouts::forceCancelWorkout(token, soonest.id, c); });
    EXPECT_EQ(forced.first, std::optional<std::string>("success"));

    // This index is read after the forced cancel. With three upcoming and two cancelled, the
    // reload below finds exactly one left.
    const std::string later = upcomingWorkouts()[1]->id;
    auto plain = withMessage([&](auto c) { Workouts::cancelWorkout(token, later, c); });
    EXPECT_EQ(plain.second, std::optional<std::string>("Workout successfully cancelled"));
    loadWorkouts(token);
    EXPECT_EQ(upcomingWorkouts().size(), 1u);
}

TEST_F(ContractTest, CardsPromoCodesAndPassportPurchase) {
    const std::string token = logIn(kClient, kClientPassword);
    profile(token);
    // Buying a passport with no card on file is refused with a message that tells the user to add
    // a card.
    auto early = withMessage([&](auto c) { user()->addPassport(token, "4", c); });
    EXPECT_EQ(early.first, std::optional<std::string>("error"));
    EXPECT_EQ(early.second, std::optional<std::string>("Please add a card before buying a passport."));

    // cardToken turns a test card number into a token the sandbox accepts. An empty token would
    // mean the card step could not run.
    const std::string card = cardToken("4242 4242 4242 4242");
    ASSERT_FALSE(card.empty());
    bool posted = false;
    user()->addCreditCard(card, [&](const auto&, const auto& error) { posted = !error; });
    ASSERT_TRUE(pump([&] { return posted; }));
    // The card post refreshes the profile and the card on file.
    EXPECT_TRUE(pump([] { return user()->ccLast4 == "4242" && !user()->stripeCustomer.empty(); }));
    EXPECT_EQ(user()->ccBrand, "Visa");

    auto promo = withMessage([&](auto c) { user()->enterPromoCode(token, "TENOFF", c); });
    EXPECT_EQ(promo.first, std::optional<std::string>("success"));
    EXPECT_EQ(promo.second, std::optional<std::string>("$ 10 Off sucessfully applied."));
    auto unknown = withMessage([&](auto c) { user()->enterPromoCode(token, "NOPE", c); });
    EXPECT_EQ(unknown.first, std::optional<std::string>("error"));

    // With a card on file, the same purchase of "4" now succeeds. The next profile read shows both
    // the passport size and the remaining workouts as 4.
    auto bought = withMessage([&](auto c) { user()->addPassport(token, "4", c); });
    EXPECT_EQ(bought.first, std::optional<std::string>("success"));
    profile(token);
    EXPECT_EQ(user()->passport, 4);
    EXPECT_EQ(user()->remainingWorkouts, 4);
}

TEST_F(ContractTest, BookingMakesAnUpcomingWorkoutOnThePassport) {
    const std::string token = logIn(kGold, kGoldPassword);
    profile(token);
    // The gold account starts with three sessions left on its passport. The booking below must use
    // one of them, leaving two.
    EXPECT_EQ(user()->remainingWorkouts, 3);
    // Formats the sandbox's now plus 2 × 86400 seconds as YYYY-MM-DD in local time. The 09:00
    // start then lies well past the advance hours whatever the current hour.
    const std::string tomorrow = [&] {
        std::time_t t = now + 2 * 86400;
        std::tm tm{};
        localtime_r(&t, &tm);
        char buffer[16];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &tm);
        return std::string(buffer);
    }();
    bool carted = false;
    // The comment passed to the cart ("Knees") is stored with the booking. It is read back as the
    // workout's session_comments.
    Trainer::addToCart(token, "t04", tomorrow, "09:00:00", "Yoga", "350 5th Ave, New York, NY 10118, USA", "Knees", [&](const auto& error) {
        carted = !error;
    });
    ASSERT_TRUE(pump([&] { return carted; }));
    bool booked = false;
    std::optional<std::string> booking;
    Trainer::bookTrainer(token, "1-On-1", [&](const auto& r, const auto&, const auto&) {
        booking = r;
        booked = true;
    });
    ASSERT_TRUE(pump([&] { return booked; }));
    EXPECT_EQ(booking, std::optional<std::string>("success"));
    profile(token);
    EXPECT_EQ(user()->remainingWorkouts, 2);
    loadWorkouts(token);
    ASSERT_EQ(upcomingWorkouts().size(), 1u);
    EXPECT_EQ(upcomingWorkouts()[0]->date, tomorrow);
    EXPECT_EQ(upcomingWorkouts()[0]->session_comments, "Knees");
}

TEST_F(ContractTest, AFinishedWorkoutAsksForARatingUntilRated) {
    const std::string token = logIn(kClient, kClientPassword);
    auto pending = [&] {
        bool done = false;
        std::optional<net::JSON> data;
        // getReview's data is the finished workout still waiting for a rating. It comes back as
        // nullopt once nothing is pending.
        User::getReview(token, [&](const auto&, const auto& d, const auto&) {
            data = d;
            done = true;
        });
        EXPECT_TRUE(pump([&] { return done; }));
        return data;
    };
    auto first = pending();
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["firstname"], "Chloe");
    bool saved = false;
    User::saveReview(token, (*first)["id"].get<std::string>(), "Great", "5", [&](const auto&, const auto& error) {
        saved = !error;
    });
    ASSERT_TRUE(pump([&] { return saved; }));
    // After the rating is saved, the same workout is no longer pending, so the next request for a
    // review returns nothing.
    EXPECT_FALSE(pending());
}

TEST_F(ContractTest, SMSCodeLogsInOnceAndPasswordAndEmailChangesHoldAtTheNextLogIn) {
    EXPECT_EQ(result([](auto c) { Password::generateCode("generate", "555-0100", c); }),
              std::optional<std::string>("success"));
    std::string code;
    // The SMS is only written to the console. The code is the last six characters of the matching
    // line, and if several lines match, the last one wins.
    for (const auto& line : console())
        if (line.rfind("[sms to +15550100] Your code is ", 0) == 0) code = line.substr(line.size() - 6);
    ASSERT_EQ(code.size(), 6u);
    // The simulator's "typecode" hears of the same code.
    {
        // smsCodes is written from the sandbox's side, so it is read under the same mutex that
        // guards the console.
        std::lock_guard<std::mutex> lock(consoleMutex);
        // The number is recorded as it was entered ("555-0100"), while verification below sends
        // "5550100". The sandbox matches the two by their digits.
        EXPECT_EQ(smsCodes, (std::vector<std::pair<std::string, std::string>>{{"555-0100", code}}));
    }

    auto verify = [&](const std::string& c) {
        bool done = false;
        std::pair<std::optional<std::string>, std::optional<std::string>> got;
        Password::verifyCode("verify", "5550100", c, [&](const auto& r, const auto& t, const auto&) {
            got = {r, t};
            done = true;
        });
        EXPECT_TRUE(pump([&] { return done; }));
        return got;
    };
    auto first = verify(code);
    ASSERT_EQ(first.first, std::optional<std::string>("success"));
    ASSERT_TRUE(first.second);
    EXPECT_EQ(verify(code).first, std::optional<std::string>("error"));  // single use

    // changePassword and changeEmail take no token argument. They use the shared user's token, so
    // the one returned by the verification is installed first.
    user()->accessToken = *first.second;
    EXPECT_EQ(result([](auto c) { Password::changePassword("fresh-pass", c); }), std::optional<std::string>("success"));
    // After the change, the old password no longer logs in and the new one does.
    EXPECT_EQ(tokenFor(kClient, kClientPassword), "");
    EXPECT_FALSE(tokenFor(kClient, "fresh-pass").empty());

    EXPECT_EQ(result([](auto c) { UpdateProfile::changeEmail("casey@sandbox.test", c); }),
              std::optional<std::string>("success"));
    EXPECT_FALSE(tokenFor("casey@sandbox.test", "fresh-pass").empty());
    // Moving to an email another account already uses is refused.
    EXPECT_EQ(result([](auto c) { UpdateProfile::changeEmail(kGold, c); }), std::optional<std::string>("error"));
}

TEST_F(ContractTest, AnExpiredSMSCodeIsRefused) {
    get("/api/smscode", {{"action", "generate"}, {"mobile", "5550100"}});
    // The code is taken from the newest console line, which is the SMS just generated, by its last
    // six characters.
    std::string code = console().back().substr(console().back().size() - 6);
    // advance moves the sandbox's clock in seconds. 601 seconds is past the code's life, so the
    // verification gets "error" and no access token.
    advance(601);
    auto reply = get("/api/smscode", {{"action", "verify"}, {"mobile", "5550100"}, {"code", code}}).json();
    EXPECT_EQ(reply["result"], "error");
    EXPECT_FALSE(reply.contains("access_token"));
}

TEST_F(ContractTest, TrainerPhotosDownloadAsPNGAndJPEG) {
    bool done = false;
    // A search fills the shared trainer list. The loop below looks each id up there before falling
    // back to a trainer built by hand.
    Trainer::search("", "90012", "", "", [&](const auto&, const auto&) { done = true; });
    ASSERT_TRUE(pump([&] { return done; }));
    // A trainer with both photos of its own, and one whose second photo is
    // the placeholder address.
    for (const char* id : {"t01", "t04"}) {
        std::shared_ptr<Trainer> trainer;
        for (const auto& t : trainers())
            if (t->host_id == id) trainer = t;
        // When the trainer is not in the list, one is built with the sandbox's photo address and
        // the placeholder thumbnail address. The download then exercises both kinds of URL.
        if (!trainer) {
            trainer = std::make_shared<Trainer>();
            trainer->host_id = id;
            trainer->avatarUrl = box->origin() + "/photos/" + id + ".jpg";
            trainer->thumbnailUrl = box->origin() + "/images/Profile-Picture.jpg?timestamp=";
        }
        int calls = 0;
        // fetchImage calls back once for each of the two images, so the test waits for exactly two
        // calls.
        trainer->fetchImage([&](const auto&, const auto&) { ++calls; });
        ASSERT_TRUE(pump([&] { return calls == 2; })) << id;
        ASSERT_TRUE(trainer->thumbnailImage && trainer->image) << id;
        // Drawn by the sandbox, not the app's placeholder.
        EXPECT_EQ(trainer->thumbnailImage->size().width, 240) << id;
        EXPECT_EQ(trainer->image->size().width, 240) << id;
    }
}

// Initials of any script are drawn as their letters: two trainers whose
// initials are other letters of one script get two different pictures (a
// face without those letters draws the same empty boxes for both).
TEST(TrainerPhotoTest, InitialsOfEveryScriptAreDrawnAsLetters) {
    // Each pair holds two different sets of initials from the same script: Latin, Arabic with
    // Hebrew, and Chinese.
    const std::pair<const char*, const char*> pairs[] = {
        {"MO", "SM"},
        {"\u0639\u05d0", "\u0628\u05d1"},  // Arabic and Hebrew
        {"\u5f20\u674e", "\u738b\u8d75"},  // Chinese
    };
    for (const auto& [first, second] : pairs)
        EXPECT_TRUE(sandbox::trainerPhoto(first, 0, false) != sandbox::trainerPhoto(second, 0, false)) << first;
}

}  // namespace
