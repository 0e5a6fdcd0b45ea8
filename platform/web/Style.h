#pragma once
// The web view's default style sheet: how HTML elements look before a
// page's own styles (block and table boxes, margins, headings, lists, links).

namespace web {

const char* defaultStyleSheet();

}  // namespace web
