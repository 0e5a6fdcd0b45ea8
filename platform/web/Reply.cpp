/*
 * Sorts a reply into what a web view does with it, reads its header values, and cuts a reply still
 * arriving back to what can be laid out whole. replyKind decides from Content-Disposition first,
 * then from the declared type, and sniffs the first bytes only when no type was given. arrivedPart
 * treats UTF-16 bodies (by byte order mark or charset name) by code units, and all others by words
 * and tags. The header overloads return an empty string both when the header is absent and when
 * there is no response at all.
 */
#include "web/Reply.h"

#include <algorithm>
#include <cctype>

#include "web/Decode.h"

namespace web {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

// The name is looked up exactly as given, so the caller passes it in the form the map holds its
// keys.
std::string header(const net::HTTPResponse& response, const std::string& name) {
    auto it = response.headers.find(name);
    return it == response.headers.end() ? std::string() : it->second;
}

std::string header(const net::TransferResult& result, const std::string& name) {
    return result.response ? header(*result.response, name) : std::string();
}

std::string arrivedPart(const std::string& body, ReplyKind kind, std::string_view charset) {
    std::string l(charset);
    std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return std::tolower(c); });
    // A byte order mark makes the body UTF-16 whatever the charset says.
    const bool bom = startsWith(body, "\xFF\xFE") || startsWith(body, "\xFE\xFF");
    if (bom || l.rfind("utf-16", 0) == 0 || l.rfind("utf16", 0) == 0) {
        // Whole code units, and no surrogate left without its pair.
        std::size_t end = body.size() & ~std::size_t(1);
        // Big-endian only with an FE FF mark, or with no mark and a charset naming big-endian;
        // otherwise little-endian.
        const bool big = startsWith(body, "\xFE\xFF") || (!bom && (l == "utf-16be" || l == "utf16be"));
        if (end >= 2) {
            // The high byte of the last unit sits first in big-endian, second in little-endian;
            // 0xD8 to 0xDB is a leading surrogate, whose pair has not come, so that unit goes.
            const auto high = static_cast<unsigned char>(body[end - (big ? 2 : 1)]);
            if (high >= 0xD8 && high <= 0xDB) end -= 2;
        }
        return body.substr(0, end);
    }
    // Up to the last space or tag's end, and before a tag still coming: a
    // paragraph shows as far as its words came.
    std::size_t end = body.find_last_of(" \t\r\n");
    end = end == std::string::npos ? 0 : end + 1;
    if (kind != ReplyKind::Text) {
        // A '<' after the last '>' starts a tag still coming, so the cut goes before it; else the
        // cut reaches past the last '>'. For "<p>Hello wor" the space at 8 gives 9, the '>' gives
        // 3, and "<p>Hello " is kept.
        const auto open = body.rfind('<'), close = body.rfind('>');
        if (open != std::string::npos && (close == std::string::npos || open > close)) end = open;
        else if (close != std::string::npos) end = std::max(end, close + 1);
    }
    return body.substr(0, end);
}

ReplyKind replyKind(std::string_view contentType, std::string_view disposition, std::string_view firstBytes) {
    // A download is saved by a browser, not shown.
    std::string how(disposition.substr(0, disposition.find(';')));
    std::transform(how.begin(), how.end(), how.begin(), [](unsigned char c) { return std::tolower(c); });
    // Any disposition whose first part holds "attachment", in any case, is a download.
    if (how.find("attachment") != std::string::npos) return ReplyKind::None;
    const std::string mime = parseContentType(contentType).mime;
    if (mime == "text/html" || mime == "application/xhtml+xml") return ReplyKind::Page;
    if (mime == "image/svg+xml") return ReplyKind::Svg;
    if (startsWith(mime, "image/")) return ReplyKind::Picture;
    // Text a browser shows as it is.
    for (const char* text : {"text/plain", "text/css", "text/javascript", "application/javascript", "application/json",
                             "text/xml", "application/xml"})
        if (mime == text) return ReplyKind::Text;
    // Any other declared type is not shown; sniffing happens only when there is no type.
    if (!mime.empty()) return ReplyKind::None;
    // No type: read from its first bytes, as browsers sniff it.
    if (startsWith(firstBytes, "\xEF\xBB\xBF") || startsWith(firstBytes, "\xFF\xFE") || startsWith(firstBytes, "\xFE\xFF"))
        return ReplyKind::Page;
    if (startsWith(firstBytes, "\x89PNG\r\n\x1a\n") || startsWith(firstBytes, "\xFF\xD8\xFF") ||
        startsWith(firstBytes, "GIF87a") || startsWith(firstBytes, "GIF89a") ||
        (startsWith(firstBytes, "RIFF") && firstBytes.size() >= 12 && firstBytes.substr(8, 4) == "WEBP"))
        return ReplyKind::Picture;
    // Any control byte in the first 512 marks binary data; tab, line feed, form feed, carriage
    // return and escape are let through.
    for (unsigned char c : firstBytes.substr(0, 512))
        if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F)) return ReplyKind::None;
    // Text-like bytes, and an empty start, fall back to a page.
    return ReplyKind::Page;
}

}  // namespace web
