/*
 * Runs a full-screen modal card with a title, an optional subtitle, an optional animated or custom
 * icon and up to two buttons, and calls one action with whether the first button was tapped.
 * showAlert attaches the controller's view to the key window's host view, builds the parts, lays
 * them out in resizeAndRelayout and brings the panel in; viewWillLayoutSubviews repeats the
 * layout. A tap goes through pressed to closeAlert, which runs the action and then fades and
 * removes the view unless the action showed the alert again. showCount_ tells the shows apart, and
 * strongSelf keeps the alert alive while it is on screen.
 */
#include "ui/SweetAlert.h"

#include <cmath>

#include "foundation/Object.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Layout.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace trevalyne {

namespace {

// Size of `text` in `font`, wrapped at `width`, with no height limit.
ui::Size measure(const std::string& text, const std::shared_ptr<ui::Font>& font, double width) {
    // Falls back to the 17-point system font when the view has no font yet, so the measurement
    // always has a font.
    const auto f = font ? font : ui::Font::systemFont(17);
    return ui::boundingRect(text, *f, width);
}

}  // namespace

SweetAlert::SweetAlert()
    : contentView(std::make_shared<ui::View>()),
      titleLabel(std::make_shared<ui::Label>()),
      subTitleTextView(std::make_shared<ui::TextView>()),
      confirmationScreen(std::make_shared<ConfirmPurchase>(ui::Rect{})) {
    // Maps the "pressed:" selector used by addTarget to pressed. A sender that is not a button
    // arrives as null and closes with index 0.
    defineAction("pressed:", [this](foundation::Object* sender) { pressed(dynamic_cast<ui::Button*>(sender)); });
}

void SweetAlert::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // A translucent black backdrop at 0.4 alpha dims whatever lies behind the card.
    view()->setBackgroundColor(ui::Color::white(0, 0.4));
}

void SweetAlert::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    view()->setFrame(ui::Screen::main().bounds());
    view()->addSubview(contentView);
    // Holding itself in strongSelf keeps the alert alive while shown even if its owner lets go;
    // the fade completion in closeAlert releases it. Without a shared owner the lock fails and
    // nothing is held.
    if (auto self = weak_from_this().lock()) strongSelf = std::static_pointer_cast<SweetAlert>(self);
}

void SweetAlert::setupContentView() {
    // Both panel buttons route to pressed, so their tags decide the index closeAlert receives.
    confirmationScreen->cancelButton->addTarget(this, "pressed:", ui::ControlEvents::TouchUpInside);
    confirmationScreen->confirmButton->addTarget(this, "pressed:", ui::ControlEvents::TouchUpInside);
    view()->addSubview(confirmationScreen);
    // The panel starts invisible at a tenth of its size; showPanel or animateAlert brings it to
    // full size and opacity.
    confirmationScreen->setAlpha(0);
    ui::centerInParent(*confirmationScreen);
    confirmationScreen->setTransform(ui::AffineTransform::scale(0.1, 0.1));
}

void SweetAlert::setupTitleLabel() {
    // Reset on each show so an earlier title does not linger.
    titleLabel->setText("");
    titleLabel->setNumberOfLines(1);
    titleLabel->setTextAlignment(ui::TextAlignment::Center);
    titleLabel->setFont(ui::Font::named(kFont, 25));
    titleLabel->setTextColor(UIColorFromRGB(0x575757));
}

void SweetAlert::setupSubtitleTextView() {
    // Cleared on each show so an earlier subtitle is not laid out again; resizeAndRelayout skips
    // an empty text.
    subTitleTextView->setText("");
    subTitleTextView->setTextAlignment(ui::TextAlignment::Center);
    subTitleTextView->setFont(ui::Font::named(kFont, 16));
    subTitleTextView->setTextColor(UIColorFromRGB(0x797979));
    subTitleTextView->setEditable(false);
}

