/*
 * Runs the side menu for a host view controller. The constructor registers named actions on the
 * host that forward to this object; the bar button, the panel rows and the backdrop tap all target
 * the host by those names. openOrClosed adds the backdrop and the panel to the host's view and
 * animates the panel down by half the screen plus slideOffset. On closing, the completion removes
 * both unless the menu was opened again. Each entry closes the menu and then pushes its screen
 * without animation.
 */
#include "app/SideMenuHost.h"

#include "account/MyAccount.h"
#include "app/FAQ.h"
#include "backend/AppState.h"
#include "backend/User.h"
#include "auth/SignInCompletion.h"
#include "payment/PassportMenu.h"
#include "search/TrainerFilter.h"
#include "ui/Animation.h"
#include "ui/BarButtonItem.h"
#include "ui/ColorPalette.h"
#include "ui/GestureRecognizer.h"
#include "ui/Image.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"
#include "ui/TrevalyneAssets.h"
#include "workouts/MyWorkouts.h"

namespace trevalyne {

SideMenuHost::SideMenuHost(ui::ViewController& host) : SideMenuHost(host, Options{}) {}

SideMenuHost::SideMenuHost(ui::ViewController& host, Options options) : host_(host), options_(options) {
    host_.defineAction("toggleMenu:", [this](foundation::Object* sender) { toggleMenu(sender); });
    host_.defineAction("goToHome", [this](foundation::Object*) { goToHome(); });
    host_.defineAction("goToFAQ", [this](foundation::Object*) { goToFAQ(); });
    host_.defineAction("goToWorkouts", [this](foundation::Object*) { goToWorkouts(); });
    host_.defineAction("goToAccount", [this](foundation::Object*) { goToAccount(); });
    host_.defineAction("logout", [this](foundation::Object*) { logout(); });
    // The passport action exists only with this option, the same condition openOrClosed uses to
    // wire the row.
    if (options_.passportEntry) host_.defineAction("goToPassport", [this](foundation::Object*) { goToPassport(); });
}

void SideMenuHost::setUpBar() {
    if (auto* navigation = host_.navigationController()) {
        navigation->setNavigationBarHidden(false);
        navigation->navigationBar()->setBarTintColor(navigationColor());
    }
    host_.navigationItem().setHidesBackButton(true, false);
    menuButton->setFrame({0, 0, 30, 15});
    menuButton->setContentMode(ui::ContentMode::ScaleAspectFit);
    menuButton->setImage(ui::Image::named("menu_icon"), ui::ControlState::Normal);
    menuButton->accessibilityLabel = "Menu";
    host_.navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(menuButton), false);
    // The target is the host, so a tap reaches toggleMenu through the action registered in the
    // constructor.
    menuButton->addTarget(&host_, "toggleMenu:", ui::ControlEvents::TouchUpInside);
}

void SideMenuHost::toggleMenu(foundation::Object*) { openOrClosed(!isOpen); }

