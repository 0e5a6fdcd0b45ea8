// Trainer search, free slots, cart and booking.
#include <thread>

#include "BackendFixture.h"
#include "auth/AuthSupport.h"
#include "backend/ReadBack.h"
#include "backend/Reply.h"

using namespace backendtest;
using namespace trevalyne;

namespace {

class TrainerTest : public BackendTest {
protected:
    std::shared_ptr<Outcome> search(const ordered_json& reply) {
        backend->on("GET", "trainerslist", FakeBackend::json(reply));
        auto o = std::make_shared<Outcome>();
        Trainer::search("Yoga", "94107", "2024-03-11", "09:00:00", [o](const auto& m, const auto& e) {
            o->record(m, e);
            // Whether any rating had landed when the completion ran.
            o->value = false;
            for (const auto& t : trainers()) o->value = o->value || t->rating != 0;
        });
        settle(o);
        return o;
    }
    static ordered_json entry(const std::string& id, const std::string& name) {
        return {{"host_id", id}, {"firstname", name}};
    }
    std::vector<std::string> names(const std::vector<std::shared_ptr<Trainer>>& list) {
        std::vector<std::string> out;
        for (const auto& t : list) out.push_back(t->firstname);
        return out;
    }
};

}  // namespace

TEST_F(TrainerTest, SearchListsTrainersWithTheBackendsPickLastAndAsksForEachRating) {
    backend->on("GET", "reviews", FakeBackend::json({{"data", {{"avgRating", 4.5}, {"reviews", ordered_json::array()}}}}));
    auto o = search({{"a", entry("h1", "Sam")},
                     {"b", entry("h0", "Trevalyne's Choice")},
                     {"c", entry("h2", "Kim")},
                     {"d", entry("h3", "Lou")}});
    EXPECT_EQ(o->result, std::optional<std::string>(""));
    EXPECT_FALSE(o->error);
    EXPECT_EQ(names(trainers()), (std::vector<std::string>{"Sam", "Kim", "Lou", "Trevalyne's Choice"}));
    EXPECT_EQ(names(trevalyneTrainer()), std::vector<std::string>{"Trevalyne's Choice"});
    EXPECT_EQ(trainers().back(), trevalyneTrainer().front());
    EXPECT_FALSE(o->value) << "the completion runs before any rating arrives";

    ASSERT_TRUE(backend->waitForRequests(5));
    auto ratings = backend->requests("GET", "reviews");
    ASSERT_EQ(ratings.size(), 4u);
    std::vector<std::string> ids;
    for (const auto& r : ratings) ids.push_back(*r.value("id"));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"h0", "h1", "h2", "h3"}));
    ASSERT_TRUE(pump([] {
        for (const auto& t : trainers())
            if (t->rating != 4.5) return false;
        return true;
    }));
}

TEST_F(TrainerTest, SearchPickWithAnErrorGivesTheMessageAndNoTrainer) {
    auto o = search({{"x", {{"host_id", "h0"}, {"firstname", "Let Us Choose"}, {"result", {{"error", "We don't serve this area yet"}}}}}});
    EXPECT_EQ(o->result, std::optional<std::string>("We don't serve this area yet"));
    EXPECT_FALSE(o->error);
    EXPECT_TRUE(trainers().empty());
    EXPECT_TRUE(trevalyneTrainer().empty());
}

TEST_F(TrainerTest, SearchEntriesAreSetByNameWithKindsChecked) {
    auto o = search({{"a",
                      {{"host_id", "h1"},
                       {"firstname", "Sam"},
                       {"description", "not stored"},
                       {"shoeSize", 44},
                       {"rating", 3.5},
                       {"accolades", 7},
                       {"result", "text"},
                       {"image", "x.png"},
                       {"specialities", "Yoga,Boxing"}}},
                     {"b", entry("h2", "trevalyne's choice")},
                     {"c", entry("h3", "Let Us Choose ")}});
    ASSERT_EQ(trainers().size(), 3u);
    EXPECT_TRUE(trevalyneTrainer().empty());
    const Trainer& sam = *trainers()[0];
    EXPECT_EQ(sam.rating, 3.5);
    EXPECT_EQ(sam.accolades, "");
    EXPECT_TRUE(sam.result.is_object());
    EXPECT_FALSE(sam.image);
    EXPECT_EQ(sam.specialities, "Yoga,Boxing");
}

