/*
 * Shows a two-column row, the plan and its price on the left and the card on file on the right,
 * with a divider. The static helpers turn a plan size, a price and a card into display strings.
 * The constructor uses them once for the labels, and MyAccount calls planText and cardText again
 * to overwrite those labels when the account reloads.
 */
#include "account/Plan.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "account/AccountRow.h"
#include "backend/AppState.h"
#include "backend/User.h"
#include "ui/DetailLabels.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

Plan::Plan(const ui::Rect& frame) : ui::View(frame) {
    // Below 375 points wide, titles use 14-point text and info uses 12-point text. This must come
    // before createLabels, which reads both sizes.
    if (screenWidth() < 375) {
        titleSize = 14;
        infoSize = 12;
    }
    setTranslatesAutoresizingMaskIntoConstraints(false);
    createLabels();
    makeLine();
}

ui::Size Plan::intrinsicContentSize() const { return {screenWidth(), 80}; }

std::string Plan::priceText(double price) {
    // A NaN or infinite price prints as "0", as does a to_chars failure.
    if (!std::isfinite(price)) return "0";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, price);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

std::string Plan::sessionsText(double passport) {
    if (!std::isfinite(passport)) return "0";
    // Printing the rounded double never converts out of range.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", std::round(passport));
    return buffer;
}

// Plan sizes are matched exactly: 0, 1, 2 and 4 each have their own wording and price. Every other
// value, 8 included, takes the passport8 price and shows its rounded count. For example, 3 gives
// "Passport - 3 sessions" at that price.
std::string Plan::planText(double passport) {
    if (passport == 0) return "None\n$" + priceText(singleSession()) + "/session";
    if (passport == 1) return "Passport - FREE Session\n$" + priceText(passport1()) + "/month";
    if (passport == 2) return "Passport - FREE Sessions\n$" + priceText(passport2()) + "/month";
    if (passport == 4) return "Passport - " + sessionsText(passport) + " sessions\n$" + priceText(passport4()) + "/month";
    return "Passport - " + sessionsText(passport) + " sessions\n$" + priceText(passport8()) + "/month";
}

std::string Plan::cardText(const std::string& brand, const std::string& last4) {
    // "Visa" stays on one line. Every other brand breaks before "ending in", for example
    // "Amex\nending in 1234".
    if (brand == "Visa") return brand + " ending in " + last4;
    return brand + "\nending in " + last4;
}

void Plan::createLabels() {
    planTitle->setText("Your Plan:");
    addRowTitle(*this, *planTitle, titleSize);

    paymentTitle->setText("Payment Method:");
    // The payment column starts at half the screen width. The info label below it aligns to this
    // title's left edge.
    addRowTitle(*this, *paymentTitle, titleSize, screenWidth() / 2);

    passportPlan->setText(planText(user()->passport));
    addWrappingLabel(*this, *passportPlan, infoSize);
    // Fixed widths, 180 for the plan and 140 for the card, so the wrapping labels break long texts
    // onto a second line.
    ui::setWidth(*passportPlan, 180);
    ui::placeBelow(*passportPlan, *planTitle, 2);
    ui::alignToParent(*passportPlan, ui::Edge::Left, 20);

    paymentMethod->setText(cardText(user()->ccBrand, user()->ccLast4));
    addWrappingLabel(*this, *paymentMethod, infoSize);
    ui::setWidth(*paymentMethod, 140);
    ui::placeBelow(*paymentMethod, *paymentTitle, 2);
    ui::alignEdge(*paymentMethod, ui::Edge::Left, *paymentTitle);
}

void Plan::makeLine() { addRowDivider(*this, line); }

}  // namespace trevalyne
