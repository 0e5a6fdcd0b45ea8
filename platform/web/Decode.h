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
// <meta http-equiv=Content-Type content="...; charset=...">), or "".
std::string sniffCharset(std::string_view bytes);

// The bytes read in `charset` (UTF-8 when empty, unknown or UTF-7) as valid UTF-8:
// undecodable bytes become U+FFFD, NUL characters are dropped.
std::string decodeText(std::string_view bytes, const std::string& charset);

}  // namespace web
