#pragma once
// The team's notice of an action, posted when a later read shows it made.
// Kept apart from the settlement so that the account and its requests can
// name it without standing on the room that settles them.
#include <string>

#include "ui/Color.h"

namespace trevalyne {

class SlackAttachment;

struct TeamNotice {
    std::string fallback, title, text;
    ui::Color color;
    static TeamNotice of(const SlackAttachment& attachment, std::string text, ui::Color color);
};

}  // namespace trevalyne
