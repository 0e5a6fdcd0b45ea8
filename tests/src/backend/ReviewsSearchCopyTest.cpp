// Reviews, class types and settings, remote texts, SMS codes and account changes.
#include "BackendFixture.h"
#include "backend/Copy.h"
#include "backend/Password.h"

using namespace backendtest;
using namespace trevalyne;

namespace {

// Helpers on top of BackendTest that stage a reviews reply, run the call and describe the global
// review lists it fills.
class ReviewsSearchCopyTest : public BackendTest {
protected:
    // Wraps the average and the list under "data" as the fake GET "reviews" reply, then asks for
    // the reviews of "h1". The outcome's value is true only when the callback got an average, so a
    // refused reply shows up as false with the error recorded.
    std::shared_ptr<Outcome> reviews(const ordered_json& list, const ordered_json& average = 4.2) {
        ordered_json data = {{"avgRating", average}, {"reviews", list}};
        backend->on("GET", "reviews", FakeBackend::json({{"data", data}}));
        auto o = std::make_shared<Outcome>();
        Reviews::getTrainerReviews("h1", [o](const auto& avg, const auto& e) {
            o->record(std::nullopt, e);
            o->value = avg.has_value();
        });
        settle(o);
        return o;
    }
    // The rating is a string and the last name is fixed. The first name acts as a label, so
    // names() can report the order the code kept.
    static ordered_json review(const std::string& name, const std::string& comment) {
        return {{"comments", comment}, {"firstname", name}, {"lastname", "Lee"}, {"rating", "5"}};
    }
    // Reduces a list of reviews to their first names, so order can be compared with plain string
    // vectors.
    static std::vector<std::string> names(const std::vector<std::shared_ptr<Reviews>>& list) {
        std::vector<std::string> out;
        for (const auto& r : list) out.push_back(r->firstname);
        return out;
    }
};

}  // namespace

// Builds one review per pattern character and checks both lists. In "CNNCNNCNNCNN" the commented
// reviews 0, 3, 6 and 9 come first, then 1, 2, 4, 5, 7 and 8 fill the list to ten. The aside list
// still holds every uncommented review, 10 and 11 included. In "CCCCCCCCCCNN" the first ten
// reviews are commented and fill the list, and the aside list stays empty. A comment of a single
// space counts as commented. An empty reply still yields an average.
TEST_F(ReviewsSearchCopyTest, ReviewListsPutCommentedFirstAndNeverHoldMoreThanTen) {
    struct Case {
        std::string pattern;  // C: commented, N: not
        std::vector<std::string> shown, aside;
    };
    const std::vector<Case> cases = {
        {"CCCCCCCCCCCC", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, {}},
        {"CNNCNNCNNCNN", {"0", "3", "6", "9", "1", "2", "4", "5", "7", "8"}, {"1", "2", "4", "5", "7", "8", "10", "11"}},
        {"CCCCCCCCCCNN", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, {}},
        {"CCNNN", {"0", "1", "2", "3", "4"}, {"2", "3", "4"}},
        {" N", {"0", "1"}, {"1"}},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Both lists are shared across calls and are cleared here so each case starts empty.
        trainerReviews().clear();
        trainerReviewsNoComment().clear();
        ordered_json list = ordered_json::array();
        for (std::size_t i = 0; i < c.pattern.size(); ++i)
            list.push_back(review(std::to_string(i), c.pattern[i] == 'N' ? "" : c.pattern[i] == ' ' ? " " : "Great"));
        auto o = reviews(list);
        EXPECT_TRUE(o->value);
        EXPECT_EQ(names(trainerReviews()), c.shown);
        EXPECT_EQ(names(trainerReviewsNoComment()), c.aside);
    }
}

