#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "net/JSONDecode.h"

namespace {

// The decoder gives what the plain ordered parse gives, key order included.
TEST(JSONDecodeTest, MatchesTheOrderedParse) {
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
        EXPECT_EQ(decoded->dump(), net::JSON::parse(text).dump()) << text;
    }
}

TEST(JSONDecodeTest, LargeObjectsKeepTheirOrderAndDuplicates) {
    std::string text = "{";
    for (int i = 2999; i >= 0; --i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"k1500\":\"again\",\"k0\":{\"inner\":[1]}}";
    auto decoded = net::decodeJSON(text);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->size(), 3000u);
    EXPECT_EQ(decoded->begin().key(), "k2999");
    EXPECT_EQ((*decoded)["k1500"], "again");
    EXPECT_EQ((*decoded)["k0"]["inner"][0], 1);
    EXPECT_EQ(decoded->dump(), net::JSON::parse(text).dump());
}

TEST(JSONDecodeTest, BytesThatAreNotJSONGiveNothing) {
    for (const char* text : {"", "{", "{\"a\":}", "[1,2", "nul", "{\"a\":1}}", "\xff\xfe"})
        EXPECT_FALSE(net::decodeJSON(text).has_value()) << text;
}

// Member by member: rebuilt from what the sink gets (a repeated key at its
// first place, taking the new value), an object equals the decoded one.
TEST(JSONDecodeTest, MembersComeOneByOneAsTheDecodedObjectHoldsThem) {
    std::string large = "{";
    for (int i = 2999; i >= 0; --i) large += "\"k" + std::to_string(i) + "\":{\"n\":" + std::to_string(i) + "},";
    large += "\"k1500\":\"again\",\"k0\":[1,{\"inner\":[2]}]}";
    struct Case {
        std::string text;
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
                ASSERT_LE(place, members.size());
                if (place == members.size()) members.emplace_back(key, net::JSON());
                EXPECT_EQ(members[place].first, key);
                members[place].second = std::move(value);
            });
        EXPECT_TRUE(decoded.json);
        EXPECT_TRUE(decoded.object);
        EXPECT_EQ(decoded.depth, c.depth);
        net::JSON rebuilt = net::JSON::object();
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
    EXPECT_TRUE(list.empty());
}

}  // namespace
