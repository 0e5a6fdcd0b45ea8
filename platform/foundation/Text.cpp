#include "foundation/Text.h"

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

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

// Grapheme cluster boundaries of `s`, first 0 and last s.length().
std::vector<int32_t> clusterBoundaries(const icu::UnicodeString& s) {
    std::vector<int32_t> out;
    // One iterator per thread: making one costs far more than using it.
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    if (!it) {
        for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) out.push_back(i);
        out.push_back(s.length());
        return out;
    }
    it->setText(s);
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next()) out.push_back(b);
    return out;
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

std::vector<std::string> graphemes(const std::string& text) {
    icu::UnicodeString s = toICU(text);
    std::vector<std::string> out;
    auto bounds = clusterBoundaries(s);
    for (std::size_t i = 1; i < bounds.size(); ++i) {
        out.push_back(toUTF8(s.tempSubStringBetween(bounds[i - 1], bounds[i])));
    }
    return out;
}

std::string firstGrapheme(const std::string& text) {
    if (text.empty()) return {};
    icu::UnicodeString s = toICU(text);
    auto bounds = clusterBoundaries(s);
    if (bounds.size() < 2) return {};
    return toUTF8(s.tempSubStringBetween(bounds[0], bounds[1]));
}

std::size_t graphemeCount(const std::string& text) {
    if (text.empty()) return 0;
    auto bounds = clusterBoundaries(toICU(text));
    return bounds.size() < 2 ? 0 : bounds.size() - 1;
}

ComparisonResult localizedCaseInsensitiveCompare(const std::string& a, const std::string& b) {
    // One collator per thread and locale: making one costs far more than using it.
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
