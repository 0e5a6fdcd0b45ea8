#include <gtest/gtest.h>

#include "foundation/Text.h"
#include "foundation/Date.h"

using namespace foundation;

namespace {
const std::string kThumbs = "\xF0\x9F\x91\x8D";                                   // U+1F44D
const std::string kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // man ZWJ woman ZWJ girl
const std::string kEAcute = "e\xCC\x81";                                           // e + combining acute
const std::string kFlag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";                     // regional indicators F R
}  // namespace

TEST(TextTest, UTF16LengthCountsSurrogatePairsAsTwo) {
    struct Case { std::string text; std::size_t units; };
    for (const Case& c : {Case{"", 0}, Case{"abc", 3}, Case{"\xC3\xA9", 1}, Case{kThumbs, 2},
                          Case{kEAcute, 2}, Case{kFamily, 8}, Case{"a" + kThumbs + "b", 4}}) {
        EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
        EXPECT_EQ(utf8ToUtf16(c.text).size(), c.units);
        EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(c.text)), c.text);
    }
}

TEST(TextTest, LoneSurrogateBecomesReplacementCharacter) {
    std::u16string lone = u"a\xD83D" u"b";
    EXPECT_EQ(utf16ToUtf8(lone), "a\xEF\xBF\xBD" "b");
}

TEST(TextTest, ReplaceUTF16Range) {
    struct Case { std::string text; std::size_t loc, len; std::string repl; std::optional<std::string> out; };
    const Case cases[] = {
        {"hello", 0, 0, "X", "Xhello"},
        {"hello", 5, 0, "!", "hello!"},
        {"hello", 1, 3, "", "ho"},
        {"a" + kThumbs + "b", 1, 2, "", "ab"},       // whole pair
        {"a" + kThumbs + "b", 3, 1, "c", "a" + kThumbs + "c"},
        {"a" + kThumbs + "b", 2, 0, "x", "a" + kThumbs + "xb"},  // insertion inside a pair goes after it
        {"a" + kThumbs + "b", 1, 1, "", "ab"},       // half a pair removes all of it
        {"hello", 6, 0, "x", std::nullopt},
        {"hello", 3, 3, "x", std::nullopt},
        {"", 0, 0, "abc", "abc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replaceUTF16Range(c.text, c.loc, c.len, c.repl), c.out) << c.text << " " << c.loc << "," << c.len;
    }
}

TEST(TextTest, GraphemesKeepEmojiAndCombiningMarksWhole) {
    std::string text = kEAcute + kFamily + "x" + kFlag + kThumbs;
    auto g = graphemes(text);
    EXPECT_EQ(g, (std::vector<std::string>{kEAcute, kFamily, "x", kFlag, kThumbs}));
    EXPECT_EQ(graphemeCount(text), 5u);
    EXPECT_EQ(firstGrapheme(text), kEAcute);
    EXPECT_EQ(firstGrapheme(kFamily + "a"), kFamily);
    EXPECT_EQ(firstGrapheme(""), "");
    EXPECT_EQ(graphemeCount(""), 0u);
    EXPECT_TRUE(graphemes("").empty());
}

TEST(TextTest, LocalizedCaseInsensitiveCompare) {
    struct Case {
        const char* locale;
        std::string a, b;
        ComparisonResult expected;
    };
    const Case cases[] = {
        {"en_US", "2016-03-05", "2016-03-07", ComparisonResult::OrderedAscending},
        {"en_US", "2016-03-07", "2016-03-05", ComparisonResult::OrderedDescending},
        {"en_US", "2016-03-05", "2016-03-05", ComparisonResult::OrderedSame},
        {"en_US", "2015-12-31", "2016-01-01", ComparisonResult::OrderedAscending},
        {"en_US", "yoga", "YOGA", ComparisonResult::OrderedSame},
        {"en_US", "apple", "Banana", ComparisonResult::OrderedAscending},
        {"en_US", "resume", "r\xC3\xA9sum\xC3\xA9", ComparisonResult::OrderedAscending},  // accents still count
        {"sv_SE", "\xC3\xB6l", "zebra", ComparisonResult::OrderedDescending},            // Swedish sorts o-umlaut after z
        {"de_DE", "\xC3\xB6l", "zebra", ComparisonResult::OrderedAscending},
    };
    for (const auto& c : cases) {
        Locale::setCurrent(c.locale);
        EXPECT_EQ(localizedCaseInsensitiveCompare(c.a, c.b), c.expected) << c.locale << " " << c.a << " vs " << c.b;
    }
    Locale::setCurrent("en_US");
}
