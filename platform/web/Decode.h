#pragma once
// What a reply's bytes are: its media type and the charset they are written in,
// and their text as UTF-8.
#include <string>
#include <string_view>

namespace web {

struct ContentType {
    std::string mime;     // lower case, "" when absent
    std::string charset;  // as given, "" when absent
};

ContentType parseContentType(std::string_view header);

// The charset a page names in its first 1024 bytes (<meta charset=...> or
// <meta http-equiv=Content-Type content="...; charset=...">), or "". A page
// whose bytes spell that out is in an ASCII-compatible charset: one that
// names UTF-16 is read as UTF-8 (as browsers do).
std::string sniffCharset(std::string_view bytes);

// The encoding a byte-order mark at the start of `bytes` names ("UTF-8",
// "UTF-16LE", "UTF-16BE"), or "".
std::string byteOrderMark(std::string_view bytes);

// The bytes read in the encoding their byte-order mark names, else in
// `charset` (UTF-8 when empty, unknown or UTF-7; "utf-16" is UTF-16LE, as
// browsers take the label), as valid UTF-8 without the mark: undecodable
// bytes become U+FFFD, NUL characters are dropped.
std::string decodeText(std::string_view bytes, const std::string& charset);

}  // namespace web