TEST_F(TrainerTest, SearchFailuresKeepNothingSendNoRatingRequestAndGiveAMessage) {
    const std::vector<ordered_json> replies = {
        {{"a", entry("h1", "Sam")}, {"b", "not an entry"}},
        {{"a", entry("h1", "Sam")}, {"b", {{"firstname", "Let Us Choose"}, {"result", {{"error", 5}}}}}},
        ordered_json::array({entry("h1", "Sam")}),
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.dump());
        backend->clearRequests();
        auto o = search(reply);
        ASSERT_TRUE(o->result);
        EXPECT_FALSE(o->result->empty());
        EXPECT_TRUE(o->error);
        EXPECT_TRUE(trainers().empty());
        EXPECT_TRUE(trevalyneTrainer().empty());
        ASSERT_TRUE(quiet::untilQuiet());  // a rating request would be made by now
        EXPECT_EQ(backend->requestCount(), 1u);
    }
}

TEST_F(TrainerTest, SearchAppendsToWhatTheListsAlreadyHold) {
    search({{"a", entry("h0", "Trevalyne's Choice")}});
    search({{"a", entry("h1", "Sam")}});
    // The second search appends the whole pick list again after its own trainers.
    EXPECT_EQ(names(trainers()), (std::vector<std::string>{"Trevalyne's Choice", "Sam", "Trevalyne's Choice"}));
}

TEST_F(TrainerTest, RatingReplyWithoutAverageLeavesTheEntryRating) {
    backend->on("GET", "reviews", FakeBackend::json({{"data", ordered_json::object()}}));
    search({{"a", {{"host_id", "h1"}, {"firstname", "Sam"}, {"rating", 2}}}});
    ASSERT_TRUE(backend->waitForRequests(2));
    ASSERT_TRUE(quiet::untilQuiet());  // the rating reply has been handled
    EXPECT_EQ(trainers()[0]->rating, 2);
}

namespace {

// Every field a search entry sets, in one line.
std::string described(const Trainer& t) {
    return t.host_id + "|" + t.avatarUrl + "|" + t.thumbnailUrl + "|" + t.firstname + "|" + t.accolades + "|" +
           t.specialities + "|" + t.username + "|" + t.certification + "|" + t.experience + "|" + t.past + "|" +
           t.result.dump() + "|" + std::to_string(t.rating);
}

// A body of one entry whose result nests so that the whole reply is
// `depth` containers deep.
std::string nested(int depth) {
    std::string inner = "1";
    for (int i = 3; i < depth; ++i) inner = "[" + inner + "]";
    return R"({"a":{"host_id":"h1","result":{"deep":)" + inner + "}}}";
}

}  // namespace

