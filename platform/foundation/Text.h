#pragma once
// Text helpers for the platform's UTF-16 view of strings: lengths and ranges
// in UTF-16 units (what text-field delegates receive) and user-perceived
// characters (grapheme clusters).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace foundation {

// Number of UTF-16 code units of a UTF-8 text (invalid bytes count as U+FFFD).
std::size_t utf16Length(const std::string& utf8);
std::u16string utf8ToUtf16(const std::string& utf8);
// Lone surrogates become U+FFFD.
std::string utf16ToUtf8(const std::u16string& utf16);

// Replaces the UTF-16 range [location, location + length) of `text`. A range
// boundary inside a surrogate pair is widened to the whole pair (an empty
// range there moves past the pair) so the result stays valid. None when the
// range reaches past the end.
std::optional<std::string> replaceUTF16Range(const std::string& text, std::size_t location,
                                             std::size_t length, const std::string& replacement);

// The first user-perceived character; empty for an empty text.
std::string firstGrapheme(const std::string& text);
std::size_t graphemeCount(const std::string& text);
std::vector<std::string> graphemes(const std::string& text);

enum class ComparisonResult { OrderedAscending = -1, OrderedSame = 0, OrderedDescending = 1 };

// Compares two texts as people of the device's locale sort them, ignoring
// letter case (ICU collator at secondary strength; accents still count).
ComparisonResult localizedCaseInsensitiveCompare(const std::string& a, const std::string& b);

}  // namespace foundation
