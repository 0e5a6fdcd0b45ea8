#pragma once
// What a reply is to a web view, from its type, how it asks to be opened and
// its first bytes, and the HTML the engine lays out for it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "net/Transport.h"
#include "web/Page.h"

namespace web {

// A page, text, a picture, a drawing, or none of these (a download, a file
// of another kind).
enum class ReplyKind { Page, Text, Picture, Svg, None };
ReplyKind replyKind(std::string_view contentType, std::string_view disposition, std::string_view firstBytes);

// A reply header's value ("" when absent).
std::string header(const net::HTTPResponse& response, const std::string& name);
std::string header(const net::TransferResult& result, const std::string& name);

// What of a reply still arriving is laid out: up to the end of its last
// whole word or tag, so that no tag, word or letter shows half come
// (`charset`: the reply's own, as its type says).
std::string arrivedPart(const std::string& body, ReplyKind kind, std::string_view charset = {});

// Turns a reply into the HTML the engine lays out (the page process):
// HTML decoded and tidied, plain text as preformatted text, a picture as
// itself; anything else no HTML at all (nothing the view shows). Fills
// `resources` with a picture reply's image, `base` and `styleSheets`
// with absolute addresses.
struct Prepared {
    std::string html;
    std::string base;
    std::vector<std::string> styleSheets;
    bool cut = false;  // HTML past a bound, or past `beginning`, was left out
};
// With `beginning` (a count of elements), HTML is cut after that many
// elements and without a note: a long page's first screen or two shows
// while the whole page is laid out; beginnings of a page too slow to lay
// out whole show as much of it as could be laid out in time.
// `endedEarly`: the reply ended before it was whole; the page ends with a
// line that says so.
Prepared prepare(const net::TransferResult& result, const std::string& requestURL, Resources& resources, double width,
                 std::size_t beginning = 0, bool endedEarly = false);
inline constexpr std::size_t kFirstScreenElements = 100;

// The most style sheets a page may have.
inline constexpr std::size_t kMaxStyleSheets = 16;

}  // namespace web