// search() reads the body entry by entry off the main thread; it must keep
// what reading the whole decoded reply keeps, in the same order.
TEST_F(TrainerTest, SearchBodyReadsAsItsDecodedReply) {
    const std::string longText(40, 'x');
    const std::vector<std::string> bodies = {
        R"({"a":{"host_id":"h1","firstname":"Sam","description":"not kept","rating":4.5,"specialities":"Yoga, Boxing"},)"
        R"("b":{"host_id":"h0","firstname":"Trevalyne's Choice","result":{"date":"2024-03-10","time":"10:00"}},)"
        R"("c":{"host_id":"h2","firstname":"Kim","avatarUrl":"https://photos.example/)" + longText + R"(.jpg"}})",
        // A key that comes again keeps its first place and takes its last entry,
        // whatever the earlier one was; a field that comes twice, likewise.
        R"({"z":"not an entry","y":{"host_id":"h1","firstname":"Sam"},"z":{"host_id":"h9","firstname":"Zoe"}})",
        R"({"a":{"firstname":"Sam","firstname":5,"accolades":"one","accolades":"two"}})",
        // A pick with an error text is left out and gives the message; the last one's wins.
        R"({"p":{"firstname":"Let Us Choose","result":{"error":"Not here"}},"q":{"host_id":"h3","firstname":"Lou"},)"
        R"("r":{"firstname":"Trevalyne's Choice","result":{"error":"Nor here"}}})",
        // Fields of the wrong kind, unknown fields, nested results.
        R"({"a":{"host_id":5,"username":["x"],"rating":"4","result":"text","shoeSize":44},)"
        R"("b":{"host_id":"h5","result":{"slots":[{"at":"09:00"},{"at":"10:00"}],"more":{"deep":[1,[2,[3]]]}}}})",
        "{}",
        nested(256),
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body.substr(0, 200));
        trevalyne::resetAppState();
        std::optional<std::string> message;
        std::optional<net::Error> error;
        Trainer::readSearch(net::decodeJSON(body), std::nullopt, [&](const auto& m, const auto& e) {
            message = m;
            error = e;
        });
        std::vector<std::string> kept;
        for (const auto& t : trainers()) kept.push_back(described(*t));

        const Trainer::SearchRead read = Trainer::readSearchBody(body);
        EXPECT_EQ(read.failure.has_value(), error.has_value());
        std::vector<std::string> others, picks;
        std::string readMessage;
        for (const auto& e : read.entries) {
            if (e.refused) readMessage = e.trainer->result.at("error").get<std::string>();
            else (e.pick ? picks : others).push_back(described(*e.trainer));
        }
        others.insert(others.end(), picks.begin(), picks.end());
        EXPECT_EQ(others, kept);
        if (!error) {
            EXPECT_EQ(std::optional<std::string>(readMessage), message);
        }
    }
}

// Bodies search() cannot use fail as the decoded reply failed: the same
// error, and no trainer.
TEST_F(TrainerTest, SearchBodiesThatCannotBeUsedFailAsTheirDecodedReply) {
    struct Case {
        std::string body;
        net::Error error;
    };
    const std::vector<Case> cases = {
        {"", net::jsonError(true)},
        {"<html>Service Unavailable</html>", net::jsonError(false)},
        {R"({"a":{"host_id":"h1"},)", net::jsonError(false)},
        {R"({"a":{"host_id":"h1"}} trailing)", net::jsonError(false)},
        {R"([{"host_id":"h1"}])", Reply::unusable("trainer list is not an object")},
        {R"("text")", Reply::unusable("trainer list is not an object")},
        {nested(257), Reply::tooDeep()},
        {"[" + nested(257) + "]", Reply::tooDeep()},
        {R"({"a":{"host_id":"h1"},"b":"not an entry"})", Reply::unusable("a trainer entry is not an object")},
        {R"({"a":{"host_id":"h1"},"b":{"firstname":"Let Us Choose","result":{"error":5}}})",
         Reply::unusable("the pick's error is not a text")},
        // An entry that was fine is spoilt by a later one under its key.
        {R"({"a":{"host_id":"h1"},"b":{"host_id":"h2"},"a":7})", Reply::unusable("a trainer entry is not an object")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 200));
        const Trainer::SearchRead read = Trainer::readSearchBody(c.body);
        ASSERT_TRUE(read.failure.has_value());
        EXPECT_EQ(read.failure->domain, c.error.domain);
        EXPECT_EQ(read.failure->code, c.error.code);
        EXPECT_EQ(read.failure->description, c.error.description);
        EXPECT_TRUE(read.entries.empty());
    }
}

// A reply that is not JSON reaches the completion with the client's error
// for it, a reply nesting too deep with the reply error, as before.
TEST_F(TrainerTest, SearchFailsWithTheErrorOfTheReplyItGot) {
    struct Case {
        FakeBackend::Response response;
        net::Error error;
    };
    const std::vector<Case> cases = {
        {FakeBackend::raw("<html>Service Unavailable</html>"), net::jsonError(false)},
        {FakeBackend::raw("", "text/plain"), net::jsonError(true)},
        {FakeBackend::raw(nested(300), "application/json"), Reply::tooDeep()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.description);
        backend->on("GET", "trainerslist", c.response);
        auto o = std::make_shared<Outcome>();
        Trainer::search("Yoga", "94107", "", "", [o](const auto& m, const auto& e) { o->record(m, e); });
        settle(o);
        EXPECT_EQ(o->calls, 1);
        EXPECT_FALSE(o->offMain);
        EXPECT_EQ(o->result, std::optional<std::string>(Trainer::searchFailedMessage));
        ASSERT_TRUE(o->error.has_value());
        EXPECT_EQ(o->error->domain, c.error.domain);
        EXPECT_EQ(o->error->description, c.error.description);
        EXPECT_TRUE(trainers().empty());
    }
}

