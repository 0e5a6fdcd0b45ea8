#pragma once
// A chat-webhook attachment and its fields. Attachments are mutable records
// that screens share and refill between posts.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/Color.h"

namespace trevalyne {

using SlackJSON = nlohmann::ordered_json;

// The chat service treats "&", "<" and ">" as markup; free text must carry
// them as "&amp;", "&lt;" and "&gt;" so user input cannot form links or
// mentions.
std::string slackEscape(const std::string& text);

// A notice's text is the app's: each text from a person or a backend goes
// into its field as one line, so none can pass for a field of its own.

// Each text is bounded, so that a notice stays well inside what the chat
// webhook takes whatever a person or a backend sent: a longer text keeps
// this many characters (as people count them) and ends with an ellipsis.
constexpr std::size_t maxNoticeLine = 200;          // a one-line field
constexpr std::size_t maxNoticeLines = 2000;        // a text of several lines
constexpr std::size_t maxAttachmentText = 4000;     // each text of an attachment
constexpr const char* noticeEllipsis = "\u2026";

// The first `most` characters of `text`, and an ellipsis when that cut it.
std::string boundedText(const std::string& text, std::size_t most);

// `text` as one line: line breaks (U+2028 and U+2029 too) and other control
// characters become spaces, direction controls are dropped, bytes that are
// not UTF-8 become U+FFFD; at most maxNoticeLine characters.
std::string noticeLine(const std::string& text);

// Begins each line of a multi-line text after its first.
constexpr const char* noticeContinued = "| ";

// A text of several lines (a comment, a backend's message): its lines kept,
// each folded as by noticeLine and each after the first begun with
// noticeContinued; at most maxNoticeLines characters in all.
std::string noticeLines(const std::string& text);

struct NoticeField {
    std::string label;
    std::string value;
};

// "Label - value" lines, one per field, each value one line (noticeLine).
std::string noticeText(const std::vector<NoticeField>& fields);

// "#rrggbb" from the colour's components, each times 255 truncated toward
// zero (not rounded); alpha is not used.
std::string hexRGB(const ui::Color& color);

struct SlackAttachmentField {
    static constexpr std::size_t maxLengthForShortField = 40;  // UTF-8 bytes

    std::string title;
    std::string value;

    SlackAttachmentField(std::string title, std::string value);
    // True when title and value are each at most 40 bytes long.
    bool isShort() const;
    // {"title", "value", "short"}, evaluated now.
    SlackJSON toDict() const;
};

class SlackAttachment {
public:
    std::string fallback;
    std::string text;
    std::string title;
    std::optional<std::string> titleLink;
    std::optional<ui::Color> color;
    std::optional<std::string> pretext;
    std::optional<std::string> authorName;
    std::optional<std::string> authorLink;
    std::optional<std::string> authorIcon;
    std::optional<std::vector<SlackAttachmentField>> fields;
    std::optional<std::string> imageURL;

    SlackAttachment(std::string fallback, std::string title, std::string text);
    // The wire object: the three texts always, every other key only when
    // set; each text (and each field's title and value) bounded by
    // maxAttachmentText.
    SlackJSON toDict() const;
};

}  // namespace trevalyne
