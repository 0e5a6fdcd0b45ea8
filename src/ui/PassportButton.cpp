/*
 * Builds the plan card. The constructor first picks title size, text size and margins from the
 * screen size. It then styles the button as a white rounded card and adds the top label, the
 * bottom info label and the arrow. The fonts and margins are read only while these parts are made.
 * The veil is made separately by createOverlay, when a host calls it.
 */
#include "ui/PassportButton.h"

#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Layout.h"
#include "ui/RightArrow.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

PassportButton::PassportButton(const ui::Rect& frame)
    : ui::Button(frame),
      topBar(std::make_shared<ui::Label>()),
      info(std::make_shared<ui::Label>()),
      arrow(std::make_shared<ui::ImageView>()),
      overlay(std::make_shared<ui::View>()) {
    // The short-screen values win on a screen that is both narrow and short.
    if (screenWidth() < 375) {
        // On a 320 x 480 screen both blocks run, and the second leaves 22, 11, 10 and -20.
        titleSize = 24;
        textSize = 12;
        infoMargin = 10;
        titleMargin = -20;
    }
    if (screenHeight() < 568) {
        titleSize = 22;
        textSize = 11;
        infoMargin = 10;
        titleMargin = -20;
    }
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::white());
    titleLabel()->setFont(ui::Font::named("SourceSansPro-Regular", titleSize));
    setContentVerticalAlignment(ui::ContentVerticalAlignment::Center);
    // A negative top inset (-40, or -20 on small screens) lifts the vertically centred title,
    // leaving room below it for the info text.
    setContentEdgeInsets({titleMargin, 0, 0, 0});
    layer().borderColor = lightGrayLine();
    layer().borderWidth = 0.5;
    layer().cornerRadius = 9;
    // Masking clips the subviews to the 9-point rounded corners.
    layer().masksToBounds = true;
    createTopBar();
    createInfo();
    createArrow();
}

ui::Size PassportButton::intrinsicContentSize() const {
    // On a 667-point screen: 667 / 3 - 70 = 152.33; on a 480-point screen: 160 - 50 = 110.
    const double height = screenHeight() < 568 ? screenHeight() / 3 - 50 : screenHeight() / 3 - 70;
    return {screenWidth() - 20, height};
}

void PassportButton::createTopBar() {
    topBar->setTranslatesAutoresizingMaskIntoConstraints(false);
    topBar->setTextColor(mediumGray());
    // The name label is a fixed 40 points high, spanning the full width along the top.
    topBar->setFont(ui::Font::named("SourceSansPro-Regular", 20));
    topBar->setTextAlignment(ui::TextAlignment::Center);
    addSubview(topBar);
    ui::setHeight(*topBar, 40);
    ui::alignToParent(*topBar, ui::Edge::Left);
    ui::alignToParent(*topBar, ui::Edge::Right);
    ui::alignToParent(*topBar, ui::Edge::Top);
}

void PassportButton::createInfo() {
    info->setTranslatesAutoresizingMaskIntoConstraints(false);
    info->setTextColor(mediumGray());
    info->setFont(ui::Font::named("SourceSansPro-Bold", textSize));
    info->setTextAlignment(ui::TextAlignment::Center);
    info->setNumberOfLines(0);
    info->setLineBreakMode(ui::LineBreakMode::WordWrap);
    // sizeToFit measures whatever text is set at this point; the width comes from the left and
    // right pins.
    info->sizeToFit();
    addSubview(info);
    ui::alignToParent(*info, ui::Edge::Left);
    ui::alignToParent(*info, ui::Edge::Right);
    // The info text sits infoMargin (20, or 10 on small screens) above the bottom edge.
    ui::alignToParent(*info, ui::Edge::Bottom, infoMargin);
}

void PassportButton::createArrow() {
    arrow->setImage(ui::Image::named("right_arrow_gray"));
    addRightArrow(*this, arrow);
}

void PassportButton::createOverlay() {
    overlay->setTranslatesAutoresizingMaskIntoConstraints(false);
    // White level 0 at alpha 0.3 is black at 30%; the view's own alpha stays 1.
    overlay->setBackgroundColor(ui::Color::white(0, 0.3));
    overlay->setAlpha(1);
    addSubview(overlay);
    ui::fillParent(*overlay);
    ui::centerInParent(*overlay);
}

}  // namespace trevalyne