TEST_F(TrainerTest, AvailabilityCases) {
    struct Case {
        ordered_json reply;
        ordered_json slots;
        std::vector<std::string> types;
        std::string message;
        bool error;
    };
    const ordered_json someSlots = {{"2024-03-11", {"09:00:00", "10:00:00"}}};
    const std::vector<Case> cases = {
        {{{"slots-available", someSlots}, {"classType", {"Yoga", "Boxing"}}}, someSlots, {"Yoga", "Boxing"}, "", false},
        {{{"slots-available", ordered_json::array()}}, ordered_json::object(), {}, "empty", false},
        {{{"slots-available", ordered_json::object()}, {"classType", {"Yoga"}}}, ordered_json::object(), {"Yoga"}, "empty", false},
        {{{"classType", {"Yoga"}}}, ordered_json::object(), {"Yoga"}, "", false},
        {{{"slots-available", {"09:00"}}}, ordered_json::object(), {}, "", true},
        {{{"slots-available", "none"}}, ordered_json::object(), {}, "", true},
        {{{"slots-available", someSlots}, {"classType", "Yoga"}}, ordered_json::object(), {}, "", true},
        {{{"slots-available", someSlots}, {"classType", {1}}}, ordered_json::object(), {}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        backend->on("GET", "trainersInfo", FakeBackend::json(c.reply));
        int calls = 0;
        net::JSON slots;
        std::vector<std::string> types;
        std::string message = "unset";
        std::optional<net::Error> error;
        Trainer::getAvailability("h7", [&](const auto& s, const auto& t, const auto& m, const auto& e) {
            ++calls;
            slots = s;
            types = t;
            message = m;
            error = e;
        });
        ASSERT_TRUE(pump([&] { return calls > 0; }));
        EXPECT_EQ(slots, c.slots);
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(error.has_value(), c.error);
    }
}

// The booking books whatever cart the backend holds: it follows only a cart
// taken in so many words. Any other answer stops it as a refusal; a reply
// that never came is no answer, and one that came but cannot be read (not
// JSON, cut, of another shape, success in another spelling) is told as such,
// never as a refusal.
TEST_F(TrainerTest, CartGoesOnOnlyOnSuccessAndStopsAsARefusalOnlyOnAnAnswer) {
    enum class Then { GoesOn, Refused, Unreadable, NoAnswer };
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        Then then;
    };
    const std::vector<Case> cases = {
        {"success", FakeBackend::json({{"result", "success"}}), Then::GoesOn},
        {"{}", FakeBackend::json(ordered_json::object()), Then::Refused},
        {"no result", FakeBackend::json({{"status", "queued"}}), Then::Refused},
        {"success false", FakeBackend::json({{"success", false}}), Then::Refused},
        {"error", FakeBackend::json({{"error", "Slot taken"}}), Then::Refused},
        {"message", FakeBackend::json({{"message", "Slot taken"}}), Then::Refused},
        {"status error", FakeBackend::json({{"status", "error"}}), Then::Refused},
        {"errors", FakeBackend::json({{"result", "error"}, {"errors", {"Slot taken"}}}), Then::Refused},
        {"Success", FakeBackend::json({{"result", "Success"}}), Then::Unreadable},
        {"array", FakeBackend::json(ordered_json::array({"success"})), Then::Unreadable},
        {"204", FakeBackend::raw("", "application/json", 204), Then::Unreadable},
        {"empty body", FakeBackend::raw("", "application/json"), Then::Unreadable},
        {"html", FakeBackend::raw("<html></html>"), Then::Unreadable},
        {"cut", FakeBackend::raw("{\"result\": \"succ", "application/json"), Then::Unreadable},
        {"html 502", FakeBackend::raw("<html>Bad Gateway</html>", "text/html", 502), Then::Unreadable},
        {"dropped", FakeBackend::drop(), Then::NoAnswer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend->on("POST", "cart", c.reply);
        int calls = 0;
        std::optional<net::Error> error;
        Trainer::addToCart("t", "h", "d", "t", "Yoga", "l", "c", [&](const auto& e) {
            ++calls;
            error = e;
        });
        ASSERT_TRUE(pump([&] { return calls > 0; }));
        EXPECT_EQ(error.has_value(), c.then != Then::GoesOn);
        EXPECT_EQ(Reply::isRefused(error), c.then == Then::Refused);
        EXPECT_EQ(unreadableReply(error), c.then == Then::Unreadable);
    }
}

TEST_F(TrainerTest, BookingCases) {
    struct Case {
        FakeBackend::Response reply;
        std::string result, errors;
        bool error;
        std::optional<std::string> told = std::nullopt;
    };
    const std::vector<Case> cases = {
        {FakeBackend::json({{"result", "success"}}), "success", "", false},
        // A refusal in words hands them on as a refused error.
        {FakeBackend::json({{"errors", {"No sessions left"}}}), "", "[\"No sessions left\"]", true, "No sessions left"},
        {FakeBackend::json({{"result", "error"}, {"message", "The card on file has changed."}}), "error", "", true,
         "The card on file has changed."},
        // Every refusal comes with a refused error, with its words only when
        // they may be shown.
        {FakeBackend::json({{"result", "error"}}), "error", "", true},
        {FakeBackend::json({{"result", 1}}), "", "", true},
        {FakeBackend::json({{"result", nullptr}, {"errors", {"Your card was declined."}}}), "",
         "[\"Your card was declined.\"]", true, "Your card was declined."},
        {FakeBackend::json({{"result", "success"}}, 422), "", "", true},
        // Only "result" says yes or no; "errors" of another kind are not read.
        {FakeBackend::json({{"result", "success"}, {"errors", "x"}}), "success", "", false},
        {FakeBackend::raw("<html></html>"), "error", "", true},
    };
    for (const auto& c : cases) {
        backend->on("POST", "book", c.reply);
        auto o = std::make_shared<Outcome>();
        Trainer::bookTrainer("t", "1-On-1", [o](const auto& r, const std::string& errors, const auto& e) {
            o->record(r, e);
            o->message = errors;
        });
        settle(o);
        EXPECT_EQ(o->result, std::optional<std::string>(c.result));
        EXPECT_EQ(o->message, std::optional<std::string>(c.errors));
        EXPECT_EQ(o->error.has_value(), c.error);
        EXPECT_EQ(Reply::toldWhy(o->error), c.told);
    }
}

// A booking whose reply says neither yes nor no is looked for, as the
// cart that was booked, in the workouts read back: there, it is booked;
// not there, it was not; the read failing too, it is not confirmed.
TEST_F(TrainerTest, ABookingWithoutAYesOrNoIsToldAsTheWorkoutsReadBackShow) {
    enum class Read { None, Booked, NotBooked, Fails };
    struct Case {
        const char* name;
        FakeBackend::Response reply;
        Read read;
        std::string result;
        bool refused = false, unconfirmed = false;
    };
    const std::vector<Case> cases = {
        {"success", FakeBackend::json({{"result", "success"}}), Read::None, "success"},
        {"a refusal", FakeBackend::json({{"result", "error"}}), Read::None, "error", true},
        {"{}", FakeBackend::json(ordered_json::object()), Read::None, "", true},
        {"Success, booked", FakeBackend::json({{"result", "Success"}}), Read::Booked, "success"},
        {"SUCCESS with errors", FakeBackend::json({{"result", "SUCCESS"}, {"errors", {"Slot taken"}}}), Read::None,
         "SUCCESS", true},
        {"success true, booked", FakeBackend::json({{"success", true}}), Read::Booked, "success"},
        {"204, booked", FakeBackend::raw("", "application/json", 204), Read::Booked, "success"},
        // Not booked only once a second read agrees: not confirmed meanwhile.
        {"empty body, not booked", FakeBackend::raw("", "text/plain"), Read::NotBooked, "error", false, true},
        {"an array, booked", FakeBackend::json(ordered_json::array({"success"})), Read::Booked, "success"},
        {"lost, booked", FakeBackend::drop(), Read::Booked, "success"},
        {"lost, read fails", FakeBackend::drop(), Read::Fails, "error", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trevalyne::resetAppState();
        account().accessToken = "t";
        backend->clearRequests();
        backend->on("POST", "cart", FakeBackend::json({{"result", "success"}}));
        bool carted = false;
        Trainer::addToCart("t", "h7", "2031-05-06", "10:00", "Yoga", "l", "", [&](const auto&) { carted = true; });
        ASSERT_TRUE(pump([&] { return carted; }));
        backend->on("POST", "book", c.reply);
        ordered_json session = {{"id", "w1"}, {"user_id", c.read == Read::Booked ? "h7" : "h8"},
                                {"date", "2031-05-06"}, {"start", "10:00:00"}, {"status", 1},
                                {"trainer", {{"avatarUrl", ""}, {"thumbnailUrl", ""}, {"firstname", "Sam"}}}};
        if (c.read == Read::Fails) backend->on("GET", "workouts", FakeBackend::raw("<html></html>"));
        else backend->on("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", {session}}}));
        auto o = std::make_shared<Outcome>();
        Trainer::bookTrainer("t", "1-On-1", [o](const auto& r, const std::string&, const auto& e) { o->record(r, e); });
        settle(o);
        EXPECT_EQ(backend->requests("GET", "workouts").size(), c.read == Read::None ? 0u : 1u);
        EXPECT_EQ(o->result, std::optional<std::string>(c.result));
        EXPECT_EQ(Reply::isRefused(o->error), c.refused);
        EXPECT_EQ(Reply::isUnconfirmed(o->error), c.unconfirmed);
        // What was read back is what My Workouts shows.
        if (c.read == Read::Booked) {
            EXPECT_EQ(upcomingWorkouts().size(), 1u);
        }
    }
}

