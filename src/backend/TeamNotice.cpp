/*
 * Copies an attachment's fallback and title into a team notice with its own text and colour.
 */
#include "backend/TeamNotice.h"

#include <utility>

#include "backend/SlackAttachment.h"

namespace trevalyne {

TeamNotice TeamNotice::of(const SlackAttachment& attachment, std::string text, ui::Color color) {
    return TeamNotice{attachment.fallback, attachment.title, std::move(text), color};
}

}  // namespace trevalyne
