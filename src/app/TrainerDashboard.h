#pragma once
// A trainer's home: the dashboard web page, "Logout" and the invitation icon.
#include <memory>
#include <string>

#include "account/InviteFriends.h"
#include "ui/Button.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"

namespace trevalyne {

class TrainerDashboard : public ui::ViewController {
public:
    TrainerDashboard();

    std::shared_ptr<ui::Button> inviteButton = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    std::shared_ptr<InviteFriends> invite = std::make_shared<InviteFriends>();
    // Shows the dashboard page.
    std::shared_ptr<ui::WebView> terms = std::make_shared<ui::WebView>();
    // Set by the creator before the screen shows.
    std::string trainerURL;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void logout();
    void inviteFriends();

    // Only web addresses are loaded into the page.
    static bool isWebAddress(const std::string& address);
};

}  // namespace trevalyne
