#pragma once
// The side menu as a screen hosts it: the menu icon in the bar, the panel,
// the dimming backdrop and the open flag, with the toggle, the four entries
// and the log-out. A host screen keeps one as a member, made in its
// initialiser with the host itself, and calls setUpBar() first thing in its
// viewWillAppear. The host answers the actions "toggleMenu:", "goToHome",
// "goToFAQ", "goToWorkouts", "goToAccount", "logout" (and "goToPassport"
// with that option).
#include <memory>

#include "app/Menu.h"
#include "foundation/Object.h"
#include "ui/Button.h"
#include "ui/View.h"
#include "ui/ViewController.h"

namespace trevalyne {

class SideMenuHost {
public:
    struct Options {
        // How far below the view's top the panel's top edge comes to rest.
        double slideOffset = 64;
        // "Home" empties the search results before it pushes (not on the home screen itself).
        bool homeEmptiesSearchResults = true;
        // The log-out also empties the search results (the account screen).
        bool logoutEmptiesSearchResults = false;
        // The panel's passport row is wired to "goToPassport".
        bool passportEntry = false;
    };

    explicit SideMenuHost(ui::ViewController& host);
    SideMenuHost(ui::ViewController& host, Options options);
    SideMenuHost(const SideMenuHost&) = delete;
    SideMenuHost& operator=(const SideMenuHost&) = delete;

    std::shared_ptr<ui::Button> menuButton = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    std::shared_ptr<Menu> menu = std::make_shared<Menu>(ui::Rect{});
    ui::ViewPtr backgroundFade = std::make_shared<ui::View>();
    bool isOpen = false;

    // Bar set-up at the start of every appearance: bar shown and tinted,
    // no back button, the menu icon as the left item.
    void setUpBar();

    void toggleMenu(foundation::Object* sender);
    void openOrClosed(bool open);
    void goToHome();
    void goToFAQ();
    void goToWorkouts();
    void goToAccount();
    void goToPassport();
    void logout();

    const Options& options() const { return options_; }

private:
    void push(std::shared_ptr<ui::ViewController> screen);

    ui::ViewController& host_;
    Options options_;
};

}  // namespace trevalyne