void SweetAlert::resizeAndRelayout() {
    const ui::Rect screen = ui::Screen::main().bounds();
    // The backdrop covers the whole screen. The card is then laid out in its own coordinates from
    // the top down, with y advancing past each block.
    const double W = screen.width(), H = screen.height();
    const ui::Rect frame = view()->frame();
    view()->setFrame({frame.x(), frame.y(), W, H});

    const double x = kWidthMargin;
    double y = KTopMargin;
    const double innerWidth = kContentWidth - 2 * kWidthMargin;

    if (animatedView) {
        // The icon is a square of kAnimatedViewHeight, centred horizontally in the card.
        animatedView->setFrame({(kContentWidth - kAnimatedViewHeight) / 2, y, kAnimatedViewHeight, kAnimatedViewHeight});
        contentView->addSubview(animatedView);
        y += kAnimatedViewHeight + kHeightMargin;
    }
    if (imageView) {
        imageView->setFrame({(kContentWidth - kAnimatedViewHeight) / 2, y, kAnimatedViewHeight, kAnimatedViewHeight});
        contentView->addSubview(imageView);
        y += imageView->frame().height() + kHeightMargin;
    }
    // The title is always set once showAlert ran.
    titleLabel->setFrame({x, y, innerWidth, kTitleHeight});
    contentView->addSubview(titleLabel);
    y += kTitleHeight + kHeightMargin;

    if (!subTitleTextView->text().empty()) {
        const ui::Size size = measure(subTitleTextView->text(), subTitleTextView->font(), innerWidth);
        // The measured height is rounded up and 10 points of padding are added; a measured 37.2
        // gives 48.
        textViewHeight = std::ceil(size.height) + 10;
        subTitleTextView->setFrame({x, y, innerWidth, textViewHeight});
        contentView->addSubview(subTitleTextView);
        y += textViewHeight + kHeightMargin;
    }

    std::vector<ui::Size> sizes;
    for (const auto& button : buttons)
        sizes.push_back(measure(button->titleForState(ui::ControlState::Normal).value_or(""),
                                button->titleLabel()->font(), innerWidth));

    double contentHeight = y;  // without buttons the card ends below its last block
    if (!sizes.empty()) {
        // Two buttons take their two title widths, 20 points of padding each and kWidthMargin
        // between them; one button takes its width plus 20. With widths 40 and 60 the row is 140
        // plus kWidthMargin, centred in kContentWidth.
        const double rowWidth = sizes.size() == 2 ? sizes[0].width + sizes[1].width + kWidthMargin + 40
                                                  : sizes[0].width + 20;
        y += kHeightMargin;
        double bx = (kContentWidth - rowWidth) / 2;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const auto& button = buttons[i];
            button->setFrame({bx, y, sizes[i].width + 20, sizes[i].height + 10});
            // The next button starts kWidthMargin after this one's right edge.
            bx = button->frame().x() + kWidthMargin + sizes[i].width + 20;
            button->layer().cornerRadius = 5;
            contentView->addSubview(button);
            button->addTarget(this, "pressed:", ui::ControlEvents::TouchUpInside);
        }
        // The card's height uses the first button's height for the whole row.
        contentHeight = y + kHeightMargin + sizes[0].height + 10;
    }
    // Centres the card on the screen; clipping hides anything laid out beyond contentHeight.
    contentView->setFrame({(W - kContentWidth) / 2, (H - contentHeight) / 2, kContentWidth, contentHeight});
    contentView->setClipsToBounds(true);
}

// Tag 0 is the first button and tag 1 the other.
void SweetAlert::pressed(ui::Button* sender) { closeAlert(sender ? sender->tag() : 0); }

void SweetAlert::viewWillLayoutSubviews() {
    ui::ViewController::viewWillLayoutSubviews();
    resizeAndRelayout();
}

void SweetAlert::buttonTapped(ui::Button*) {}

