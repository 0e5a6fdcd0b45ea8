/*
 * Builds the side-menu panel, half the screen high on a light grey background. It holds four
 * stacked buttons, a count of upcoming workouts beside "My Workouts" and, for accounts with a plan
 * and sessions left, a remaining-sessions line under "FAQ". All texts are computed once, when the
 * panel is made.
 */
#include "app/Menu.h"

#include <cmath>

#include "backend/AppState.h"
#include "backend/User.h"
#include "foundation/Numbers.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

Menu::Menu(const ui::Rect& frame) : ui::View(frame) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::rgba(0.96, 0.96, 0.96, 1));
    makeButtons();
    makeLabels();
}

ui::Size Menu::intrinsicContentSize() const { return {screenWidth(), screenHeight() / 2}; }

// With no upcoming workouts the label is empty. Three workouts give "( 3 )".
std::string Menu::workoutCountText() {
    const auto count = upcomingWorkouts().size();
    if (count == 0) return "";
    return "( " + std::to_string(count) + " )";
}

std::string Menu::remainingSessionsText() {
    // Counts from the backend may be infinite or huge: shown at the nearest
    // whole number that fits.
    const auto n = foundation::clampedInteger<long long>(std::round(user()->remainingWorkouts));
    return std::to_string(n) + " session(s) remaining";
}

void Menu::makeButtons() {
    homeButton->setTitle("Home");
    addSubview(homeButton);
    ui::centerHorizontallyInParent(*homeButton);
    // Home is pinned to the top, and each later button sits directly under the one before, all
    // centred.
    ui::alignToParent(*homeButton, ui::Edge::Top, 0);

    myWorkoutsButton->setTitle("My Workouts");
    addSubview(myWorkoutsButton);
    ui::centerHorizontallyInParent(*myWorkoutsButton);
    ui::placeBelow(*myWorkoutsButton, *homeButton, 0);

    myAccountButton->setTitle("My Account");
    addSubview(myAccountButton);
    ui::centerHorizontallyInParent(*myAccountButton);
    ui::placeBelow(*myAccountButton, *myWorkoutsButton, 0);

    faqButton->setTitle("FAQ");
    addSubview(faqButton);
    ui::centerHorizontallyInParent(*faqButton);
    ui::placeBelow(*faqButton, *myAccountButton, 0);
}

void Menu::makeLabels() {
    numberOfWorkouts->setText(workoutCountText());
    numberOfWorkouts->setTranslatesAutoresizingMaskIntoConstraints(false);
    numberOfWorkouts->setFont(ui::Font::named("SourceSansPro-Light", 22));
    numberOfWorkouts->setTextColor(trevalyneBlue());
    myWorkoutsButton->addSubview(numberOfWorkouts);
    ui::setSize(*numberOfWorkouts, {60, 30});
    ui::centerVerticallyInParent(*numberOfWorkouts);
    // The count is 60 by 30, 140 points in from the "My Workouts" button's left edge and
    // vertically centred in it.
    ui::alignToParent(*numberOfWorkouts, ui::Edge::Left, 140);

    // Whether the line shows at all is fixed when the panel is made.
    const auto& account = *user();
    // With no plan, or exactly zero remaining, the label is never added. A fraction such as 0.4
    // passes this check and rounds to "0 session(s) remaining".
    if (account.passport == 0 || account.remainingWorkouts == 0) return;
    remainingSessions->setTranslatesAutoresizingMaskIntoConstraints(false);
    remainingSessions->setText(remainingSessionsText());
    remainingSessions->setFont(ui::Font::named("SourceSansPro-Regular", 20));
    remainingSessions->setTextColor(ui::Color::rgba(0.2, 0.2, 0.2, 1));
    addSubview(remainingSessions);
    ui::setSize(*remainingSessions, {screenWidth(), 40});
    // Ten points under "FAQ" and 20 from the left, as wide as the screen.
    ui::placeBelow(*remainingSessions, *faqButton, 10);
    ui::alignToParent(*remainingSessions, ui::Edge::Left, 20);
}

}  // namespace trevalyne
