#pragma once
// "My Account": remaining sessions, plan (fixed when the screen is made) and
// card on file (as the backend tells it), the e-mail, phone and password rows with their change screens, and
// "Log Out". Hosts the side menu.
#include <memory>

#include "account/AccountDetails.h"
#include "account/Plan.h"
#include "account/Sessions.h"
#include "app/SideMenuHost.h"
#include "ui/Label.h"
#include "ui/RoundedRectangleButton.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"

namespace trevalyne {

class MyAccount : public ui::ViewController, public ui::ScrollViewDelegate {
public:
    MyAccount();
    ~MyAccount() override;

    SideMenuHost sideMenu{*this, {.logoutEmptiesSearchResults = true}};
    std::shared_ptr<Sessions> sessionsView = std::make_shared<Sessions>();
    std::shared_ptr<Plan> planView = std::make_shared<Plan>();
    std::shared_ptr<AccountDetails> emailView = std::make_shared<AccountDetails>();
    std::shared_ptr<AccountDetails> phoneNumberView = std::make_shared<AccountDetails>();
    std::shared_ptr<AccountDetails> passwordView = std::make_shared<AccountDetails>();
    std::shared_ptr<ui::Label> billingHeader = std::make_shared<ui::Label>();
    ui::ViewPtr billingLine = std::make_shared<ui::View>();
    std::shared_ptr<ui::Label> accountHeader = std::make_shared<ui::Label>();
    ui::ViewPtr headerLine = std::make_shared<ui::View>();
    double headerSize = 16;
    double accountHeaderOffset = 30;
    std::shared_ptr<RoundedRectangleButton> logoutButton = std::make_shared<RoundedRectangleButton>();
    std::shared_ptr<ui::ScrollView> scrollView = std::make_shared<ui::ScrollView>();
    double detailScreenHeight;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void changeEmail();
    void changeNumber();
    void changePassword();

private:
    // The e-mail and phone rows from the account.
    void showContactDetails();
    // The card row: the card on file, "No Card on File" once the backend
    // said there is none, else nothing (a reply still on its way).
    void showCard();
    // The backend answered what card is on file while this screen showed.
    bool cardAnswered_ = false;
    // The plan, its renewal and the sessions remaining, as the account is now.
    void showPlan();
    void makeHeader(ui::Label& header, ui::View& rule, const std::string& text);
    void push(std::shared_ptr<ui::ViewController> screen);
};

}  // namespace trevalyne