// A non-object entry after a good one fails the whole call. There is no average, an error is set,
// and the good review before it is not kept either.
TEST_F(ReviewsSearchCopyTest, ABadEntryTheWalkReachesKeepsNoReviewButLaterOnesAreNotExamined) {
    ordered_json list = ordered_json::array({review("a", "x"), "not an object"});
    auto o = reviews(list);
    EXPECT_FALSE(o->value);
    EXPECT_TRUE(o->error);
    EXPECT_TRUE(trainerReviews().empty());
    EXPECT_TRUE(trainerReviewsNoComment().empty());

    // A text that is missing or null costs only itself.
    o = reviews(ordered_json::array({review("a", "x"), {{"firstname", "b"}, {"comments", nullptr}}}));
    EXPECT_TRUE(o->value);
    EXPECT_EQ(names(trainerReviews()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(names(trainerReviewsNoComment()), std::vector<std::string>{"b"});
    trainerReviews().clear();
    trainerReviewsNoComment().clear();

    // Ten commented reviews followed by a non-object entry still succeed with ten kept, because
    // the bad entry is never reached.
    list = ordered_json::array();
    for (int i = 0; i < 10; ++i) list.push_back(review(std::to_string(i), "x"));
    list.push_back("not even an object");
    o = reviews(list);
    EXPECT_TRUE(o->value);
    EXPECT_EQ(trainerReviews().size(), 10u);

    trainerReviews().clear();
    // An average sent as the string "4.2" instead of a number gives no average, and no reviews are
    // kept.
    o = reviews(ordered_json::array({review("a", "x")}), "4.2");
    EXPECT_FALSE(o->value);
    EXPECT_TRUE(trainerReviews().empty());
}

// The last name contributes one character as a reader sees it, followed by ".". The skin-tone
// modifier stays with its emoji. An empty last name leaves the first name alone with no trailing
// space.
TEST_F(ReviewsSearchCopyTest, DisplayNameTakesTheFirstCharacterAsSeen) {
    EXPECT_EQ(Reviews::makeDisplayName("Ann", "lee"), "Ann l.");
    EXPECT_EQ(Reviews::makeDisplayName("Zoë", "Émile"), "Zoë É.");
    EXPECT_EQ(Reviews::makeDisplayName("Kai", "👍🏽Smith"), "Kai 👍🏽.");
    EXPECT_EQ(Reviews::makeDisplayName("Kai", ""), "Kai");
}

// Each setting is read on its own: one that cannot be read costs that one
// only. An unreadable class-type list keeps the list held, an unreadable
// lead time falls back to its default, an unreadable version is ignored.
TEST_F(ReviewsSearchCopyTest, EachSettingIsReadOnItsOwn) {
    // Stages the globalTrainersInfo reply with the given status and runs fetchClassTypes. The
    // value is true only when the flag is exactly true, not merely present.
    auto fetch = [&](const ordered_json& reply, int status = 200) {
        backend->on("GET", "globalTrainersInfo", FakeBackend::json(reply, status));
        auto o = std::make_shared<Outcome>();
        Search::fetchClassTypes([o](const auto& flag, const auto& e) {
            o->record(std::nullopt, e);
            o->value = flag == std::optional<bool>(true);
        });
        settle(o);
        return o;
    };
    const ordered_json good = {{"classType", {"Yoga", "Boxing"}}, {"advanceHour", 3}, {"appVersion", "2.1"}};
    // The first fetch stores different settings, so the second shows that a good reply replaces
    // all three.
    EXPECT_TRUE(fetch({{"classType", {"Pilates"}}, {"advanceHour", 4}, {"appVersion", "2.2"}})->value);
    EXPECT_TRUE(fetch(good)->value);
    EXPECT_EQ(classTypes(), (std::vector<std::string>{"Yoga", "Boxing"}));
    EXPECT_EQ(advanceHour(), 3);
    EXPECT_EQ(latestAppVersion(), "2.1");

    // Each case replaces one field of the good reply and gives the class types, lead hours and
    // version expected afterwards.
    struct Case {
        const char* field;
        ordered_json value;
        std::vector<std::string> types;
        int hours;
        const char* version;
    };
    // The list is reset to "held" before each case, so expecting "held" means the list was left
    // untouched. "read" is the good reply's list.
    const std::vector<std::string> held = {"Pilates"};
    const std::vector<std::string> read = {"Yoga", "Boxing"};
    // An array mixing types keeps only its strings, so {"Yoga", 2, null} becomes {"Yoga"}. Null, a
    // word, a fraction, a negative, an overflowing number or an array as the lead time give 0, not
    // the held 4. The numeric string "5" reads as 5. A bad version leaves "2.0".
    const Case cases[] = {
        {"classType", nullptr, held, 3, "2.1"},
        {"classType", "Yoga", held, 3, "2.1"},
        {"classType", 7, held, 3, "2.1"},
        {"classType", {{"a", "Yoga"}}, held, 3, "2.1"},
        {"classType", {1, 2}, held, 3, "2.1"},
        {"classType", {"Yoga", 2, nullptr}, {"Yoga"}, 3, "2.1"},
        {"advanceHour", nullptr, read, 0, "2.1"},
        {"advanceHour", "soon", read, 0, "2.1"},
        {"advanceHour", 2.5, read, 0, "2.1"},
        {"advanceHour", -1, read, 0, "2.1"},
        {"advanceHour", 1e300, read, 0, "2.1"},
        {"advanceHour", ordered_json::array(), read, 0, "2.1"},
        {"advanceHour", "5", read, 5, "2.1"},
        {"appVersion", nullptr, read, 3, "2.0"},
        {"appVersion", 3, read, 3, "2.0"},
        {"appVersion", ordered_json::object(), read, 3, "2.0"},
    };
    for (const auto& c : cases) {
        for (bool missing : {false, true}) {
            // A field missing is read as one of another kind.
            if (missing && !c.value.is_null()) continue;
            ordered_json reply = good;
            if (missing) reply.erase(c.field);
            else reply[c.field] = c.value;
            SCOPED_TRACE(reply.dump());
            // Each global is set to a value that differs from the good reply, so every expectation
            // shows whether that field was read.
            classTypes() = held;
            advanceHour() = 4;
            latestAppVersion() = "2.0";
            auto o = fetch(reply);
            EXPECT_TRUE(o->value);
            EXPECT_FALSE(o->error);
            EXPECT_EQ(classTypes(), c.types);
            EXPECT_EQ(advanceHour(), c.hours);
            EXPECT_EQ(latestAppVersion(), c.version);
        }
    }

    // No object, or a server's fault, holds no settings: nothing changes.
    for (const auto& [reply, status] : {std::pair{ordered_json::array({"Yoga"}), 200}, std::pair{good, 500}}) {
        SCOPED_TRACE(reply.dump());
        classTypes() = held;
        advanceHour() = 4;
        latestAppVersion() = "2.0";
        auto o = fetch(reply, status);
        EXPECT_FALSE(o->value);
        EXPECT_TRUE(o->error);
        EXPECT_EQ(classTypes(), held);
        EXPECT_EQ(advanceHour(), 4);
        EXPECT_EQ(latestAppVersion(), "2.0");
    }

    // An empty class-type array is accepted and empties the list. A lead time of 0 is also
    // accepted.
    EXPECT_TRUE(fetch({{"classType", ordered_json::array()}, {"advanceHour", 0}, {"appVersion", "2.2"}})->value);
    EXPECT_TRUE(classTypes().empty());
}

// clear() blanks every field in place, and search() keeps returning the same object afterwards.
TEST_F(ReviewsSearchCopyTest, ClearEmptiesTheSameSearchObject) {
    auto form = search();
    form->classType = "Yoga";
    form->location = "1 Main St";
    form->zipCode = "94107";
    form->fullDate = "Monday";
    form->date = "2024-03-11";
    form->time = "09:00:00";
    form->classSize = "1-On-1";
    form->comments = "hi";
    form->singleClassSelected = "true";
    form->clear();
    EXPECT_EQ(search(), form);
    for (const std::string* field : {&form->classType, &form->location, &form->zipCode, &form->fullDate, &form->date,
                                     &form->time, &form->classSize, &form->comments, &form->singleClassSelected})
        EXPECT_EQ(*field, "");
}

// Only the plan text "4session" (goldDescription) has "<r>" turned into "\r". Share texts keep
// "<r>" as sent, and "<R>" or an unclosed "<r" stay literal.
TEST_F(ReviewsSearchCopyTest, RemoteTextsConvertLineMarkersOnlyInPlanDescriptions) {
    ordered_json data = {{"sharePage", "Join<r>us"},
                         {"shareSMS", "Try it"},
                         {"trainerSharePage", "Coach"},
                         {"trainershareSMS", "Coach SMS"},
                         {"4session", "Line one<r>Line two<r><r>end<R><r"},
                         {"8session", "Eight"}};
    backend->on("GET", "copy", FakeBackend::json({{"data", data}}));
    auto o = std::make_shared<Outcome>();
    Copy::getCopy([o](const auto& flag, const auto& e) {
        o->record(std::nullopt, e);
        o->value = flag.has_value();
    });
    settle(o);
    EXPECT_TRUE(o->value);
    EXPECT_EQ(sharePage(), "Join<r>us");
    EXPECT_EQ(trainerShareSMS(), "Coach SMS");
    EXPECT_EQ(goldDescription(), "Line one\rLine two\r\rend<R><r");
    EXPECT_EQ(platinumDescription(), "Eight");

    // A non-string shareSMS fails the whole reply. The sharePage changed in that same reply is not
    // stored either, so either everything is applied or nothing is.
    for (const auto& change : std::vector<std::pair<std::string, ordered_json>>{{"shareSMS", 5}}) {
        ordered_json bad = data;
        bad[change.first] = change.second;
        bad["sharePage"] = "changed";
        backend->on("GET", "copy", FakeBackend::json({{"data", bad}}));
        auto failed = std::make_shared<Outcome>();
        Copy::getCopy([failed](const auto& flag, const auto& e) {
            failed->record(std::nullopt, e);
            failed->value = flag.has_value();
        });
        settle(failed);
        EXPECT_FALSE(failed->value);
        EXPECT_EQ(sharePage(), "Join<r>us");
    }
    // Keys are matched exactly. The reply carries "trainerShareSMS" instead of "trainershareSMS",
    // which counts as a missing text, fails the reply and keeps the old value.
    ordered_json capital = data;
    capital.erase("trainershareSMS");
    capital["trainerShareSMS"] = "wrong key";
    backend->on("GET", "copy", FakeBackend::json({{"data", capital}}));
    auto failed = std::make_shared<Outcome>();
    Copy::getCopy([failed](const auto&, const auto& e) { failed->record(std::nullopt, e); });
    settle(failed);
    EXPECT_TRUE(failed->error);
    EXPECT_EQ(trainerShareSMS(), "Coach SMS");
}

// The result is handed on only when it is a string, and the token only when it is a string. A
// refusal such as "error" still passes its token "t9" along. A numeric result becomes nullopt and
// also counts as a refusal.
TEST_F(ReviewsSearchCopyTest, SmsCodeRepliesHandOnWhatCanBeRead) {
    struct Case {
        ordered_json reply;
        std::optional<std::string> result, token;
    };
    const std::vector<Case> cases = {
        {{{"result", 1}}, std::nullopt, std::nullopt},
        {{{"result", "success"}}, "success", std::nullopt},
        {{{"result", "error"}, {"access_token", "t9"}}, "error", "t9"},
        {{{"result", "success"}, {"access_token", 9}}, "success", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        backend->on("GET", "smscode", FakeBackend::json(c.reply));
        auto o = std::make_shared<Outcome>();
        Password::verifyCode("verify", "555", "1234", [o](const auto& r, const auto& token, const auto& e) {
            o->record(r, e);
            o->message = token;
        });
        settle(o);
        EXPECT_EQ(o->result, c.result);
        EXPECT_EQ(o->message, c.token);
        // Anything but "success" is a refusal.
        EXPECT_EQ(o->error.has_value(), c.result != "success");
    }
}
