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
    // The wire object: the three texts always, every other key only when set.
    SlackJSON toDict() const;
};

}  // namespace trevalyne