void SideMenuHost::openOrClosed(bool open) {
    // Asking for the current state does nothing, so the views are not added or animated twice.
    if (open == isOpen) return;
    isOpen = open;
    ui::View& view = *host_.view();
    // A scrolling host (the trainer list) places its subviews in content
    // coordinates: follow the distance it was scrolled so that the panel and
    // the backdrop come down over what is on screen.
    double scrolled = 0;
    // The offset plus the top inset is the distance scrolled: an offset of 136 with an inset of 64
    // gives 200.
    if (auto* scroll = dynamic_cast<ui::ScrollView*>(&view)) scrolled = scroll->contentOffset().y + scroll->contentInset().top;

    const ui::Rect screen = screenSize();
    // The backdrop is reset to a full screen at the scrolled position with alpha 0 each time, so
    // the animation fades it from there.
    backgroundFade->setFrame({screen.minX(), screen.minY() + scrolled, screen.width(), screen.height()});
    backgroundFade->setBackgroundColor(ui::Color::white(0, 0.5));
    backgroundFade->setAlpha(0);
    view.addSubview(backgroundFade);
    // One recogniser is enough however often the panel opens.
    while (!backgroundFade->gestureRecognizers().empty())
        backgroundFade->removeGestureRecognizer(backgroundFade->gestureRecognizers().back().get());
    backgroundFade->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(&host_, "toggleMenu:"));

    view.addSubview(menu);
    ui::centerHorizontallyInParent(*menu);
    // The panel's bottom starts at the view's top, out of sight; the animated transform then
    // brings it down.
    ui::placeAbove(*menu, view, 0);

    // The texts are read again on each open and close.
    menu->numberOfWorkouts->setText(Menu::workoutCountText());
    menu->remainingSessions->setText(Menu::remainingSessionsText());

    menu->homeButton->addTarget(&host_, "goToHome", ui::ControlEvents::TouchUpInside);
    menu->faqButton->addTarget(&host_, "goToFAQ", ui::ControlEvents::TouchUpInside);
    menu->myWorkoutsButton->addTarget(&host_, "goToWorkouts", ui::ControlEvents::TouchUpInside);
    if (options_.passportEntry)
        menu->passportButton->addTarget(&host_, "goToPassport", ui::ControlEvents::TouchUpInside);
    menu->myAccountButton->addTarget(&host_, "goToAccount", ui::ControlEvents::TouchUpInside);

    // Opening on a 667-high screen with offset 64 and no scroll moves the panel 397.5 down. Its
    // half-screen height then puts its top 64 below the view's top. Closing returns it to just the
    // scrolled distance.
    const double distance = (open ? screenHeight() / 2 + options_.slideOffset : 0) + scrolled;
    auto panel = menu;
    auto fade = backgroundFade;
    // A weak token lets the completion do nothing once the host is gone.
    std::weak_ptr<char> hostAlive = host_.lifeToken();
    ui::animateWithSpring(
        0.5, 0, 1.0, 0.8, ui::AnimationOptions::CurveEaseOut,
        [panel, fade, distance, open] {
            panel->setTransform(moveViews(distance));
            fade->setAlpha(open ? 1 : 0);
        },
        [this, hostAlive, panel, fade](bool) {
            // If the menu was opened again during the close animation, the views stay.
            if (hostAlive.expired() || isOpen) return;
            fade->removeFromSuperview();
            panel->removeFromSuperview();
        });
}

void SideMenuHost::push(std::shared_ptr<ui::ViewController> screen) {
    if (auto* navigation = host_.navigationController()) navigation->pushViewController(std::move(screen), false);
}

void SideMenuHost::goToHome() {
    // The sender is ignored. An entry is tapped while the menu is open, so this toggle closes it.
    toggleMenu(menu->faqButton.get());
    if (options_.homeEmptiesSearchResults) {
        std::vector<std::shared_ptr<Trainer>>().swap(trainers());
        std::vector<std::shared_ptr<Trainer>>().swap(trevalyneTrainer());
    }
    push(std::make_shared<TrainerFilter>());
}

void SideMenuHost::goToFAQ() {
    toggleMenu(menu->faqButton.get());
    push(std::make_shared<FAQ>());
}

void SideMenuHost::goToWorkouts() {
    toggleMenu(menu->faqButton.get());
    push(std::make_shared<MyWorkouts>());
}

void SideMenuHost::goToAccount() {
    toggleMenu(menu->faqButton.get());
    // Another phone of the account may have changed the e-mail, the number,
    // the plan or the card since they were read: the rows follow a new read.
    if (!user()->accessToken.empty()) user()->readAccountAgain();
    push(std::make_shared<MyAccount>());
}

void SideMenuHost::goToPassport() {
    toggleMenu(menu->faqButton.get());
    push(std::make_shared<PassportMenu>());
}

void SideMenuHost::logout() {
    // Closes a menu left open; a toggle would open a closed one while the
    // screen leaves.
    if (isOpen) openOrClosed(false);
    // The server reply is ignored, so the local sign-out does not wait for it.
    user()->logout(user()->accessToken, [](const auto&, const auto&) {});
    // Signed out here too: after an offline log-out the next account must not
    // find this one's card or plan.
    user()->signOutLocally();
    if (options_.logoutEmptiesSearchResults) {
        std::vector<std::shared_ptr<Trainer>>().swap(trainers());
        std::vector<std::shared_ptr<Trainer>>().swap(trevalyneTrainer());
    }
    // Workouts are always emptied; the search results only with the option.
    std::vector<std::shared_ptr<Workouts>>().swap(upcomingWorkouts());
    std::vector<std::shared_ptr<Workouts>>().swap(pastWorkouts());
    removeStoredToken();
    // Ends at the root of the stack.
    if (auto* navigation = host_.navigationController()) navigation->popToRootViewControllerAnimated(true);
}

}  // namespace trevalyne
