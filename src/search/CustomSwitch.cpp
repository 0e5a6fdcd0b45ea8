/*
 * Builds a two-sided switch from a rounded outline, a green window, two transparent half-width
 * buttons and their labels. Only the button on the side not chosen is enabled, so a tap there
 * calls toggleSwitch, which flips isOff through onOrOff. onOrOff slides the window by half the
 * width, cross-fades the two label colors, writes the choice into the shared search()->classSize
 * and swaps which button is enabled.
 */
#include "search/CustomSwitch.h"

#include "backend/AppState.h"
#include "backend/Search.h"
#include "ui/Animation.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

CustomSwitch::CustomSwitch(const ui::Rect& frame)
    : ui::View(frame), whiteColor(ui::Color::white()), darkGreyColor(mediumGray()) {
    defineAction("toggleSwitch:", [this](foundation::Object* sender) { toggleSwitch(sender); });
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::clear());
    // The size is always screenWidth - 40 by 50, whatever frame is passed; only the frame's origin
    // is kept. On a 375-wide screen that is 335 by 50, with two halves of 167.5.
    const double W = screenWidth() - 40, H = 50;
    setFrame({frame.minX(), frame.minY(), W, H});

    backgroundView = std::make_shared<ui::View>(ui::Rect{0, 0, W, H});
    backgroundView->setBackgroundColor(ui::Color::clear());
    // A radius of half the height rounds the ends fully; the window below does the same with 20
    // for its 40-point height.
    backgroundView->layer().cornerRadius = 25;
    backgroundView->layer().borderWidth = 1.25;
    backgroundView->layer().borderColor = trevalyneGreen();
    addSubview(backgroundView);

    // The window sits 5 points inside the left half, so the 1:1 side shows as chosen at start.
    buttonWindow = std::make_shared<ui::View>(ui::Rect{5, 5, W / 2 - 10, H - 10});
    buttonWindow->setBackgroundColor(trevalyneGreen());
    buttonWindow->layer().cornerRadius = 20;
    addSubview(buttonWindow);

    onButton = std::make_shared<ui::Button>(ui::Rect{0, 0, W / 2, H});
    offButton = std::make_shared<ui::Button>(ui::Rect{W / 2, 0, W / 2, H});
    for (const auto& button : {onButton, offButton}) {
        button->setBackgroundColor(ui::Color::clear());
        button->addTarget(this, "toggleSwitch:", ui::ControlEvents::TouchUpInside);
        addSubview(button);
    }
    // The chosen side's button is disabled, so tapping the side already chosen does nothing.
    onButton->setEnabled(false);
    offButton->setEnabled(true);

    auto makeLabel = [&](const std::string& text, const ui::Color& color) {
        auto label = std::make_shared<ui::Label>(ui::Rect{0, H / 2 - 25, W / 2, 50});
        label->setText(text);
        label->setTextAlignment(ui::TextAlignment::Center);
        if (auto font = ui::Font::named("SourceSansPro-Light", 18)) label->setFont(font);
        label->setTextColor(color);
        label->setAlpha(1);
        return label;
    };
    onLabel = makeLabel("1:1", whiteColor);
    onButton->addSubview(onLabel);
    offLabel = makeLabel("Group (+$10)", darkGreyColor);
    offButton->addSubview(offLabel);

    isOff = false;
    search()->classSize = "1-On-1";
}

ui::Size CustomSwitch::intrinsicContentSize() const { return {screenWidth() - 40, 50}; }

// The sender is ignored: whichever button is enabled, the tap flips the switch.
void CustomSwitch::toggleSwitch(foundation::Object*) { onOrOff(!isOff); }

void CustomSwitch::onOrOff(bool off) {
    // Asking for the state already shown does nothing, so the window never slides twice and the
    // buttons never swap out of step.
    if (off == isOff) return;
    isOff = off;
    const double shift = frame().width() / 2;
    auto window = buttonWindow;
    ui::animateWithSpring(0.4, 0, 0.8, 14, ui::AnimationOptions::CurveEaseOut, [window, shift, off] {
        ui::Rect f = window->frame();
        window->setFrame({f.minX() + (off ? shift : -shift), f.minY(), f.width(), f.height()});
    });
    animateLabel(*offLabel, off ? whiteColor : darkGreyColor);
    animateLabel(*onLabel, off ? darkGreyColor : whiteColor);
    // Read before the buttons swap: a disabled on button means the left side was chosen until now,
    // so the switch is moving right and the search becomes small-group.
    search()->classSize = onButton->isEnabled() ? "1-On-1" : "small-group";
    onButton->setEnabled(!onButton->isEnabled());
    offButton->setEnabled(!offButton->isEnabled());
}

void CustomSwitch::animateLabel(ui::Label& label, const ui::Color& color) {
    ui::Label* target = &label;
    ui::transitionWithView(label, 0.4,
                           ui::AnimationOptions::CurveEaseOut | ui::AnimationOptions::TransitionCrossDissolve |
                               ui::AnimationOptions::BeginFromCurrentState,
                           [target, color] { target->setTextColor(color); });
}

}  // namespace trevalyne