// Trainers read from a large body live on their own: each outlasts the read
// and the trainers beside it, may be let go on any thread, and hands out
// shared pointers to itself (its photo downloads keep it so).
TEST_F(TrainerTest, TrainersReadFromABodyLiveOnTheirOwn) {
    // 600 entries under 500 keys: the first 100 are replaced as the body is read.
    std::string body = "{";
    for (int i = 0; i < 600; ++i)
        body += std::string(i ? "," : "") + "\"" + std::to_string(i % 500) + "\":{\"host_id\":\"h" + std::to_string(i) +
                "\",\"firstname\":\"" + std::string(static_cast<std::size_t>(i % 40), 'n') + "\"}";
    body += "}";
    auto expectedId = [](std::size_t place) { return "h" + std::to_string(place < 100 ? place + 500 : place); };
    std::vector<std::shared_ptr<Trainer>> kept;
    {
        const Trainer::SearchRead read = Trainer::readSearchBody(body);
        ASSERT_FALSE(read.failure);
        ASSERT_EQ(read.entries.size(), 500u);
        for (const auto& e : read.entries) kept.push_back(e.trainer);
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i]->host_id, expectedId(i));
        EXPECT_EQ(kept[i]->firstname.size(), (i < 100 ? i + 500 : i) % 40);
        EXPECT_EQ(kept[i]->weak_from_this().lock(), kept[i]);
    }
    std::vector<std::shared_ptr<Trainer>> away;
    for (std::size_t i = 0; i < kept.size(); i += 2) away.push_back(std::move(kept[i]));
    std::thread([list = std::move(away)]() mutable { list.clear(); }).join();
    std::weak_ptr<Trainer> last = kept.back();
    for (std::size_t i = 1; i < kept.size(); i += 2) EXPECT_EQ(kept[i]->host_id, expectedId(i));
    for (std::size_t i = kept.size(); i-- > 0;) kept[i].reset();
    EXPECT_TRUE(last.expired());
}
