/*
 * Lays out the review summary as a column of caption and value rows, each built by makeRow below
 * the value of the row before it. The constructor first shrinks fonts and the row gap for narrow
 * or short screens. It then builds the rows top to bottom, so every row can anchor to one that
 * already exists. LineKeepingLabel keeps the payment value at least one line tall, so its promo
 * button always has a line to centre on. rowsOverflow compares the bottom of the class-size value
 * with the view's height.
 */
#include "booking/ReviewInfoView.h"

#include <algorithm>
#include <cmath>

#include "ui/ColorPalette.h"
#include "ui/DetailLabels.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

namespace {

// A value whose row keeps its line while it is empty: what is placed on
// that line (the promo-code button on the payment's) stays there, clear of
// the caption above and of the row below.
class LineKeepingLabel : public ui::Label {
public:
    // Both sizing paths go through keepLine. An empty text therefore still measures one font line,
    // rounded up. Without a font, the label's own size comes back unchanged.
    ui::Size intrinsicContentSize() const override { return keepLine(ui::Label::intrinsicContentSize()); }
    ui::Size intrinsicContentSizeForWidth(double width) const override {
        return keepLine(ui::Label::intrinsicContentSizeForWidth(width));
    }

private:
    ui::Size keepLine(ui::Size size) const {
        // For example, an empty text measured at 0 high with a line height of 17.3 becomes 18.
        if (auto f = font()) size.height = std::max(size.height, std::ceil(f->lineHeight()));
        return size;
    }
};

}  // namespace

ReviewInfoView::ReviewInfoView(const ui::Rect& frame)
    : ui::View(frame),
      dateLabel(std::make_shared<ui::Label>()),
      date(std::make_shared<ui::Label>()),
      dateButton(std::make_shared<TextButton>()),
      locationLabel(std::make_shared<ui::Label>()),
      location(std::make_shared<ui::Label>()),
      locationButton(std::make_shared<TextButton>()),
      paymentLabel(std::make_shared<ui::Label>()),
      payment(std::make_shared<LineKeepingLabel>()),
      paymentButton(std::make_shared<TextButton>()),
      classSizeLabel(std::make_shared<ui::Label>()),
      classSize(std::make_shared<ui::Label>()),
      classSizeButton(std::make_shared<TextButton>()),
      classTypeLabel(std::make_shared<ui::Label>()),
      classType(std::make_shared<ui::Label>()),
      classTypeButton(std::make_shared<TextButton>()),
      commentsLabel(std::make_shared<ui::Label>()),
      comments(std::make_shared<ui::Label>()),
      commentsButton(std::make_shared<TextButton>()) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    // Short wins over narrow where both apply: a 320 by 480 screen ends with headerSize 13,
    // textSize 11 and margin 5.
    if (screenWidth() < 375) {
        headerSize = 14;
        textSize = 12;
    }
    if (screenHeight() < 568) {
        headerSize = 13;
        textSize = 11;
        margin = 5;
    }
    // The order matters. Each make call places its caption below the value made by the call before
    // it, so that value must already be in the view.
    makeClassType();
    makeDate();
    makeLocation();
    makePayment();
    makeClassSize();
    makeComments();
}

// Fixed at half the screen height minus 40, e.g. 667 high gives 293.5, whatever the rows need.
ui::Size ReviewInfoView::intrinsicContentSize() const { return {screenWidth(), screenHeight() / 2 - 40}; }

// Class size counts as the last shown row; the comments row below it stays at alpha 0, so it is
// not tested.
bool ReviewInfoView::rowsOverflow() const { return classSize->frame().maxY() > bounds().height(); }

void ReviewInfoView::makeRow(ui::Label& caption, const std::string& text, ui::Label& value, ui::View* above,
                             bool fullWidth) {
    // Captions are a quarter of the screen wide and 20 high. The first row sits 20 below the top;
    // every later row sits margin below the value above it.
    addCaptionLabel(*this, caption, text, headerSize);
    ui::setSize(caption, {screenWidth() / 4, 20});
    if (above)
        ui::placeBelow(caption, *above, margin);
    else
        ui::alignToParent(caption, ui::Edge::Top, 20);
    ui::alignToParent(caption, ui::Edge::Left, 20);

    addWrappingLabel(*this, value, textSize);
    // Wraps within the row; the height follows the text. "Where" and
    // "Payment" are as wide as their text, so the promo-code button follows.
    value.setPreferredMaxLayoutWidth(screenWidth() - 40);
    // On a 375-wide screen, every value wraps at 335 points; only the full-width rows are also
    // pinned to that width.
    if (fullWidth) ui::setWidth(value, screenWidth() - 40);
    ui::alignToParent(value, ui::Edge::Left, 20);
    ui::placeBelow(value, caption, 0);
}

void ReviewInfoView::makeClassType() {
    // Starts as the words Class Type, which the header treats as no class type chosen.
    classType->setText("Class Type");
    makeRow(*classTypeLabel, "Class Type", *classType, nullptr, true);
    classTypeButton->setTitle("Edit Class Type", ui::ControlState::Normal);
    addSubview(classTypeButton);
    ui::setSize(*classTypeButton, {100, 50});
    // The 100 by 50 edit button centres on the caption's line at the right edge, beside the
    // caption rather than in the value's line.
    ui::centerVerticallyOn(*classTypeButton, *classTypeLabel);
    ui::alignToParent(*classTypeButton, ui::Edge::Right, 20);
}

void ReviewInfoView::makeDate() { makeRow(*dateLabel, "When", *date, classType.get(), true); }

void ReviewInfoView::makeLocation() { makeRow(*locationLabel, "Where", *location, date.get(), false); }

void ReviewInfoView::makePayment() {
    // Starts with a fixed card text until the screen sets its own.
    payment->setText("Amex 7800");
    makeRow(*paymentLabel, "Payment", *payment, location.get(), false);
    paymentButton->setTitle("+ Promo Code?", ui::ControlState::Normal);
    paymentButton->setTitleColor(trevalyneGreen(), ui::ControlState::Normal);
    paymentButton->titleLabel()->setFont(ui::Font::named("SourceSansPro-Light", textSize));
    paymentButton->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    paymentButton->setBackgroundColor(ui::Color::clear());
    addSubview(paymentButton);
    ui::setSize(*paymentButton, {100, 40});
    // Centred on the payment value and 20 right of where its text ends. This is why that value
    // keeps its text width and at least one line of height.
    ui::centerVerticallyOn(*paymentButton, *payment);
    ui::placeRightOf(*paymentButton, *payment, 20);
}

void ReviewInfoView::makeClassSize() {
    classSize->setText("1 on 1");
    makeRow(*classSizeLabel, "Class Size", *classSize, payment.get(), true);
}

void ReviewInfoView::makeComments() {
    // Hidden by alpha rather than left out, so the row still takes its place in the layout below
    // class size.
    commentsLabel->setAlpha(0);
    comments->setAlpha(0);
    makeRow(*commentsLabel, "Comments", *comments, classSize.get(), true);
}

}  // namespace trevalyne