void SweetAlert::closeAlert(int buttonIndex) {
    // The show count before the action runs; a change afterwards means the action showed this
    // alert again.
    const unsigned shown = showCount_;
    if (userAction) {
        // Copied because a show from inside the action overwrites userAction, which would destroy
        // the running function.
        const Action action = userAction;  // the action may show this alert again
        // Any alert shown from inside the action skips the spring animation; the flag is cleared
        // once the action returns.
        SweetAlertContext::shouldNotAnimate = true;
        // The action receives true only for button index 0.
        action(buttonIndex == 0);
        SweetAlertContext::shouldNotAnimate = false;
    }
    // Shown again from inside the action: that show stays.
    if (showCount_ != shown) return;
    auto alertView = view();
    // The fade keeps the alert alive until it ends, so the backdrop goes
    // even when the owner lets go of the alert in its own action.
    auto keep = std::static_pointer_cast<SweetAlert>(weak_from_this().lock());
    // The weak reference lets the completion tell whether the alert was destroyed during the fade.
    foundation::Weak<SweetAlert> self(this);
    ui::animate(0.5, 0, ui::AnimationOptions::CurveEaseOut, [alertView] { alertView->setAlpha(0); },
                [self, keep, alertView, shown](bool) {
                    SweetAlert* alert = self.get();
                    // With the alert gone, only the backdrop is left to take away.
                    if (!alert) {
                        alertView->removeFromSuperview();
                        return;
                    }
                    // A newer show owns the view now.
                    if (alert->showCount_ != shown) return;
                    alertView->removeFromSuperview();
                    alert->cleanUpAlert();
                    // strongSelf is released last because it may be the final owner of the alert.
                    alert->strongSelf.reset();
                });
}

void SweetAlert::cleanUpAlert() {
    // Drops the animated icon and replaces the card with a fresh empty view, so the next layout
    // starts from an empty card.
    if (animatedView) {
        animatedView->removeFromSuperview();
        animatedView.reset();
    }
    contentView->removeFromSuperview();
    contentView = std::make_shared<ui::View>();
}

// Title only: no subtitle, no icon, one OK button and no action.
SweetAlert& SweetAlert::showAlert(const std::string& title) { return showAlert(title, std::nullopt, AlertStyle::None()); }

SweetAlert& SweetAlert::showAlert(const std::string& title, std::optional<std::string> subTitle, AlertStyle style) {
    return showAlert(title, std::move(subTitle), std::move(style), "OK");
}

SweetAlert& SweetAlert::showAlert(const std::string& title, std::optional<std::string> subTitle, AlertStyle style,
                                  const std::string& buttonTitle, Action action) {
    // Delegates with a fixed button colour, then stores the action, because the inner call resets
    // userAction.
    showAlert(title, std::move(subTitle), std::move(style), buttonTitle, UIColorFromRGB(0xAEDEF4));
    userAction = std::move(action);
    return *this;
}

SweetAlert& SweetAlert::showAlert(const std::string& title, std::optional<std::string> subTitle, AlertStyle style,
                                  const std::string& buttonTitle, ui::Color buttonColor, Action action) {
    // The inner call clears userAction, so the action is stored after it.
    showAlert(title, std::move(subTitle), std::move(style), buttonTitle, buttonColor, std::nullopt, std::nullopt, {});
    userAction = std::move(action);
    return *this;
}

SweetAlert& SweetAlert::showAlert(const std::string& title, std::optional<std::string> subTitle, AlertStyle style,
                                  const std::string& buttonTitle, ui::Color buttonColor,
                                  const std::string& otherButtonTitle, Action action) {
    // The second button is red, and the action receives false when it is tapped.
    showAlert(title, std::move(subTitle), std::move(style), buttonTitle, buttonColor,
              std::optional<std::string>(otherButtonTitle), ui::Color::red(), {});
    userAction = std::move(action);
    return *this;
}

