#pragma once
// A modal alert that draws itself over the current screen: a dimmed
// backdrop and the purchase confirmation panel, which springs up from a
// tenth of its size. Its view is inserted straight into the key window's
// first subview rather than presented. It also carries a general alert card
// (icon, title, subtitle, buttons) laid out by resizeAndRelayout().
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/AlertIcons.h"
#include "ui/Button.h"
#include "ui/ConfirmPurchase.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TextView.h"
#include "ui/ViewController.h"

namespace trevalyne {

// Which icon the alert card shows.
class AlertStyle {
public:
    enum class Kind { Success, Error, Warning, None, CustomImag };
    static AlertStyle Success() { return AlertStyle(Kind::Success); }
    static AlertStyle Error() { return AlertStyle(Kind::Error); }
    static AlertStyle Warning() { return AlertStyle(Kind::Warning); }
    static AlertStyle None() { return AlertStyle(Kind::None); }
    // An image asset of the bundle in place of an icon.
    static AlertStyle CustomImag(std::string imageFile) { return AlertStyle(Kind::CustomImag, std::move(imageFile)); }
    Kind kind() const { return kind_; }
    const std::string& imageFile() const { return imageFile_; }

private:
    explicit AlertStyle(Kind kind, std::string imageFile = {}) : kind_(kind), imageFile_(std::move(imageFile)) {}
    Kind kind_;
    std::string imageFile_;
};

class SweetAlert : public ui::ViewController {
public:
    // Called with isOtherButton (true for the main button and the panel's).
    using Action = std::function<void(bool isOtherButton)>;

    SweetAlert();

    const double kBakcgroundTansperancy = 0.9;
    const double kHeightMargin = 10;
    const double KTopMargin = 20;
    const double kWidthMargin = 10;
    const double kAnimatedViewHeight = 70;
    const double kMaxHeight = 500;
    double kContentWidth = 300;
    const double kButtonHeight = 35;
    double textViewHeight = 90;
    const double kTitleHeight = 30;
    // Keeps the alert alive while set.
    std::shared_ptr<SweetAlert> strongSelf;
    ui::ViewPtr contentView;
    std::shared_ptr<ui::Label> titleLabel;
    std::vector<ui::ButtonPtr> buttons;
    std::shared_ptr<AnimatableView> animatedView;
    std::shared_ptr<ui::ImageView> imageView;
    std::shared_ptr<ui::TextView> subTitleTextView;
    Action userAction;
    const std::string kFont = "Helvetica";
    std::shared_ptr<ConfirmPurchase> confirmationScreen;

    void viewWillAppear(bool animated) override;
    void viewDidLoad() override;
    void setupContentView();
    void setupTitleLabel();
    void setupSubtitleTextView();
    void resizeAndRelayout();
    // Action "pressed:" of every alert button.
    void pressed(ui::Button* sender);
    void viewWillLayoutSubviews() override;
    void buttonTapped(ui::Button* sender);
    void closeAlert(int buttonIndex);
    void cleanUpAlert();

    SweetAlert& showAlert(const std::string& title);
    SweetAlert& showAlert(const std::string& title, std::optional<std::string> subTitle, AlertStyle style);
    SweetAlert& showAlert(const std::string& title, std::optional<std::string> subTitle, AlertStyle style,
                          const std::string& buttonTitle, Action action = {});
    SweetAlert& showAlert(const std::string& title, std::optional<std::string> subTitle, AlertStyle style,
                          const std::string& buttonTitle, ui::Color buttonColor, Action action = {});
    SweetAlert& showAlert(const std::string& title, std::optional<std::string> subTitle, AlertStyle style,
                          const std::string& buttonTitle, ui::Color buttonColor, const std::string& otherButtonTitle,
                          Action action = {});
    void showAlert(const std::string& title, std::optional<std::string> subTitle, AlertStyle style,
                   const std::string& buttonTitle, ui::Color buttonColor, std::optional<std::string> otherButtonTitle,
                   std::optional<ui::Color> otherButtonColor, Action action);
    void animateAlert();
    // The panel at its final look at once (a show without animation).
    void showPanel();

    // True only while closeAlert runs a user action (shared by all alerts).
    static bool shouldNotAnimate() { return SweetAlertContext::shouldNotAnimate; }

private:
    struct SweetAlertContext {
        static inline bool shouldNotAnimate = false;
    };
    // Counts shows, so that a fade-out finishing after a newer show leaves
    // that show on screen.
    unsigned showCount_ = 0;
};

}  // namespace trevalyne
