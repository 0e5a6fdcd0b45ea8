#pragma once
// A page's HTML made safe for the layout engine: parsed with the same HTML5
// parser the engine uses, then written out again well formed, with what the
// engine must never see dropped (scripts, frames, plug-ins, foreign
// content) and what could exhaust it bounded: nesting depth (the engine
// recurses once per level), number of elements and amount of text. A list's
// `type` ("a", "I", ...) is written as the list-style-type it names.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace web {

struct TidyLimits {
    std::size_t maxDepth = 64;
    // Tables inside tables: the engine lays each cell out several times
    // over, so the work grows by a factor with every level.
    std::size_t maxTableDepth = 3;
    // A terms page of a few megabytes (thousands of clauses) fits inside
    // these; the page process's memory grows with them (some 200 MB a
    // megabyte of text), within its bound.
    std::size_t maxElements = 100000;
    std::size_t maxTextBytes = 4u << 20;
    // Each word is an element of the engine's own, some kilobyte of the
    // page process's memory (several under the sanitizer, whose process
    // has a lower bound): a page of short words is bounded by its words.
#if defined(__SANITIZE_ADDRESS__)
    std::size_t maxWords = 250000;
#else
    std::size_t maxWords = 800000;
#endif
    // Style sheets inside the page, all together (see Css.h for the rest).
    std::size_t maxStyleBytes = 1u << 20;
    // A page cut at a bound ends with a line that says so.
    bool noteShortened = true;
    // The bytes are the page's beginning only (the rest was never fetched).
    bool inputCut = false;
    // The reply ended before it was whole: the page ends with a line that
    // says so (instead of the shortened one).
    bool incomplete = false;
};

// The line a shortened page ends with.
extern const char* const kShortenedNote;
// The line a page ends with whose reply ended early.
extern const char* const kIncompleteNote;

struct TidyPage {
    std::string html;                      // well-formed UTF-8 HTML
    std::string base;                      // the first <base href>, as written
    std::vector<std::string> styleSheets;  // <link rel=stylesheet> hrefs and inline @imports, as written, in order
    bool shortened = false;                // elements or text past a bound were left out
};

// `utf8` must be valid UTF-8 (see decodeText).
TidyPage tidy(std::string_view utf8, const TidyLimits& limits = {});

// How much of `text` (bytes, at a word's end) keeps the words counted in
// `words` within `maxWords`; `words` grows by those kept.
std::size_t wordsWithin(std::string_view text, std::size_t& words, std::size_t maxWords);

// Escapes text for an HTML text node or a quoted attribute value.
void appendEscaped(std::string& out, std::string_view text);

}  // namespace web