void SweetAlert::showAlert(const std::string& title, std::optional<std::string> subTitle, AlertStyle style,
                           const std::string& buttonTitle, ui::Color buttonColor,
                           std::optional<std::string> otherButtonTitle, std::optional<ui::Color> otherButtonColor,
                           Action action) {
    userAction = std::move(action);

    // The host is the key window's first subview; without one the window
    // itself, and without a key window there is nowhere to show the alert.
    ui::Window* window = ui::Application::shared().keyWindow();
    if (!window) return;
    ui::View* host = window->subviews().empty() ? window : window->subviews().front().get();
    // Counted before anything else, so a fade still pending from an earlier close sees the new
    // show and leaves the view alone.
    ++showCount_;
    auto alertView = view();
    host->addSubview(alertView);
    // Brought to the front so the backdrop covers everything already in the host.
    host->bringSubviewToFront(alertView.get());
    alertView->setFrame(host->bounds());

    setupContentView();
    setupTitleLabel();
    setupSubtitleTextView();

    switch (style.kind()) {
    case AlertStyle::Kind::Success: animatedView = std::make_shared<SuccessAnimatedView>(); break;
    case AlertStyle::Kind::Error: animatedView = std::make_shared<CancelAnimatedView>(); break;
    case AlertStyle::Kind::Warning: animatedView = std::make_shared<InfoAnimatedView>(); break;
    case AlertStyle::Kind::None: animatedView.reset(); break;
    case AlertStyle::Kind::CustomImag:
        // A custom image that cannot be loaded leaves imageView as it was.
        if (auto image = ui::Image::named(style.imageFile())) imageView = std::make_shared<ui::ImageView>(image);
        break;
    }

    titleLabel->setText(title);
    // Without a subtitle the text stays empty from setupSubtitleTextView, so no subtitle block is
    // laid out.
    if (subTitle) subTitleTextView->setText(*subTitle);

    buttons.clear();
    // An empty title adds no first button, so without another button the card ends below its text.
    if (!buttonTitle.empty()) {
        auto button = ui::Button::make(ui::ButtonType::Custom);
        button->setTitle(buttonTitle, ui::ControlState::Normal);
        button->setBackgroundColor(buttonColor);
        button->setUserInteractionEnabled(true);
        // Tag 0 makes closeAlert call the action with true.
        button->setTag(0);
        buttons.push_back(button);
    }
    if (otherButtonTitle && !otherButtonTitle->empty()) {
        auto button = ui::Button::make(ui::ButtonType::Custom);
        button->setTitle(*otherButtonTitle, ui::ControlState::Normal);
        button->setBackgroundColor(otherButtonColor);
        button->addTarget(this, "pressed:", ui::ControlEvents::TouchUpInside);
        // Tag 1 makes the action receive false.
        button->setTag(1);
        buttons.push_back(button);
    }

    // Lays out now so the card has its size before it appears.
    resizeAndRelayout();

    if (SweetAlertContext::shouldNotAnimate) {
        // Shown from inside an alert's action: no appear animation, but the
        // panel must stand at its final look, or a backdrop with nothing
        // visible on it would take every tap.
        showPanel();
        if (animatedView) animatedView->animate();
    } else {
        // Springs the panel to full size and brings the panel and backdrop to full opacity.
        animateAlert();
    }
}

void SweetAlert::showPanel() {
    // The same end state that animateAlert reaches, set at once.
    confirmationScreen->setTransform(ui::AffineTransform::scale(1, 1));
    confirmationScreen->setAlpha(1);
    view()->setAlpha(1);
}

void SweetAlert::animateAlert() {
    auto panel = confirmationScreen;
    auto alertView = view();
    ui::animateWithSpring(0.5, 0, 0.7, 0.8, ui::AnimationOptions::CurveEaseOut, [panel, alertView] {
        panel->setTransform(ui::AffineTransform::scale(1, 1));
        panel->setAlpha(1);
        alertView->setAlpha(1);
    });
}

}  // namespace trevalyne
