/*
 * Builds the purchase confirmation card in its constructor. Each row label is styled by
 * createLabel and tied by layout rules to the card's sides and to the row above it, so the rows
 * stack down from the title while Confirm and Cancel stack up from the card's bottom. Every gap is
 * reduced by how far a label's line height goes past 24 points. intrinsicContentSize keeps the
 * card tall enough that the buttons, anchored to the bottom, stay clear of the rows. The helpers
 * run in the constructor's order because each row's rules name views that must already be added.
 */
#include "ui/ConfirmPurchase.h"

#include <algorithm>
#include <charconv>

#include "backend/AppState.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"
#include "ui/WholeText.h"

namespace trevalyne {

namespace {

// A number as plain decimal text: 199, 199.5.
std::string plainNumber(double value) {
    char buffer[64];
    // With no format given, to_chars writes the shortest text that reads back as the same double,
    // so a whole price of 199.0 comes out as 199 rather than with the six fraction digits
    // std::to_string would add.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

ConfirmPurchase::ConfirmPurchase(const ui::Rect& frame)
    : ui::View(frame),
      title(std::make_shared<ui::Label>()),
      passportTitle(std::make_shared<ui::Label>()),
      passportPrice(std::make_shared<ui::Label>()),
      promoCodeTitle(std::make_shared<ui::Label>()),
      promoCodePrice(std::make_shared<ui::Label>()),
      paymentTitle(std::make_shared<ui::Label>()),
      paymentTotal(std::make_shared<ui::Label>()),
      infoLabel(std::make_shared<ui::Label>()),
      line(std::make_shared<ui::View>()),
      confirmButton(std::make_shared<PhotoMenuButton>(ui::Rect{})),
      cancelButton(std::make_shared<PhotoMenuButton>(ui::Rect{})) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::white());
    layer().cornerRadius = 8;

    createTitle();

    createLabel(passportTitle, "8 Sessions");
    // Rows are laid out 24 points tall; a label whose line is taller grows
    // about the same middle, so that nothing else moves.
    const double half = (lineHolding(*passportTitle, 24) - 24) / 2;
    ui::alignToParent(*passportTitle, ui::Edge::Left, 40);
    // Example: if lineHolding gives 28, half is 2 and the gap becomes 28, so the label's middle
    // stays where a 24-point row 30 below the title would put it.
    ui::placeBelow(*passportTitle, *title, 30 - half);
    std::string price = "$";
    price += plainNumber(passport8());
    createLabel(passportPrice, price);
    ui::alignToParent(*passportPrice, ui::Edge::Right, 40);
    ui::centerVerticallyOn(*passportPrice, *passportTitle);
    passportPrice->setTextAlignment(ui::TextAlignment::Right);

    createLabel(promoCodeTitle, "promo code");
    ui::alignToParent(*promoCodeTitle, ui::Edge::Left, 40);
    // Both neighbouring labels grew by half, the plan row downward and this one upward, so the
    // 10-point gap loses half twice: with half = 2 it is 6.
    ui::placeBelow(*promoCodeTitle, *passportTitle, 10 - 2 * half);
    createLabel(promoCodePrice, "None");
    ui::alignToParent(*promoCodePrice, ui::Edge::Right, 40);
    ui::centerVerticallyOn(*promoCodePrice, *promoCodeTitle);
    promoCodePrice->setTextAlignment(ui::TextAlignment::Right);
    // The discount is in the backend's words: it keeps to the room beside
    // its title, shrinking, then ending with an ellipsis.
    promoCodePrice->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    promoCodePrice->setAdjustsFontSizeToFitWidth(true);
    promoCodePrice->setMinimumScaleFactor(0.75);
    // The card's width (screenWidth - 40), less both 40-point margins, the promo title's fitted
    // width and a 10-point gap: on a 375-point screen with a 90-point title, 375 - 40 - 80 - 90 -
    // 10 = 155 points are left for the discount.
    ui::setWidth(*promoCodePrice, screenWidth() - 40 - 80 - promoCodeTitle->intrinsicContentSize().width - 10);

    createLabel(paymentTitle, "Payment");
    ui::alignToParent(*paymentTitle, ui::Edge::Left, 40);
    ui::placeBelow(*paymentTitle, *promoCodeTitle, 30 - 2 * half);
    paymentTitle->setFont(ui::Font::named("SourceSansPro-Regular", 20));
    createLabel(paymentTotal, "");
    ui::alignToParent(*paymentTotal, ui::Edge::Right, 40);
    ui::centerVerticallyOn(*paymentTotal, *paymentTitle);
    paymentTotal->setTextAlignment(ui::TextAlignment::Right);
    paymentTotal->setFont(ui::Font::named("SourceSansPro-Regular", 20));

