/*
 * Turns free text into notice lines and builds the attachment wire objects that the webhook client
 * posts. foldedLines decodes UTF-8 with ICU, splits at line breaks, drops direction controls and
 * turns other controls into spaces. noticeLine and noticeLines join those lines with a space or a
 * continued-line marker, then cut the result by character count through boundedText. The
 * attachment and field toDict methods bound each text to maxAttachmentText before escaping it, so
 * an escaped text can be longer in bytes than the bound.
 */
#include "backend/SlackAttachment.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "foundation/Text.h"

namespace trevalyne {

namespace {

bool breaksLine(UChar32 c) {
    return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Marks, embeddings, overrides and isolates: they reorder what follows
// them, so a field could be made to read as another.
bool isDirectionControl(UChar32 c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isControl(UChar32 c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The lines of `text` (CR LF is one break), each with its other controls
// made spaces and its direction controls dropped.
std::vector<std::string> foldedLines(const std::string& text) {
    // One empty line to start with, so an empty text yields one empty line and a text ending in a
    // break yields a trailing empty line.
    std::vector<std::string> lines(1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // ICU's macros index with int32_t, so the length is held to INT32_MAX and no byte past that is
    // read.
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // U8_NEXT moves i past one code point and sets c negative for an ill-formed sequence.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) c = 0xFFFD;
        // For "a\r\nb" the CR is skipped and the LF makes the break, giving two lines rather than
        // three.
        if (c == '\r' && i < length && bytes[i] == '\n') continue;
        if (breaksLine(c)) {
            lines.emplace_back();
            continue;
        }
        if (isDirectionControl(c)) continue;
        // This test comes after breaksLine, so 0x85, which lies in the control range, still splits
        // the line instead of becoming a space.
        if (isControl(c)) c = ' ';
        uint8_t out[U8_MAX_LENGTH];
        int32_t n = 0;
        // c is either a code point that U8_NEXT returned or U+FFFD, so it fits in the
        // U8_MAX_LENGTH buffer.
        U8_APPEND_UNSAFE(out, n, c);
        lines.back().append(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines, const std::string& between) {
    std::string out;
    // Only the elements after the first are preceded by the separator.
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? between : "") + lines[i];
    return out;
}

}  // namespace

std::string boundedText(const std::string& text, std::size_t most) {
    std::string kept = foundation::graphemePrefix(text, most);
    // The ellipsis is added only when the prefix is shorter in bytes than the input; with most
    // 200, a 250-character text keeps 200 characters plus the ellipsis.
    if (kept.size() < text.size()) kept += noticeEllipsis;
    return kept;
}

// "a\nb" becomes "a b".
std::string noticeLine(const std::string& text) { return boundedText(joined(foldedLines(text), " "), maxNoticeLine); }

std::string noticeLines(const std::string& text) {
    // "a\nb" becomes "a\n| b"; the bound is applied after joining, so the markers count toward the
    // 2000 characters.
    return boundedText(joined(foldedLines(text), std::string("\n") + noticeContinued), maxNoticeLines);
}

// Only each value is folded; labels are used as given.
std::string noticeText(const std::vector<NoticeField>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i)
        out += (i ? "\n" : "") + fields[i].label + " - " + noticeLine(fields[i].value);
    return out;
}

// Works byte by byte, which is enough because these three ASCII bytes never occur inside a
// multi-byte UTF-8 sequence.
std::string slackEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

// 0.5 gives 127.5, which truncates to 127.
int channel(double component) {
    double scaled = component * 255.0;
    // Out-of-range components are held to a byte so the text stays a colour.
    if (!(scaled > 0)) return 0;
    // Anything of 255 or above, 1.0 included, becomes ff; a NaN has already failed the test above
    // and become 0.
    if (scaled >= 255) return 255;
    return static_cast<int>(scaled);  // truncation toward zero
}

}  // namespace

std::string hexRGB(const ui::Color& color) {
    char text[8];
    // 8 bytes hold the '#', six hex digits and the terminator.
    std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(color.r), channel(color.g), channel(color.b));
    return text;
}

SlackAttachmentField::SlackAttachmentField(std::string title, std::string value)
    : title(std::move(title)), value(std::move(value)) {}

bool SlackAttachmentField::isShort() const {
    // Counts bytes, not characters, and both texts must fit.
    return title.size() <= maxLengthForShortField && value.size() <= maxLengthForShortField;
}

SlackJSON SlackAttachmentField::toDict() const {
    SlackJSON dict = SlackJSON::object();
    dict["title"] = slackEscape(boundedText(title, maxAttachmentText));
    dict["value"] = slackEscape(boundedText(value, maxAttachmentText));
    dict["short"] = isShort();
    return dict;
}

SlackAttachment::SlackAttachment(std::string fallback, std::string title, std::string text)
    : fallback(std::move(fallback)), text(std::move(text)), title(std::move(title)) {}

SlackJSON SlackAttachment::toDict() const {
    SlackJSON dict = SlackJSON::object();
    auto bounded = [](const std::string& text) { return slackEscape(boundedText(text, maxAttachmentText)); };
    dict["fallback"] = bounded(fallback);
    dict["title"] = bounded(title);
    dict["text"] = bounded(text);
    if (pretext) dict["pretext"] = bounded(*pretext);
    if (authorName) dict["author_name"] = bounded(*authorName);
    // An empty link or address is left out, while pretext and author name are sent whenever set,
    // even when empty.
    if (authorLink && !authorLink->empty()) dict["author_link"] = *authorLink;
    if (authorIcon && !authorIcon->empty()) dict["author_icon"] = *authorIcon;
    if (titleLink && !titleLink->empty()) dict["title_link"] = *titleLink;
    if (imageURL && !imageURL->empty()) dict["image_url"] = *imageURL;
    if (color) dict["color"] = hexRGB(*color);
    // A set but empty list still sends an empty "fields" array.
    if (fields) {
        SlackJSON list = SlackJSON::array();
        for (const auto& field : *fields) list.push_back(field.toDict());
        dict["fields"] = std::move(list);
    }
    return dict;
}

}  // namespace trevalyne
