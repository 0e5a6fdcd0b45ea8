/*
 * Checks net::decodeJSON and net::decodeJSONMembers against net::JSON::parse. The whole-text
 * decoder must give the same dump, with member order and repeated keys kept, or an empty optional
 * for bad input. The member decoder passes each top-level member to a sink as a place, a key and a
 * movable value. It reports whether the text was JSON and an object, how deep it reached, and
 * whether it passed the depth bound. net::appendMember rebuilds an object from those members, so
 * the sink's output can be compared with the whole decode.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "net/JSONDecode.h"

namespace {

// The decoder gives what the plain ordered parse gives, key order included.
TEST(JSONDecodeTest, MatchesTheOrderedParse) {
    // The cases cover key order that differs from sorted order, top-level arrays and scalars, a
    // repeated key, escapes and a surrogate pair, integers at the unsigned and signed 64-bit ends,
    // an exponent, and long keys and text.
    const char* cases[] = {
        R"({"b":1,"a":2,"c":{"z":true,"y":null,"x":[1,2.5,"three",{"k":-4}]}})",
        R"([{"id":"1"},{"id":"2"},[],{}])",
        R"("just a text")",
        R"(42)",
        R"({"dup":1,"other":2,"dup":3})",  // first place, last value
        R"({"\u00e9t\u00e9":"\ud83d\ude00","big":18446744073709551615,"neg":-9223372036854775808,"f":1e300})",
        // Long keys and texts, deep nesting, a repeated key whose first value was a container.
        R"({"a key longer than sixteen chars":"a text longer than the short-text room","n":[[[[{"deep":[1,{"x":"y"}]}]]]],)"
        R"("a key longer than sixteen chars":{"again":[true,false]},"n":[]})",
    };
    for (const char* text : cases) {
        auto decoded = net::decodeJSON(text);
        ASSERT_TRUE(decoded.has_value()) << text;
        // Comparing the printed text checks the values, their formatting and the member order in
        // one step.
        EXPECT_EQ(decoded->dump(), net::JSON::parse(text).dump()) << text;
    }
}

TEST(JSONDecodeTest, LargeObjectsKeepTheirOrderAndDuplicates) {
    std::string text = "{";
    // Keys go in from k2999 down to k0, so insertion order is the reverse of sorted order: k2999
    // is at place 0, k1500 at 1499 and k0 at 2999.
    for (int i = 2999; i >= 0; --i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"k1500\":\"again\",\"k0\":{\"inner\":[1]}}";
    auto decoded = net::decodeJSON(text);
    ASSERT_TRUE(decoded.has_value());
    // 3002 members are written but 3000 are kept, because the two repeats take over their keys'
    // first places rather than appending.
    ASSERT_EQ(decoded->size(), 3000u);
    EXPECT_EQ(decoded->begin().key(), "k2999");
    // The repeats carry their last values, including an object that replaces the number 0.
    EXPECT_EQ((*decoded)["k1500"], "again");
    EXPECT_EQ((*decoded)["k0"]["inner"][0], 1);
    EXPECT_EQ(decoded->dump(), net::JSON::parse(text).dump());
}

TEST(JSONDecodeTest, BytesThatAreNotJSONGiveNothing) {
    // Empty text, unclosed containers, a missing value, a cut-off literal, bytes after a complete
    // object and two stray high bytes all give an empty optional.
    for (const char* text : {"", "{", "{\"a\":}", "[1,2", "nul", "{\"a\":1}}", "\xff\xfe"})
        EXPECT_FALSE(net::decodeJSON(text).has_value()) << text;
}

// Member by member: rebuilt from what the sink gets (a repeated key at its
// first place, taking the new value), an object equals the decoded one.
TEST(JSONDecodeTest, MembersComeOneByOneAsTheDecodedObjectHoldsThem) {
    std::string large = "{";
    // Every value here is an object. The repeats turn k1500 into a string and k0 into an array
    // whose deepest point is level 4: object, array, object, array.
    for (int i = 2999; i >= 0; --i) large += "\"k" + std::to_string(i) + "\":{\"n\":" + std::to_string(i) + "},";
    large += "\"k1500\":\"again\",\"k0\":[1,{\"inner\":[2]}]}";
    struct Case {
        std::string text;
        // The top-level object counts as level 1 and each container inside it adds one. In the
        // first case, object, "a", "x" and the inner {"k":-4} reach 4.
        std::size_t depth;
    };
    const std::vector<Case> cases = {
        {R"({"b":1,"a":{"z":true,"y":null,"x":[1,2.5,"three",{"k":-4}]},"c":"text"})", 4},
        {R"({"dup":{"first":1},"other":2,"dup":[3]})", 2},
        {R"({"a key longer than sixteen chars":"a text longer than the short-text room"})", 1},
        {"{}", 1},
        {large, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120));
        std::vector<std::pair<std::string, net::JSON>> members;
        const net::MembersDecoded decoded =
            net::decodeJSONMembers(c.text, [&](std::size_t place, const std::string& key, net::JSON& value) {
                // A place is either one already seen (a repeated key) or the next new index;
                // anything further would leave a gap in members.
                ASSERT_LE(place, members.size());
                // A new place gets a slot. A repeated place must come with the same key, and its
                // value replaces the earlier one, just as the decoded object keeps the first place
                // and the last value.
                if (place == members.size()) members.emplace_back(key, net::JSON());
                EXPECT_EQ(members[place].first, key);
                // The value arrives by non-const reference, so the sink can move it out instead of
                // copying.
                members[place].second = std::move(value);
            });
        EXPECT_TRUE(decoded.json);
        EXPECT_TRUE(decoded.object);
        EXPECT_EQ(decoded.depth, c.depth);
        net::JSON rebuilt = net::JSON::object();
        // appendMember adds at the end, so appending in place order gives the same member order as
        // the decoded object.
        for (auto& [key, value] : members) net::appendMember(rebuilt, key, std::move(value));
        EXPECT_EQ(rebuilt.dump(), net::decodeJSON(c.text)->dump());
    }
}

TEST(JSONDecodeTest, MembersOfWhatIsNotAnObject) {
    struct Case {
        const char* text;
        bool json;
        std::size_t depth;
    };
    // For JSON that is not an object, depth still counts containers: an array of objects holding
    // an array reaches 3, and a scalar reaches 0.
    const Case cases[] = {
        {R"([{"a":1},{"b":[2]}])", true, 3}, {R"("text")", true, 0}, {"7", true, 0},
        {"", false, 0},  {R"({"a":1,"b":)", false, 0}, {R"({"a":1} {"b":2})", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int calls = 0;
        const net::MembersDecoded decoded =
            net::decodeJSONMembers(c.text, [&](std::size_t, const std::string&, net::JSON&) { ++calls; });
        EXPECT_EQ(decoded.json, c.json);
        EXPECT_FALSE(decoded.object);
        // Calls and depth are checked only for valid text; for invalid text the test makes no
        // claim about members that arrived before the fault.
        if (c.json) {
            EXPECT_EQ(decoded.depth, c.depth);
            EXPECT_EQ(calls, 0);
        }
    }
}

TEST(JSONDecodeTest, AppendedMembersFollowInOrder) {
    net::JSON object = net::JSON::object();
    net::appendMember(object, "b", 1);
    net::appendMember(object, "a", "two");
    EXPECT_EQ(object.dump(), R"({"b":1,"a":"two"})");
    EXPECT_EQ(object["a"], "two");
    net::JSON list = net::JSON::array();
    net::appendMember(list, "ignored", 1);  // only objects take members
    // The array gets no member and is not turned into an object.
    EXPECT_TRUE(list.empty());
}

// Containers past the bound stop decoding at once: nothing that deep is
// built, so nothing that deep is ever copied or printed.
TEST(JSONDecodeTest, NestingPastTheBoundStopsDecoding) {
    auto nested = [](std::size_t levels, char open, char close) {
        // nested(3, '[', ']') gives [[[0]]], which is three levels deep.
        return std::string(levels, open) + "0" + std::string(levels, close);
    };
    // Exactly kMaxJSONDepth levels decode and one more fails. A depth far past the bound fails as
    // well.
    EXPECT_TRUE(net::decodeJSON(nested(net::kMaxJSONDepth, '[', ']')).has_value());
    EXPECT_FALSE(net::decodeJSON(nested(net::kMaxJSONDepth + 1, '[', ']')).has_value());
    EXPECT_FALSE(net::decodeJSON(nested(200000, '[', ']')).has_value());
    // The optional second argument lowers the bound, so 10 levels pass and 11 do not.
    EXPECT_TRUE(net::decodeJSON(nested(10, '[', ']'), 10).has_value());
    EXPECT_FALSE(net::decodeJSON(nested(11, '[', ']'), 10).has_value());

    // With a bound of 10, depth reports how far decoding got. The first case is an object holding
    // 9 array levels, 10 in all, and passes. Each too-deep case stops at 11, the first level past
    // the bound, whatever text follows.
    struct Case {
        std::string body;
        bool tooDeep;
        std::size_t depth;
        std::vector<std::string> keys;  // handed to the sink
    } cases[] = {
        {R"({"a":)" + nested(9, '[', ']') + R"(,"b":1})", false, 10, {"a", "b"}},
        // A deep member followed by more: the members before it come, then
        // decoding stops.
        {R"({"a":1,"deep":)" + nested(100000, '[', ']') + R"(,"b":1})", true, 11, {"a"}},
        {R"({"deep":[)" + nested(100000, '[', ']') + R"(],"status":"OK"})", true, 11, {}},
        {"[" + nested(100000, '[', ']') + "]", true, 11, {}},
        // Cut short: too deep before it could tell.
        {nested(50, '[', ']').substr(0, 40), true, 11, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> keys;
        const auto decoded = net::decodeJSONMembers(
            c.body, [&](std::size_t, const std::string& key, net::JSON&) { keys.push_back(key); }, 10);
        // json stays true for the too-deep cases, including the text cut at 40 brackets, because
        // the bound is met before the end of the text is reached.
        EXPECT_TRUE(decoded.json) << c.body.substr(0, 40);
        EXPECT_EQ(decoded.tooDeep, c.tooDeep) << c.body.substr(0, 40);
        EXPECT_EQ(decoded.depth, c.depth) << c.body.substr(0, 40);
        // Only members finished before the deep one reach the sink: "a" in the second case, and
        // none where the deep member comes first.
        EXPECT_EQ(keys, c.keys) << c.body.substr(0, 40);
    }
}

}  // namespace
