#pragma once
// "Passport Options": three plan cards over a background picture, the
// client's own plan bright and the others veiled, and the side menu with a
// passport entry. The cards are for show; nothing but this screen's own
// goToPassport opens it.
#include <memory>

#include "app/SideMenuHost.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/PassportButton.h"
#include "ui/ViewController.h"

namespace trevalyne {

class PassportMenu : public ui::ViewController {
public:
    PassportMenu();

    std::shared_ptr<ui::ImageView> background;
    std::shared_ptr<PassportButton> oneSessionButton;
    std::shared_ptr<PassportButton> fourSessionsButton;
    std::shared_ptr<PassportButton> eightSessionsButton;
    std::shared_ptr<ui::Label> header;
    std::shared_ptr<ui::Label> warning;
    double warningTextSize = 13;
    SideMenuHost sideMenu{*this, {.slideOffset = 104, .passportEntry = true}};

    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Veils every card but the one of the client's plan.
    void getInfo();

private:
    void fillCard(PassportButton& card, ui::Color color, const std::string& name, double sessionPrice,
                  const std::string& info);
};

}  // namespace trevalyne
