#pragma once
// Lines of a page's text as a browser makes them, where the layout engine
// alone does otherwise. The engine breaks a line only between its text
// elements (words and spaces) and lays every line out left to right: here
// words are split into pieces where the Unicode line-breaking rules (ICU)
// allow a break, or anywhere where `word-break` and `overflow-wrap` say so,
// justified lines are spread, and each line is put in the order the
// Unicode bidirectional algorithm (ICU) gives it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace litehtml {
class element;
class document;
}  // namespace litehtml

namespace web {

// Measures text in a font handle of the page, as the engine does.
using TextWidth = std::function<int(const std::string&, std::uintptr_t)>;

// Pieces of words that continue the piece before them (no space between):
// read back as one word with it where they share a line.
using JoinedPieces = std::unordered_set<const litehtml::element*>;

// Before the document is rendered: words split where a line may break.
void splitAtBreaks(const std::shared_ptr<litehtml::document>& document, JoinedPieces& joined);

// Before the document is rendered: words whose letters the bidirectional
// algorithm puts at different levels ("14." ending a right-to-left run: the
// number in the run, the stop after it) split where the level changes.
void splitAtDirectionChanges(const std::shared_ptr<litehtml::document>& document, JoinedPieces& joined);

// After a render: words wider than their line, where `overflow-wrap` or
// `word-break` let them break anywhere, split into pieces that fit. True
// when any was (the document must be rendered again).
bool splitOverflowing(const std::shared_ptr<litehtml::document>& document, const TextWidth& width,
                      JoinedPieces& joined);

// After the last render: justified lines spread to their box's width, and
// every line's words ordered by the bidirectional algorithm.
void arrangeLines(const std::shared_ptr<litehtml::document>& document);

// Items of right-to-left lists whose markers go on their right (the
// engine draws them on the left; they are taken from it and drawn by
// drawRightMarkers). Their lists' start padding moves to the right too.
// Before the document is rendered.
std::vector<litehtml::element*> moveMarkersRight(const std::shared_ptr<litehtml::document>& document);

// Draws those markers right of their items' boxes, in page coordinates
// (what lies outside `top`...`bottom` is left out).
void drawRightMarkers(const std::vector<litehtml::element*>& items, std::uintptr_t hdc, double top, double bottom);

// Elements' `letter-spacing`, carried to the fonts the engine asks for (see
// letterSpacingOf). Before the document is rendered.
void carryLetterSpacing(const std::shared_ptr<litehtml::document>& document);

// The letter spacing, in pixels, that a font family list carries, and the
// list without it.
double letterSpacingOf(const std::string& family, std::string* rest = nullptr);

// The marks put before a word drawn in the other direction than its own
// first letter says (see arrangeLines).
bool startsWithDirectionMark(const std::string& text);

}  // namespace web
