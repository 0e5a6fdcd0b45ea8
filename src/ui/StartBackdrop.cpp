/*
 * Holds the builders shared by the start and login screens: the full-screen photo, a white title
 * across the top, and layOutStartBackdrop. layOutStartBackdrop adds the photo, the logo and the
 * Log In button in that order, so the photo lies beneath the other two. Callers choose only the
 * logo's top offset and the button's bottom offset.
 */
#include "ui/StartBackdrop.h"

#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

void addStartPhoto(ui::View& root, const ui::ImageViewPtr& background) {
    background->setImage(ui::Image::named("startScreen_Background"));
    // The photo is sized to the screen by its frame rather than by constraints.
    background->setFrame(screenSize());
    root.addSubview(background);
}

void addBackdropTitle(ui::View& root, const ui::LabelPtr& header, const std::string& text) {
    header->setTranslatesAutoresizingMaskIntoConstraints(false);
    header->setText(text);
    header->setTextAlignment(ui::TextAlignment::Center);
    header->setTextColor(ui::Color::white());
    header->setFont(ui::Font::named("SourceSansPro-Regular", 18));
    root.addSubview(header);
    ui::setSize(*header, {screenWidth(), 30});
    ui::centerHorizontallyInParent(*header);
    ui::alignToParent(*header, ui::Edge::Top, 25);
}

void layOutStartBackdrop(ui::View& root, const ui::ImageViewPtr& background, const ui::ImageViewPtr& logo,
                         const std::shared_ptr<RoundedRectangleButton>& loginButton, foundation::Object* target,
                         double logoTop, double buttonBottom) {
    root.setBackgroundColor(mediumGray());
    addStartPhoto(root, background);

    logo->setTranslatesAutoresizingMaskIntoConstraints(false);
    logo->setImage(ui::Image::named("logoWithText"));
    root.addSubview(logo);
    ui::setSize(*logo, {130, 100});
    ui::centerHorizontallyInParent(*logo);
    ui::alignToParent(*logo, ui::Edge::Top, logoTop);

    root.addSubview(loginButton);
    loginButton->setTitle("Log In", ui::ControlState::Normal);
    // At 0.7 alpha the whole button, border and title, lets the photo show through.
    loginButton->setAlpha(0.7);
    loginButton->layer().borderWidth = 1;
    loginButton->layer().borderColor = ui::Color::white();
    // On touch up the "login" selector is sent to `target`.
    loginButton->addTarget(target, "login", ui::ControlEvents::TouchUpInside);
    // Replaces the width RoundedRectangleButton gave its frame: 30 points less than the screen and
    // 50 high.
    ui::setSize(*loginButton, {screenWidth() - 30, 50});
    ui::centerHorizontallyInParent(*loginButton);
    ui::alignToParent(*loginButton, ui::Edge::Bottom, buttonBottom);
}

}  // namespace trevalyne
