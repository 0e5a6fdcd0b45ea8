#pragma once
// What the layout engine lays out otherwise than a browser, set right on its
// laid-out tree: raised and lowered text, sticky boxes in their place,
// numbered lists that count down or start anywhere, and lines cut with "…".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace litehtml {
class element;
class document;
}  // namespace litehtml

namespace web {

// The declaration a page's `position: sticky` is written as (see Css.h):
// the engine does not know sticky; it takes it as relative, and this marks
// the box so that its offsets are undone (a sticky box shows in its place).
inline constexpr const char* kStickyMark = "-web-sticky";

// Every element under `root` (itself included), in document order, without
// recursion: trees are bounded in depth, not in children.
std::vector<litehtml::element*> elementsUnder(litehtml::element* root);

// Before the document is rendered.
void amendStyles(const std::shared_ptr<litehtml::document>& document);

// After the document is rendered, before it is drawn or read. `width`
// measures text in the page's font handle as the engine does.
void amendLayout(const std::shared_ptr<litehtml::document>& document,
                 const std::function<int(const std::string&, std::uintptr_t)>& width);

}  // namespace web
