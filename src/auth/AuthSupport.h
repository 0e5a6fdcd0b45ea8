#pragma once
// Small pieces the sign-in screens share: the one-button alert and what
// their replies are judged by.
#include <optional>
#include <string>

#include "backend/Reply.h"
#include "net/Transport.h"

#include "ui/View.h"
#include "ui/ViewController.h"

namespace trevalyne {

// An alert with `title`, `message` and one "OK" action, presented with
// animation by the screen's navigation controller; a screen that has left
// its navigation stack shows none.
void showOKAlert(ui::ViewController& screen, const std::string& title, const std::string& message);

// Said when the backend could not be reached or answered nothing readable:
// telling the user their input is wrong would send them after the wrong fix.
inline constexpr const char* unreachableMessage =
    "We could not reach Trevalyne. Please check your connection and try again";

// Said when a reply arrived but could not be used and the screen has no
// refusal text of its own.
inline constexpr const char* somethingWrongMessage = "Something went wrong. Please try again";

// Whether a reply came that could not be read at all (not JSON, or not of
// the shape the request reads): the backend answered, the network is not to
// blame.
inline bool unreadableReply(const std::optional<net::Error>& error) {
    return error && (error->domain == "json" || (error->domain == Reply::errorDomain && error->code == Reply::Unusable));
}

// What a screen says of a request that got no answer it could use: a reply
// that could not be read is told as such, never as a lost connection.
inline const char* noAnswerMessage(const std::optional<net::Error>& error) {
    return unreadableReply(error) ? somethingWrongMessage : unreachableMessage;
}

// True when a request failed without any answer from the backend (no
// connection, a time-out, a page that is not JSON). A JSON reply that lacks
// what it should hold did arrive: that is the backend's answer, not the
// network's fault.
inline bool failedWithoutAnswer(const std::optional<std::string>& result, const std::optional<net::Error>& error) {
    return !result && error.has_value() && error->domain != Reply::errorDomain;
}

}  // namespace trevalyne
