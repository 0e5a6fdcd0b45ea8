#include "foundation/Text.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <climits>

#include <memory>

#include "foundation/Date.h"

namespace foundation {

namespace {

icu::UnicodeString toICU(const std::string& utf8) { return icu::UnicodeString::fromUTF8(utf8); }

std::string toUTF8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// One grapheme iterator per thread: making one costs far more than using it.
icu::BreakIterator* graphemeIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return it.get();
}

}  // namespace

std::size_t utf16Length(const std::string& utf8) { return static_cast<std::size_t>(toICU(utf8).length()); }

std::u16string utf8ToUtf16(const std::string& utf8) {
    icu::UnicodeString s = toICU(utf8);
    return std::u16string(s.getBuffer(), s.getBuffer() + s.length());
}

std::string utf16ToUtf8(const std::u16string& utf16) {
    icu::UnicodeString s(utf16.data(), static_cast<int32_t>(utf16.size()));
    return toUTF8(s);  // lone surrogates come out as U+FFFD
}

std::optional<std::string> replaceUTF16Range(const std::string& text, std::size_t location,
                                             std::size_t length, const std::string& replacement) {
    icu::UnicodeString s = toICU(text);
    const std::size_t total = static_cast<std::size_t>(s.length());
    if (location > total || length > total - location) return std::nullopt;
    auto start = static_cast<int32_t>(location);
    auto end = static_cast<int32_t>(location + length);
    // Never leave half of a surrogate pair behind.
    auto insidePair = [&](int32_t i) {
        return i > 0 && i < s.length() && U16_IS_TRAIL(s.charAt(i)) && U16_IS_LEAD(s.charAt(i - 1));
    };
    if (start == end) {
        // An insertion point inside a pair moves past it; nothing is removed.
        if (insidePair(start)) end = ++start;
    } else {
        if (insidePair(start)) --start;
        if (insidePair(end)) ++end;
    }
    s.replace(start, end - start, toICU(replacement));
    return toUTF8(s);
}

std::size_t utf8OffsetOfUTF16(std::string_view text, std::size_t units) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    int32_t i = 0;
    while (i < length && units > 0) {
        int32_t next = i;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // Invalid bytes read as U+FFFD, one unit, as the UTF-16 view has them.
        const std::size_t width = c < 0 ? 1 : static_cast<std::size_t>(U16_LENGTH(c));
        if (units < width) break;  // inside a surrogate pair: before it
        units -= width;
        i = next;
    }
    return static_cast<std::size_t>(i);
}

bool isValidUTF8(std::string_view text) {
    if (text.size() > INT32_MAX) return false;
    UErrorCode status = U_ZERO_ERROR;
    int32_t units = 0;
    u_strFromUTF8(nullptr, 0, &units, text.data(), static_cast<int32_t>(text.size()), &status);
    return status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(status);
}

std::string withReplacementCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t at = 0; at < size;) {
        // Runs of plain ASCII are copied as they are.
        std::size_t plain = at;
        while (plain < size && bytes[plain] < 0x80) ++plain;
        out.append(text.data() + at, plain - at);
        at = plain;
        if (at >= size) break;
        const auto length = static_cast<int32_t>(std::min<std::size_t>(size - at, INT32_MAX));
        int32_t i = 0;
        UChar32 c;
        U8_NEXT(bytes + at, i, length, c);
        if (c < 0) out += "\xEF\xBF\xBD";
        else out.append(text.data() + at, static_cast<std::size_t>(i));
        at += static_cast<std::size_t>(i);
    }
    return out;
}

GraphemeBoundaries::GraphemeBoundaries(std::string_view utf8) : size_(utf8.size()) {
    UErrorCode status = U_ZERO_ERROR;
    text_ = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    usable_ = text_ && U_SUCCESS(status) && graphemeIterator();
}

GraphemeBoundaries::~GraphemeBoundaries() { utext_close(text_); }

// The iterator is shared by the thread: it is pointed at this text before
// each use.
bool GraphemeBoundaries::attach() {
    if (!usable_) return false;
    UErrorCode status = U_ZERO_ERROR;
    graphemeIterator()->setText(text_, status);
    return U_SUCCESS(status);
}

std::size_t GraphemeBoundaries::walk(int n) {
    icu::BreakIterator* it = graphemeIterator();
    const int32_t from = n >= 0 ? it->first() : it->last();
    if (n == 0) return static_cast<std::size_t>(from);
    const int32_t b = it->next(n);
    return b == icu::BreakIterator::DONE ? (n > 0 ? size_ : 0) : static_cast<std::size_t>(b);
}

std::size_t GraphemeBoundaries::fromStart(std::size_t n) {
    return attach() ? walk(static_cast<int>(std::min<std::size_t>(n, INT32_MAX))) : size_;
}

std::size_t GraphemeBoundaries::fromEnd(std::size_t n) {
    return attach() ? walk(-static_cast<int>(std::min<std::size_t>(n, INT32_MAX))) : 0;
}

