/*
 * Checks that stringWithAddressDictionary puts the street on its own line, joins city, state and
 * ZIP with spaces on the next line, and adds the country as a last line only when the flag is
 * true. Missing or non-string parts are dropped. No text comes back when only an unwanted country
 * remains, or when the input is an empty object or an array.
 */
#include <gtest/gtest.h>

#include "contacts/AddressFormatting.h"

namespace {

TEST(AddressFormattingTest, LinesFromTheDictionary) {
    using J = nlohmann::ordered_json;
    struct Case {
        J address;
        bool country;
        std::optional<std::string> text;
    } cases[] = {
        {{{"Street", "12 Main St"}, {"City", "Los Angeles"}, {"State", "CA"}, {"ZIP", "90012"}, {"Country", "United States"}},
         false, "12 Main St\nLos Angeles CA 90012"},
        {{{"Street", "12 Main St"}, {"City", "Los Angeles"}, {"State", "CA"}, {"ZIP", "90012"}, {"Country", "United States"}},
         true, "12 Main St\nLos Angeles CA 90012\nUnited States"},
        {{{"City", "Los Angeles"}, {"State", "CA"}}, false, "Los Angeles CA"},
        {{{"Street", "12 Main St"}, {"ZIP", "90012"}}, false, "12 Main St\n90012"},
        {{{"Street", 12}, {"City", "Austin"}}, false, "Austin"},
        {{{"Country", "United States"}}, false, std::nullopt},
        {J::object(), true, std::nullopt},
        {J::array(), true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(contacts::stringWithAddressDictionary(c.address, c.country), c.text) << c.address.dump();
}

}  // namespace