    // The divider and the note are placed against promoCodeTitle and paymentTitle, so both of
    // those rows must already be added when this runs.
    createLine(half);
    createButtons();
}

namespace {
// From the panel's top to the renewal note's bottom, and from Confirm's top
// to the panel's bottom (Confirm, the gap, Cancel, its margin).
constexpr double rowsHeight = 20 + 40 + 30 + 24 + 10 + 24 + 30 + 24 + 7 + 40;
// rowsHeight sums to 249, and buttonsHeight to 155 (two 60-point buttons, the 10-point gap between
// them, the 25-point bottom margin); with the 8-point gap between the two, the card needs at least
// 412.
constexpr double buttonsHeight = 60 + 10 + 60 + 25;
constexpr double noteToConfirm = 8;
}  // namespace

// Half the screen and 80 points, but never so short that Confirm would cover
// the total or the renewal note (as it would on the shortest phones).
ui::Size ConfirmPurchase::intrinsicContentSize() const {
    // On a 568-point screen, 568 / 2 + 80 = 364, which is under 412, so the card is 412 tall; on a
    // 667-point screen, 413.5 wins.
    return {screenWidth() - 40, std::max(screenHeight() / 2 + 80, rowsHeight + noteToConfirm + buttonsHeight)};
}

void ConfirmPurchase::createTitle() {
    title->setTranslatesAutoresizingMaskIntoConstraints(false);
    title->setText("Confirm Purchase");
    title->setTextColor(ui::Color::black());
    title->setFont(ui::Font::named("SourceSansPro-Light", 24));
    title->setTextAlignment(ui::TextAlignment::Center);
    addSubview(title);
    ui::setSize(*title, {screenWidth() - 40, 40});
    ui::centerHorizontallyInParent(*title);
    ui::alignToParent(*title, ui::Edge::Top, 20);
}

std::shared_ptr<ui::Label> ConfirmPurchase::createLabel(const std::shared_ptr<ui::Label>& label,
                                                        const std::string& text) {
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setBackgroundColor(ui::Color::clear());
    label->setText(text);
    label->setTextAlignment(ui::TextAlignment::Left);
    label->setTextColor(mediumGray());
    label->setFont(ui::Font::named("SourceSansPro-Light", 20));
    label->sizeToFit();
    addSubview(label);
    // Every row label gets this same height, which is the 24 + 2 × half that the constructor's
    // gaps assume.
    ui::setHeight(*label, lineHolding(*label, 24));
    return label;
}

void ConfirmPurchase::createLine(double half) {
    line->setTranslatesAutoresizingMaskIntoConstraints(false);
    line->setBackgroundColor(lightGrayLine());
    addSubview(line);
    // A hairline inset 25 points from each side and 14 - half below the promo row, so it falls
    // inside the 30-point gap above the payment row.
    ui::setHeight(*line, 0.5);
    ui::alignToParent(*line, ui::Edge::Left, 25);
    ui::alignToParent(*line, ui::Edge::Right, 25);
    ui::placeBelow(*line, *promoCodeTitle, 14 - half);

    infoLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    infoLabel->setText("Your pass will automatically renew and you\ncan cancel at any time.");
    infoLabel->setFont(ui::Font::named("SourceSansPro-Regular", 11));
    infoLabel->setTextColor(ui::Color::lightGray());
    infoLabel->setTextAlignment(ui::TextAlignment::Center);
    infoLabel->setNumberOfLines(0);
    addSubview(infoLabel);
    ui::setHeight(*infoLabel, 40);
    ui::centerHorizontallyInParent(*infoLabel);
    ui::placeBelow(*infoLabel, *paymentTitle, 7 - half);
}

void ConfirmPurchase::createButtons() {
    // Cancel is added and pinned 25 from the bottom first, because Confirm is placed 10 points
    // above it.
    addSubview(cancelButton);
    cancelButton->setTitle("Cancel", ui::ControlState::Normal);
    cancelButton->setTitleColor(mediumGray(), ui::ControlState::Normal);
    ui::setHeight(*cancelButton, 60);
    ui::alignToParent(*cancelButton, ui::Edge::Left, 25);
    ui::alignToParent(*cancelButton, ui::Edge::Right, 25);
    ui::alignToParent(*cancelButton, ui::Edge::Bottom, 25);

    addSubview(confirmButton);
    confirmButton->setTitle("Confirm", ui::ControlState::Normal);
    confirmButton->setTitleColor(ui::Color::white(), ui::ControlState::Normal);
    confirmButton->setBackgroundColor(trevalyneGreen());
    confirmButton->layer().borderColor = trevalyneGreen();
    ui::setHeight(*confirmButton, 60);
    ui::alignToParent(*confirmButton, ui::Edge::Left, 25);
    ui::alignToParent(*confirmButton, ui::Edge::Right, 25);
    ui::placeAbove(*confirmButton, *cancelButton, 10);
}

}  // namespace trevalyne
