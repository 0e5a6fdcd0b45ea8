// Feeds the places client's reply checks and readers a few thousand
// generated malformed replies, as bytes: none may crash, and each ends
// exactly one way: one console line, or its callback once.
#include <gtest/gtest.h>

#include <random>

#include "LocationFixture.h"
#include "support/JsonMutation.h"
#include "location/Place.h"

using namespace trevalyne;

namespace {

class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    std::string body() {
        switch (pick(10)) {
            case 0: return "";
            case 1: return bomb();
            case 2: return cut(text(mutated()));
            case 3: return flipped(text(mutated()));
            default: return text(mutated());
        }
    }

private:
    // Invalid UTF-8 in texts goes out as it is.
    static std::string text(const PlacesJSON& reply) { return reply.dump(-1, ' ', false, PlacesJSON::error_handler_t::ignore); }
    PlacesJSON value(int depth) {
        switch (pick(depth > 4 ? 7 : 9)) {
            case 0: return nullptr;
            case 1: return pick(2) == 0;
            case 2: return static_cast<int>(pick(21)) - 10;
            case 3: return pick(2) ? 1e308 : -0.5;
            case 4: return word();
            case 5: return "OK";
            case 6: return "";
            case 7: {
                PlacesJSON out = PlacesJSON::object();
                for (unsigned i = pick(5); i > 0; --i) out[key()] = value(depth + 1);
                return out;
            }
            default: {
                PlacesJSON list = PlacesJSON::array();
                for (unsigned i = pick(4); i > 0; --i) list.push_back(value(depth + 1));
                return list;
            }
        }
    }
    // A good reply with one node replaced or removed.
    PlacesJSON mutated() {
        static const PlacesJSON templates[] = {
            {{"status", "OK"},
             {"predictions", {{{"place_id", "p1"}, {"description", "12 Main St"}}, {{"place_id", "p2"}, {"description", "x"}}}}},
            {{"status", "OK"},
             {"result", {{"formatted_address", "12 Main St"}, {"geometry", {{"location", {{"lat", 34.0}, {"lng", -118.2}}}}}}}},
            {{"status", "ZERO_RESULTS"}, {"predictions", PlacesJSON::array()}},
        };
        PlacesJSON reply = templates[pick(3)];
        return fuzzsupport::mutateOneNode(
            std::move(reply), [this](unsigned n) { return pick(n); }, [this] { return value(3); });
    }
    // Deep nesting, a little under or far over what is read, alone or as a
    // member before or after others.
    std::string bomb() {
        const unsigned size = pick(3);
        const std::size_t levels = size == 0 ? 250 + pick(12) : size == 1 ? 300 + pick(3000) : 5000 + pick(20000);
        const bool objects = pick(2);
        std::string deep;
        for (std::size_t i = 0; i < levels; ++i) deep += objects ? "{\"result\":" : "[";
        deep += "0";
        deep.append(levels, objects ? '}' : ']');
        std::string out;
        switch (pick(4)) {
            case 0: out = deep; break;
            case 1: out = R"({"status":"OK","predictions":)" + deep + "}"; break;
            case 2: out = R"({"predictions":[)" + deep + R"(],"status":"OK"})"; break;
            default: out = R"({"result":)" + deep + R"(,"status":"OK","x":1,"y":2})"; break;
        }
        return pick(3) ? out : cut(out);
    }
    std::string cut(std::string s) {
        s.resize(pick(static_cast<unsigned>(s.size()) + 1));
        return s;
    }
    std::string flipped(std::string s) {
        static const char bytes[] = {'{', '}', '[', ']', '"', ',', ':', '\\', '\0', '\xff', '\xc3', 'x', '0'};
        for (unsigned i = 1 + pick(3); i > 0 && !s.empty(); --i) s[pick(static_cast<unsigned>(s.size()))] = bytes[pick(sizeof bytes)];
        return s;
    }
    std::string key() {
        static const char* keys[] = {"status", "predictions", "place_id", "description", "result", "formatted_address",
                                     "geometry", "location", "lat", "lng", "x"};
        return keys[pick(sizeof keys / sizeof keys[0])];
    }
    std::string word() {
        static const char* words[] = {"OK", "DENIED", "12 Main St", "\xF0\x9F\x91\x8D", "caf\xC3\xA9", "\xC3"};
        return words[pick(sizeof words / sizeof words[0])];
    }
    unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }

    std::mt19937 rng_;
};

class PlacesReplyFuzzTest : public locationtest::LocationTest {};

}  // namespace

TEST_F(PlacesReplyFuzzTest, EveryReplyFailsWithOneLineOrReachesItsReadersOnce) {
    foundation::Console::shared().setEcho(false);
    Generator gen(20261213);
    const net::HTTPResponse ok{200, "https://places.test/", {}};
    int failures = 0;
    for (int round = 0; round < 1500 && failures <= 5; ++round) {
        const std::string body = gen.body();
        foundation::Console::shared().clear();
        int calls = 0;
        const bool passed = PlacesRequestHelpers::handleResponse(body, ok, std::nullopt, [&](PlacesJSON&& reply) {
            ++calls;
            // Both readers, as the picker and the details request use them.
            if (auto predictions = reply.find("predictions"); predictions != reply.end() && predictions->is_array())
                for (const auto& prediction : *predictions) Place::fromPrediction(prediction, "k");
            PlaceDetails::fromJSON(std::move(reply));
        });
        foundation::RunLoop::main().runUntilIdle(1);
        const auto lines = console();
        const bool once = passed ? calls == 1 : calls == 0 && lines.size() == 1 && lines[0].rfind("Places", 0) == 0;
        if (!once) {
            ++failures;
            ADD_FAILURE() << "passed " << passed << ", " << calls << " calls, " << lines.size() << " lines on "
                          << body.substr(0, 200);
        }
    }
    EXPECT_EQ(failures, 0);
}
