/*
 * Picks the charset a reply's bytes are in and turns them into UTF-8 with ICU. parseContentType
 * and sniffCharset both take their label through charsetIn; decodeText then lets a byte-order mark
 * outrank that label, maps UTF-16 labels, refuses UTF-7 by ICU's canonical name and falls back to
 * UTF-8, converting bytes first to UTF-16 and then to UTF-8.
 */
#include "web/Decode.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

namespace web {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n\f\"'");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n\f\"'");
    return s.substr(b, e - b + 1);
}

// The value after "charset=" in `text` (a header or a meta tag), or "".
std::string charsetIn(std::string_view text) {
    // Searches a lower-cased copy but cuts from the original `text` at the same offsets, so the
    // label keeps its case: `text/html; Charset = "ISO-8859-1"` gives ISO-8859-1. At most 40
    // characters are kept.
    const std::string l = lower(text);
    auto at = l.find("charset");
    if (at == std::string::npos) return {};
    at += 7;
    while (at < l.size() && std::isspace(static_cast<unsigned char>(l[at]))) ++at;
    if (at >= l.size() || l[at] != '=') return {};
    ++at;
    while (at < l.size() && (std::isspace(static_cast<unsigned char>(l[at])) || l[at] == '"' || l[at] == '\'')) ++at;
    auto end = at;
    while (end < l.size() && (std::isalnum(static_cast<unsigned char>(l[end])) || l[end] == '-' || l[end] == '_' ||
                              l[end] == ':' || l[end] == '.'))
        ++end;
    return std::string(text.substr(at, std::min<std::size_t>(end - at, 40)));
}

}  // namespace

ContentType parseContentType(std::string_view header) {
    ContentType type;
    const auto semicolon = header.find(';');
    type.mime = lower(trim(header.substr(0, semicolon)));
    // A charset is looked for only after the first ';'; without one the whole header is the media
    // type.
    if (semicolon != std::string_view::npos) type.charset = charsetIn(header.substr(semicolon + 1));
    return type;
}

std::string sniffCharset(std::string_view bytes) {
    const std::string head = lower(bytes.substr(0, 1024));
    for (std::size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
        const auto end = head.find('>', at);
        // The tag runs from `<meta` to its '>', or for up to 1024 characters when none closes it;
        // the first tag naming a charset wins and tags without one are skipped.
        const std::string_view tag = std::string_view(bytes).substr(at, end == std::string::npos ? 1024 : end - at);
        std::string found = charsetIn(tag);
        if (found.empty()) continue;
        const std::string l = lower(found);
        if (l.rfind("utf-16", 0) == 0 || l.rfind("utf16", 0) == 0) return "UTF-8";
        return found;
    }
    return {};
}

std::string byteOrderMark(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return "UTF-8";
    if (bytes.substr(0, 2) == "\xFF\xFE") return "UTF-16LE";
    if (bytes.substr(0, 2) == "\xFE\xFF") return "UTF-16BE";
    return {};
}

std::string decodeText(std::string_view bytes, const std::string& charset) {
    UErrorCode status = U_ZERO_ERROR;
    std::string name = charset.empty() ? "UTF-8" : charset;
    // A byte-order mark decides before any label, and is no part of the text.
    if (std::string mark = byteOrderMark(bytes); !mark.empty()) {
        bytes.remove_prefix(mark == "UTF-8" ? 3 : 2);
        name = std::move(mark);
    } else {
        // A UTF-16 label without a mark is little-endian unless it says
        // otherwise, as browsers read it.
        const std::string l = lower(name);
        if (l == "utf-16be" || l == "utf16be") name = "UTF-16BE";
        else if (l.rfind("utf-16", 0) == 0 || l.rfind("utf16", 0) == 0) name = "UTF-16LE";
        else if (l == "x-user-defined") name = "UTF-8";
    }
    struct Close {
        void operator()(UConverter* c) const { ucnv_close(c); }
    };
    std::unique_ptr<UConverter, Close> from(ucnv_open(name.c_str(), &status));
    // UTF-7 spells markup in plain letters ("+ADw-" is "<"): browsers refuse
    // it, so a page cannot slip tags past what reads its bytes.
    if (!U_FAILURE(status) && from) {
        UErrorCode nameStatus = U_ZERO_ERROR;
        const std::string canonical = lower(ucnv_getName(from.get(), &nameStatus));
        // The canonical name is checked rather than the label, so an alias of UTF-7 is refused
        // too.
        if (U_FAILURE(nameStatus) || canonical == "utf-7" || canonical == "imap-mailbox-name") from.reset();
    }
    // An unknown label, a refused one and a converter ICU cannot open all fall back to UTF-8; only
    // if that also fails is the result empty.
    if (U_FAILURE(status) || !from) {
        status = U_ZERO_ERROR;
        from.reset(ucnv_open("UTF-8", &status));
        if (U_FAILURE(status) || !from) return {};
    }
    // Undecodable bytes become U+FFFD (the converter's default substitution).
    std::vector<UChar> utf16(bytes.size() + 1);
    status = U_ZERO_ERROR;
    // The first buffer guesses one UTF-16 unit per input byte plus a terminator; when a charset
    // yields more, ICU reports U_BUFFER_OVERFLOW_ERROR with the needed length in `n`, and the
    // conversion runs again into a buffer that size.
    const int32_t n = ucnv_toUChars(from.get(), utf16.data(), static_cast<int32_t>(utf16.size()), bytes.data(),
                                    static_cast<int32_t>(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        utf16.resize(static_cast<std::size_t>(n) + 1);
        status = U_ZERO_ERROR;
        ucnv_toUChars(from.get(), utf16.data(), static_cast<int32_t>(utf16.size()), bytes.data(),
                      static_cast<int32_t>(bytes.size()), &status);
    }
    if (U_FAILURE(status)) return {};
    utf16.resize(static_cast<std::size_t>(n));
    // NUL units are removed after decoding, so NULs are caught in every charset, including
    // two-byte UTF-16 ones.
    std::erase(utf16, UChar(0));
    // A UTF-16 unit needs at most 3 UTF-8 bytes (a surrogate pair, two units, needs 4), so this
    // size always suffices; the +1 leaves room for the terminator.
    std::string out(utf16.size() * 3 + 1, '\0');
    int32_t length = 0;
    status = U_ZERO_ERROR;
    // A lone surrogate left in `utf16` is written as U+FFFD rather than failing the conversion.
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, utf16.data(),
                       static_cast<int32_t>(utf16.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace web
