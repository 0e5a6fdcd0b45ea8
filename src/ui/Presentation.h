#pragma once
// Presenting what a screen must show when a reply lands. A controller that
// already presents refuses a second presentation, so an alert made for the
// screen while an editor or another alert covers it would be dropped, and the
// user would never learn the outcome: these present from whatever is
// frontmost above the screen instead.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/ViewController.h"

namespace trevalyne {

// The controller on top of `screen`: its outermost container, then what that
// presents, and what that presents in turn.
ui::ViewController& frontmostController(ui::ViewController& screen);

// True while `screen` can be seen: in a window, or covered only by what its
// container presents, and the top screen of its navigation stack.
bool isShowingOrCovered(const ui::ViewController& screen);

// Presents `controller` from frontmostController(screen). Nothing (false)
// when the screen cannot be seen any more: an outcome is not shown over
// another screen.
bool presentFromFront(ui::ViewController& screen, std::shared_ptr<ui::ViewController> controller,
                      bool animated = true);

// An alert with `title`, `message` and one "OK" action that runs `onOK` once
// tapped, presented with presentFromFront.
bool showAlertFromFront(ui::ViewController& screen, const std::string& title, const std::string& message,
                        std::function<void()> onOK = {});

// The same, giving the alert shown (none when the screen cannot be seen).
std::shared_ptr<ui::ViewController> alertFromFront(ui::ViewController& screen, const std::string& title,
                                                  const std::string& message, std::function<void()> onOK = {});
// Takes an alert away, shown (with what stands on it) or waiting its turn:
// its action has settled and another alert tells how.
void withdrawAlert(const std::weak_ptr<ui::ViewController>& alert);

// The same alert over whatever the key window shows in front, for an outcome
// whose screen is gone.
bool showAlertInFront(const std::string& title, const std::string& message);

// What a client whose request the backend refused is told: the reason the
// reply carried when it may be shown (Reply::toldWhy), else to write to
// support.
std::string refusalText(const std::optional<std::string>& reason);

// An action whose reply was lost (or said neither yes nor no) and whose
// outcome no read of what the backend holds could tell.
enum class Unconfirmed { Booking, Cancel, Rating, Purchase, Email, Number, Password, PromoCode };
inline constexpr const char* unconfirmedTitle = "Not Confirmed";
// Says so, and how the client can check before trying again.
std::string unconfirmedText(Unconfirmed what);
// The promo-code button while a code's answer was lost: it is sent again.
inline constexpr const char* retryCodeTitle = "Retry code?";

// An action that surely did not reach the backend, or whose lost reply a
// read shows was not made: neither refused nor judged, so nothing is said
// of what the client typed, which stays for another try.
inline constexpr const char* notSentTitle = "Not Sent";
std::string notSentText(Unconfirmed what);

}  // namespace trevalyne
