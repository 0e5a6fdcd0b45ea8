#pragma once
// Text helpers for the platform's UTF-16 view of strings: lengths and ranges
// in UTF-16 units (what text-field delegates receive) and user-perceived
// characters (grapheme clusters).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct UText;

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

// The byte offset in UTF-8 `text` of the UTF-16 offset `units` (the end when
// past it; an offset inside a surrogate pair gives the pair's start).
std::size_t utf8OffsetOfUTF16(std::string_view text, std::size_t units);
// True for well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUTF8(std::string_view text);
// `text` with each ill-formed sequence of bytes replaced by U+FFFD.
std::string withReplacementCharacters(std::string_view text);

// Characters as people count them: grapheme clusters, by ICU's rules. Every
// count, cut and walk over characters goes through this one walker.
// Boundaries are byte offsets into the UTF-8 text, found by walking only as
// far as asked; the text must outlive the walker.
class GraphemeBoundaries {
public:
    explicit GraphemeBoundaries(std::string_view utf8);
    ~GraphemeBoundaries();
    GraphemeBoundaries(const GraphemeBoundaries&) = delete;
    GraphemeBoundaries& operator=(const GraphemeBoundaries&) = delete;

    // The boundary `n` characters from the start (the end when there are fewer).
    std::size_t fromStart(std::size_t n);
    // The boundary `n` characters before the end (the start when there are fewer).
    std::size_t fromEnd(std::size_t n);
    // The last boundary at or before byte `offset`.
    std::size_t atOrBefore(std::size_t offset);
    // Every boundary, the start and the end included.
    std::vector<std::size_t> all();

private:
    bool attach();
    std::size_t walk(int n);
    std::size_t size_;
    UText* text_ = nullptr;
    bool usable_ = false;
};

// The first user-perceived character; empty for an empty text.
std::string firstGrapheme(const std::string& text);
std::size_t graphemeCount(std::string_view text);
std::vector<std::string> graphemes(const std::string& text);
// The longest start of `text` of at most `count` characters.
std::string graphemePrefix(std::string_view text, std::size_t count);
// The longest start of `text` of at most `bytes` bytes that does not cut a
// character in two.
std::string_view prefixWithinBytes(std::string_view text, std::size_t bytes);

// What of `replacement` an edit of the UTF-16 range [location, location +
// length) of `text` may put in so that the text holds at most `most`
// characters: its longest start of whole characters that fits (all of it
// when it fits). None when the range reaches past the end.
std::optional<std::string> replacementWithin(const std::string& text, std::size_t location, std::size_t length,
                                             const std::string& replacement, std::size_t most);

enum class ComparisonResult { OrderedAscending = -1, OrderedSame = 0, OrderedDescending = 1 };

// Compares two texts as people of the device's locale sort them, ignoring
// letter case (ICU collator at secondary strength; accents still count).
ComparisonResult localizedCaseInsensitiveCompare(const std::string& a, const std::string& b);
// The same order as bytes: keys of two texts compare (as strings) as the
// texts do above. For sorting many texts, each key made once.
std::string localizedSortKey(std::string_view text);

}  // namespace foundation
