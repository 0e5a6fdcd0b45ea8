#include "ui/StartBackdrop.h"

#include "ui/ColorPalette.h"
#include "ui/Image.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

void layOutStartBackdrop(ui::View& root, const ui::ImageViewPtr& background, const ui::ImageViewPtr& logo,
                         const std::shared_ptr<RoundedRectangleButton>& loginButton, foundation::Object* target,
                         double logoTop, double buttonBottom) {
    root.setBackgroundColor(mediumGray());

    background->setImage(ui::Image::named("startScreen_Background"));
    background->setFrame(screenSize());
    root.addSubview(background);

    logo->setTranslatesAutoresizingMaskIntoConstraints(false);
    logo->setImage(ui::Image::named("logoWithText"));
    root.addSubview(logo);
    ui::setSize(*logo, {130, 100});
    ui::centerHorizontallyInParent(*logo);
    ui::alignToParent(*logo, ui::Edge::Top, logoTop);

    root.addSubview(loginButton);
    loginButton->setTitle("Log In", ui::ControlState::Normal);
    loginButton->setAlpha(0.7);
    loginButton->layer().borderWidth = 1;
    loginButton->layer().borderColor = ui::Color::white();
    loginButton->addTarget(target, "login", ui::ControlEvents::TouchUpInside);
    ui::setSize(*loginButton, {screenWidth() - 30, 50});
    ui::centerHorizontallyInParent(*loginButton);
    ui::alignToParent(*loginButton, ui::Edge::Bottom, buttonBottom);
}

}  // namespace trevalyne
