/*
 * Checks the UTF-8 text helpers. They convert to and from UTF-16 with unit counts and replace a
 * range given in UTF-16 units. They split text into grapheme clusters and cut it by cluster count
 * or byte budget without splitting a cluster. They also map UTF-16 offsets to bytes, validate
 * UTF-8, bound a replacement by cluster count and compare text by locale. The constants are
 * multi-code-point sequences whose byte and unit counts drive the expected values.
 */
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
    // kFamily is 8 units: each of its three people is a surrogate pair and each of its two joiners
    // is one unit. The two-byte sequence counts as one unit.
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
    // Offsets count UTF-16 units: in a + kThumbs + b, a is 0, the pair is 1 and 2, and b is 3. A
    // location past 5, or a range ending past it, gives nothing, while an insertion at exactly 5
    // appends.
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

// Starts and cuts end between two characters as people see them.
TEST(TextTest, CutsNeverSplitACharacter) {
    const std::string text = kEAcute + kFamily + "x" + kFlag;  // bytes 3, 18, 1, 8
    struct Case {
        std::size_t count;
        std::string start;
    };
    for (const Case& c : {Case{0, ""}, Case{1, kEAcute}, Case{2, kEAcute + kFamily}, Case{3, kEAcute + kFamily + "x"},
                          Case{4, text}, Case{9, text}}) {
        EXPECT_EQ(graphemePrefix(text, c.count), c.start) << c.count;
    }
    struct BytesCase {
        std::size_t bytes;
        std::string start;
    };
    // Only whole clusters fit the budget. kEAcute needs 3 bytes and kFamily 18 more, so 20 stops
    // after kEAcute and 21 takes both. Any budget from 22 to 29 adds x, and kFlag needs 30.
    for (const BytesCase& c : {BytesCase{0, ""}, BytesCase{2, ""}, BytesCase{3, kEAcute}, BytesCase{20, kEAcute},
                               BytesCase{21, kEAcute + kFamily}, BytesCase{29, kEAcute + kFamily + "x"},
                               BytesCase{30, text}, BytesCase{99, text}}) {
        EXPECT_EQ(std::string(prefixWithinBytes(text, c.bytes)), c.start) << c.bytes;
    }
    // A cut inside a two-byte letter, and one just after a letter.
    const std::string cyrillic = "a\xD0\x94\xD0\x94";
    EXPECT_EQ(std::string(prefixWithinBytes(cyrillic, 2)), "a");
    EXPECT_EQ(std::string(prefixWithinBytes(cyrillic, 3)), "a\xD0\x94");
    EXPECT_EQ(std::string(prefixWithinBytes(cyrillic, 4)), "a\xD0\x94");
}

TEST(TextTest, UTF16OffsetsMapToBytes) {
    const std::string text = "a" + kThumbs + kEAcute;  // units 1, 2, 2; bytes 1, 4, 3
    struct Case {
        std::size_t units, byte;
    };
    // A count inside kThumbs rounds back to the pair's first byte, so 2 gives 1. A count of 4
    // falls between e and its combining mark at byte 6, and counts past the end clamp to 8.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 5}, Case{4, 6}, Case{5, 8}, Case{50, 8}}) {
        EXPECT_EQ(utf8OffsetOfUTF16(text, c.units), c.byte) << c.units;
    }
    EXPECT_EQ(utf8OffsetOfUTF16("\xFF" "b", 1), 1u);  // an invalid byte reads as one unit
}

TEST(TextTest, ValidUTF8) {
    EXPECT_TRUE(isValidUTF8(""));
    EXPECT_TRUE(isValidUTF8("a" + kFamily + kEAcute));
    EXPECT_FALSE(isValidUTF8("\xC3"));                 // cut short
    EXPECT_FALSE(isValidUTF8("\xC0\xAF"));             // overlong
    EXPECT_FALSE(isValidUTF8("\xED\xA0\x80"));         // a surrogate
    EXPECT_FALSE(isValidUTF8("a\x80"));
}

// An edit past a bound keeps the whole characters of its replacement that fit.
TEST(TextTest, ReplacementWithinABound) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t location, length;
        std::string replacement;
        std::size_t most;
        std::optional<std::string> fits;
    };
    // most counts clusters. ab plus kFamily is 3. Over a selection, the replaced ab leaves only c,
    // so two families fit. The accent merges into the e before it and adds nothing.
    const Case cases[] = {
        {"fits whole", "ab", 2, 0, kFamily, 3, kFamily},
        {"only some", "ab", 2, 0, kFamily + kFlag + "c", 4, kFamily + kFlag},
        {"none", "abc", 1, 0, kFlag, 3, ""},
        {"an accent joining the letter before it", "abe", 3, 0, "\xCC\x81", 3, "\xCC\x81"},
        {"over a selection", "abc", 0, 2, kFamily + kFamily + kFamily, 3, kFamily + kFamily},
        {"a range past the end", "ab", 1, 5, "x", 9, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replacementWithin(c.text, c.location, c.length, c.replacement, c.most), c.fits) << c.name;
    }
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
        // The locale decides the order: the same pair compares one way under sv_SE and the other
        // way under de_DE.
        EXPECT_EQ(localizedCaseInsensitiveCompare(c.a, c.b), c.expected) << c.locale << " " << c.a << " vs " << c.b;
    }
    // Restores the en_US locale that the other tests expect.
    Locale::setCurrent("en_US");
}
