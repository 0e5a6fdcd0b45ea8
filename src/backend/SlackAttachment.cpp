#include "backend/SlackAttachment.h"

#include <cmath>
#include <cstdio>

namespace trevalyne {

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

int channel(double component) {
    double scaled = component * 255.0;
    // Out-of-range components are held to a byte so the text stays a colour.
    if (!(scaled > 0)) return 0;
    if (scaled >= 255) return 255;
    return static_cast<int>(scaled);  // truncation toward zero
}

}  // namespace

std::string hexRGB(const ui::Color& color) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(color.r), channel(color.g), channel(color.b));
    return text;
}

SlackAttachmentField::SlackAttachmentField(std::string title, std::string value)
    : title(std::move(title)), value(std::move(value)) {}

bool SlackAttachmentField::isShort() const {
    return title.size() <= maxLengthForShortField && value.size() <= maxLengthForShortField;
}

SlackJSON SlackAttachmentField::toDict() const {
    SlackJSON dict = SlackJSON::object();
    dict["title"] = slackEscape(title);
    dict["value"] = slackEscape(value);
    dict["short"] = isShort();
    return dict;
}

SlackAttachment::SlackAttachment(std::string fallback, std::string title, std::string text)
    : fallback(std::move(fallback)), text(std::move(text)), title(std::move(title)) {}

SlackJSON SlackAttachment::toDict() const {
    SlackJSON dict = SlackJSON::object();
    dict["fallback"] = slackEscape(fallback);
    dict["title"] = slackEscape(title);
    dict["text"] = slackEscape(text);
    if (pretext) dict["pretext"] = slackEscape(*pretext);
    if (authorName) dict["author_name"] = slackEscape(*authorName);
    if (authorLink && !authorLink->empty()) dict["author_link"] = *authorLink;
    if (authorIcon && !authorIcon->empty()) dict["author_icon"] = *authorIcon;
    if (titleLink && !titleLink->empty()) dict["title_link"] = *titleLink;
    if (imageURL && !imageURL->empty()) dict["image_url"] = *imageURL;
    if (color) dict["color"] = hexRGB(*color);
    if (fields) {
        SlackJSON list = SlackJSON::array();
        for (const auto& field : *fields) list.push_back(field.toDict());
        dict["fields"] = std::move(list);
    }
    return dict;
}

}  // namespace trevalyne
