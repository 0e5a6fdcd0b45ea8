// Places replies a broken or hostile service can send: nested far deeper
// than any real reply, or with a great many keys in one object. The first
// are failed requests (one console line, no callback); the second are read
// as any other reply. Either way the outcome arrives while the test waits.
#include <gtest/gtest.h>

#include "LocationFixture.h"
#include "location/Place.h"
#include "support/Quiet.h"

using namespace trevalyne;
using locationtest::autocompletePath;
using locationtest::detailsPath;

namespace {

const char* const tooDeep = "Places Error: The data could not be read because it nests too deeply.";

// `levels` containers, one inside the other, around `core`: arrays or
// objects whose only key is "a".
std::string nested(std::size_t levels, bool objects, const std::string& core = "1") {
    std::string out;
    out.reserve(levels * 6 + core.size());
    for (std::size_t i = 0; i < levels; ++i) out += objects ? "{\"a\":" : "[";
    out += core;
    out.append(levels, objects ? '}' : ']');
    return out;
}

const std::string goodResult =
    R"("result":{"formatted_address":"1 Deep St","geometry":{"location":{"lat":1.5,"lng":2.5}}})";

// A details reply with `keys` extra members "k0", "k1", ... before its own.
std::string manyKeys(std::size_t keys) {
    std::string out = "{";
    out.reserve(keys * 12);
    for (std::size_t i = 0; i < keys; ++i) out += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    return out + R"("status":"OK",)" + goodResult + "}";
}

class PlacesLargeReplyTest : public locationtest::LocationTest {
protected:
    // Replies of this size take seconds to decode under the sanitizers on a
    // busy machine: a longer deadline than the fixture's.
    // Asks for a place's details against `body`; the details, or nothing
    // once a "Places" line is printed.
    std::optional<PlaceDetails> details(const std::string& body) {
        foundation::Console::shared().clear();
        places->queue(detailsPath, FakeBackend::raw(body, "application/json", 200));
        std::optional<PlaceDetails> got;
        Place("p", "P").getDetails([&](const PlaceDetails& d) { got = d; });
        EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return got.has_value() || printedStarting("Places"); }, quiet::kWait));
        drain();
        return got;
    }
    // The same for an autocomplete: the reply handed over.
    std::optional<PlacesJSON> autocomplete(const std::string& body) {
        foundation::Console::shared().clear();
        places->queue(autocompletePath, FakeBackend::raw(body, "application/json", 200));
        std::optional<PlacesJSON> got;
        PlacesRequestHelpers::doRequest(PlacesRequestHelpers::endpoint(PlacesRequestHelpers::autocompletePath),
                                        {{"input", "x"}, {"key", ""}, {"types", ""}},
                                        [&](PlacesJSON&& reply) { got = std::move(reply); });
        EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return got.has_value() || printedStarting("Places"); }, quiet::kWait));
        drain();
        return got;
    }
};

TEST_F(PlacesLargeReplyTest, RepliesNestedTooDeeplyAreFailedRequests) {
    struct Case {
        std::string what;
        std::string body;
    } cases[] = {
        {"100,000 arrays in the result", R"({"status":"OK",)" + goodResult + R"(,"x":)" + nested(100000, false) + "}"},
        {"100,000 objects as the result", R"({"status":"OK","result":)" + nested(100000, true) + "}"},
        {"100,000 arrays and nothing else", nested(100000, false)},
        {"257 levels in all", R"({"status":"OK",)" + goodResult + R"(,"x":)" + nested(256, false) + "}"},
        // The usual order: the deep member first, then more.
        {"100,000 arrays in the predictions, then the status",
         R"({"predictions":[)" + nested(100000, false) + R"(],"status":"OK"})"},
        {"100,000 objects as the result, then the status and more",
         R"({"result":)" + nested(100000, true) + R"(,"status":"OK","a":1,"b":2,"c":3})"},
        {"5,000 arrays between two members", R"({"status":"OK","x":)" + nested(5000, false) + "," + goodResult + "}"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(details(c.body).has_value()) << c.what;
        EXPECT_EQ(console(), std::vector<std::string>{tooDeep}) << c.what;
        EXPECT_FALSE(autocomplete(c.body).has_value()) << c.what;
        EXPECT_EQ(console(), std::vector<std::string>{tooDeep}) << c.what;
    }
    // 256 levels in all still reads, with members after the deep one.
    auto got = details(R"({"status":"OK","x":)" + nested(255, false) + "," + goodResult + R"(,"y":1,"z":2})");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->name, "1 Deep St");
    EXPECT_EQ(got->raw.size(), 5u);
}

TEST_F(PlacesLargeReplyTest, AReplyWithAGreatManyKeysIsReadWhole) {
    auto got = details(manyKeys(200000));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->name, "1 Deep St");
    EXPECT_DOUBLE_EQ(got->latitude, 1.5);
    EXPECT_DOUBLE_EQ(got->longitude, 2.5);
    ASSERT_EQ(got->raw.size(), 200002u);
    EXPECT_EQ(got->raw.begin().key(), "k0");
    EXPECT_EQ(got->raw["k199999"], 199999);
    EXPECT_TRUE(printed("ADDRESS: 1 Deep St"));

    auto reply = autocomplete(R"({"predictions":[{"place_id":"a","description":"A"}],)" + manyKeys(200000).substr(1));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->size(), 200003u);
    EXPECT_EQ(reply->at("predictions").size(), 1u);
}

TEST_F(PlacesLargeReplyTest, AKeyThatComesAgainKeepsItsPlaceAndTakesTheLastValue) {
    // What decides is the last "status"; the first place is kept.
    auto reply = autocomplete(R"({"status":"INVALID_REQUEST","predictions":[],"status":"OK"})");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->dump(), R"({"status":"OK","predictions":[]})");
    EXPECT_FALSE(autocomplete(R"({"status":"OK","status":"DENIED"})").has_value());
    EXPECT_EQ(console(), std::vector<std::string>{"Places API Error: DENIED"});
}

}  // namespace