std::size_t GraphemeBoundaries::atOrBefore(std::size_t offset) {
    if (offset >= size_) return size_;
    if (!attach()) return 0;
    // Walked from the start: ICU moves an offset inside a code point to that
    // code point's start before asking, which would cut it in two.
    icu::BreakIterator* it = graphemeIterator();
    std::size_t last = 0;
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE && static_cast<std::size_t>(b) <= offset; b = it->next())
        last = static_cast<std::size_t>(b);
    return last;
}

std::vector<std::size_t> GraphemeBoundaries::all() {
    if (!attach()) return size_ ? std::vector<std::size_t>{0, size_} : std::vector<std::size_t>{0};
    std::vector<std::size_t> out;
    icu::BreakIterator* it = graphemeIterator();
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next()) out.push_back(static_cast<std::size_t>(b));
    return out;
}

std::vector<std::string> graphemes(const std::string& text) {
    std::vector<std::string> out;
    const auto bounds = GraphemeBoundaries(text).all();
    for (std::size_t i = 1; i < bounds.size(); ++i) out.push_back(text.substr(bounds[i - 1], bounds[i] - bounds[i - 1]));
    return out;
}

std::string firstGrapheme(const std::string& text) { return graphemePrefix(text, 1); }

std::size_t graphemeCount(std::string_view text) {
    if (text.empty()) return 0;
    const auto bounds = GraphemeBoundaries(text).all();
    return bounds.size() < 2 ? 0 : bounds.size() - 1;
}

std::string graphemePrefix(std::string_view text, std::size_t count) {
    if (text.empty() || count == 0) return {};
    return std::string(text.substr(0, GraphemeBoundaries(text).fromStart(count)));
}

std::string_view prefixWithinBytes(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    return text.substr(0, GraphemeBoundaries(text).atOrBefore(bytes));
}

std::optional<std::string> replacementWithin(const std::string& text, std::size_t location, std::size_t length,
                                             const std::string& replacement, std::size_t most) {
    auto countWith = [&](std::string_view part) -> std::optional<std::size_t> {
        const auto edited = replaceUTF16Range(text, location, length, std::string(part));
        if (!edited) return std::nullopt;
        return graphemeCount(*edited);
    };
    const auto whole = countWith(replacement);
    if (!whole) return std::nullopt;
    if (*whole <= most) return replacement;
    // The most whole characters of the replacement that fit: the count
    // grows with each one put in, so halving finds it. Past the bound's
    // worth of them (give or take the two that may join the text around the
    // edit) none can fit, so a huge paste is not walked whole.
    const std::string_view candidates =
        std::string_view(replacement).substr(0, GraphemeBoundaries(replacement).fromStart(most + 3));
    const auto bounds = GraphemeBoundaries(candidates).all();
    std::size_t fits = 0, over = bounds.size() - 1;
    while (over - fits > 1) {
        const std::size_t mid = (fits + over) / 2;
        if (*countWith(std::string_view(replacement).substr(0, bounds[mid])) <= most) fits = mid;
        else over = mid;
    }
    return replacement.substr(0, bounds[fits]);
}

namespace {

// The device locale's collator at secondary strength (letter case aside,
// accents counted); one per thread and locale: making one costs far more
// than using it. Null when ICU cannot make one.
icu::Collator* localCollator() {
    thread_local std::string collatorLocale;
    thread_local std::unique_ptr<icu::Collator> collator;
    const std::string locale = Locale::current().identifier();
    if (!collator || collatorLocale != locale) {
        UErrorCode status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale(locale.c_str()), status));
        if (U_FAILURE(status)) collator.reset();
        if (collator) collator->setStrength(icu::Collator::SECONDARY);
        collatorLocale = locale;
    }
    return collator.get();
}

}  // namespace

std::string localizedSortKey(std::string_view text) {
    icu::Collator* collator = localCollator();
    if (!collator) return std::string(text);
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const int32_t needed = collator->getSortKey(s, nullptr, 0);
    std::string key(static_cast<std::size_t>(needed), '\0');
    collator->getSortKey(s, reinterpret_cast<uint8_t*>(key.data()), needed);
    if (!key.empty() && key.back() == '\0') key.pop_back();  // the terminator: keys then compare as strings
    return key;
}

ComparisonResult localizedCaseInsensitiveCompare(const std::string& a, const std::string& b) {
    icu::Collator* collator = localCollator();
    if (!collator) {
        const int c = toICU(a).caseCompare(toICU(b), U_FOLD_CASE_DEFAULT);
        return c < 0 ? ComparisonResult::OrderedAscending
                     : c > 0 ? ComparisonResult::OrderedDescending : ComparisonResult::OrderedSame;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = collator->compareUTF8(a, b, status);
    if (U_FAILURE(status)) return a < b ? ComparisonResult::OrderedAscending
                                        : b < a ? ComparisonResult::OrderedDescending : ComparisonResult::OrderedSame;
    return r == UCOL_LESS ? ComparisonResult::OrderedAscending
                          : r == UCOL_GREATER ? ComparisonResult::OrderedDescending : ComparisonResult::OrderedSame;
}

}  // namespace foundation
