/*
 * Builds the round photo button: a white circle with a grey "Photo" title, a light rule border and
 * two image views. The profile photo is a circle of the same size centred on the button. The plus
 * badge is added after the photo so it stays above it.
 */
#include "ui/PhotoButton.h"

#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Layout.h"

namespace trevalyne {

PhotoButton::PhotoButton(const ui::Rect& frame)
    : ui::Button(frame),
      plusSymbol(std::make_shared<ui::ImageView>()),
      profilePhoto(std::make_shared<ui::ImageView>()) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::white());
    setTitle("Photo", ui::ControlState::Normal);
    setTitleColor(mediumGray(), ui::ControlState::Normal);
    titleLabel()->setFont(ui::Font::named("SourceSansPro-Light", 18));
    // A radius of half the side turns the 100 by 100 square into a circle.
    layer().cornerRadius = buttonSize / 2;
    layer().borderWidth = 1;
    layer().borderColor = lightGrayLine();
    makeProfilePhoto();
    makeSymbol();
}

ui::Size PhotoButton::intrinsicContentSize() const { return {buttonSize, buttonSize}; }

void PhotoButton::makeSymbol() {
    plusSymbol->setTranslatesAutoresizingMaskIntoConstraints(false);
    plusSymbol->setImage(ui::Image::named("plus_symbol"));
    plusSymbol->setContentMode(ui::ContentMode::ScaleAspectFit);
    plusSymbol->setBackgroundColor(ui::Color::clear());
    addSubview(plusSymbol);
    ui::setSize(*plusSymbol, {24, 24});
    // The 24-point badge sits 4 points in from the right and bottom edges.
    ui::alignToParent(*plusSymbol, ui::Edge::Right, 4);
    ui::alignToParent(*plusSymbol, ui::Edge::Bottom, 4);
}

void PhotoButton::makeProfilePhoto() {
    profilePhoto->setTranslatesAutoresizingMaskIntoConstraints(false);
    profilePhoto->setContentMode(ui::ContentMode::ScaleAspectFill);
    profilePhoto->setBackgroundColor(ui::Color::clear());
    profilePhoto->setClipsToBounds(true);
    // The photo is clipped to the same circle as the button.
    profilePhoto->layer().cornerRadius = buttonSize / 2;
    // With interaction off, taps on the photo fall through to the button.
    profilePhoto->setUserInteractionEnabled(false);
    addSubview(profilePhoto);
    ui::setSize(*profilePhoto, {buttonSize, buttonSize});
    ui::centerInParent(*profilePhoto);
}

}  // namespace trevalyne
