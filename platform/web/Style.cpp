/*
 * Returns the web view's built-in CSS as one raw string literal, with static storage, so the
 * pointer stays valid for the process's whole life and needs no freeing. The rules give elements
 * their display boxes, margins, fonts, list markers and table frames. Where rules have equal
 * specificity, the later one wins. So table[border="0"] cells, listed after table[border] cells,
 * lose their borders, and figure's side margins of 40px replace the 0 from the shared p, dl, pre,
 * figure rule. Nested list rules (ul ul, ul ul ul) outrank plain ul by specificity, giving disc,
 * then circle, then square.
 */
#include "web/Style.h"

namespace web {

// Each call returns the same text; nothing is built or cached at run time.
const char* defaultStyleSheet() {
    // The CSS delimiter lets the text hold quotes and backslashes as written, with no escaping;
    // the selectors on type and clear attributes match attribute values as the page is tidied.
    return R"CSS(
html { display: block; }
head, title, style, script, link, meta, base, template, datalist, param, area { display: none; }
[hidden] { display: none; }
body { display: block; margin: 8px; color: black; }
address, article, aside, blockquote, center, details, dialog, dir, div, dl, fieldset, figcaption, figure,
footer, form, header, hgroup, main, menu, nav, ol, p, pre, section, summary, ul, legend, noscript { display: block; }
h1, h2, h3, h4, h5, h6 { display: block; font-weight: bold; }
h1 { font-size: 2em; margin: 0.67em 0; }
h2 { font-size: 1.5em; margin: 0.83em 0; }
h3 { font-size: 1.17em; margin: 1em 0; }
h4 { margin: 1.33em 0; }
h5 { font-size: 0.83em; margin: 1.67em 0; }
h6 { font-size: 0.67em; margin: 2.33em 0; }
p, dl, pre, figure { margin: 1em 0; }
blockquote { margin: 1em 40px; }
figure { margin-left: 40px; margin-right: 40px; }
dd { display: block; margin-left: 40px; }
dt { display: block; }
ul, ol, menu, dir { margin: 1em 0; padding-left: 40px; }
ul, menu, dir { list-style-type: disc; }
ol { list-style-type: decimal; }
/* A list's type attribute, as the page is tidied (see Tidy.h). */
ol[type="lower-alpha"], li[type="lower-alpha"] { list-style-type: lower-alpha; }
ol[type="upper-alpha"], li[type="upper-alpha"] { list-style-type: upper-alpha; }
ol[type="lower-roman"], li[type="lower-roman"] { list-style-type: lower-roman; }
ol[type="upper-roman"], li[type="upper-roman"] { list-style-type: upper-roman; }
ol[type="decimal"], li[type="decimal"] { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; }
ul ul ul, ul ol ul, ol ul ul, ol ol ul { list-style-type: square; }
ul ul, ul ol, ol ol, ol ul { margin-top: 0; margin-bottom: 0; }
li { display: list-item; }
pre, xmp, listing, plaintext { white-space: pre; }
pre, xmp, listing, plaintext, code, kbd, samp, tt { font-family: monospace; }
hr { display: block; margin: 0.5em auto; border: 1px inset #888; height: 0; }
b, strong, th { font-weight: bold; }
i, em, cite, var, dfn, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
small { font-size: 0.833em; }
mark { background-color: yellow; color: black; }
big { font-size: 1.2em; }
/* Raised and lowered by layout (the engine leaves them on the baseline). */
sub { vertical-align: sub; font-size: 0.833em; }
sup { vertical-align: super; font-size: 0.833em; }
center { text-align: center; }
a:link { color: #0645ad; text-decoration: underline; }
img { display: inline-block; }
/* The engine ends a line at a line break only when it is an inline block. */
br { display: inline-block; }
br[clear="all"], br[clear="both"] { clear: both; }
br[clear="left"] { clear: left; }
br[clear="right"] { clear: right; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
caption { display: table-caption; text-align: center; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
colgroup { display: table-column-group; }
col { display: table-column; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
/* A table's border attribute draws its frame and every cell's. */
table[border] { border-style: outset; border-color: #808080; }
table[border] > * > tr > td, table[border] > * > tr > th, table[border] > tr > td, table[border] > tr > th {
  border: 1px inset #808080; }
table[border="0"] > * > tr > td, table[border="0"] > * > tr > th, table[border="0"] > tr > td,
table[border="0"] > tr > th { border-style: none; }
th { text-align: center; }
button { display: inline-block; padding: 2px 6px; border: 1px solid #767676; background-color: #efefef; }
)CSS";
}

}  // namespace web
