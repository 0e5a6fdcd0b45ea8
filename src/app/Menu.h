#pragma once
// The side-menu panel: four entry rows, the count of coming workouts inside
// the "My Workouts" row and, for an account with plan sessions left, a line
// with the sessions remaining. Hosts slide it down from behind the bar.
#include <memory>
#include <string>

#include "ui/Label.h"
#include "ui/MenuButton.h"
#include "ui/View.h"

namespace trevalyne {

class Menu : public ui::View {
public:
    explicit Menu(const ui::Rect& frame = {});

    std::shared_ptr<ui::Label> numberOfWorkouts = std::make_shared<ui::Label>();
    std::shared_ptr<ui::Label> remainingSessions = std::make_shared<ui::Label>();
    std::shared_ptr<MenuButton> homeButton = std::make_shared<MenuButton>();
    std::shared_ptr<MenuButton> myWorkoutsButton = std::make_shared<MenuButton>();
    std::shared_ptr<MenuButton> faqButton = std::make_shared<MenuButton>();
    // Never titled nor shown; only the passport screen wires it.
    std::shared_ptr<MenuButton> passportButton = std::make_shared<MenuButton>();
    std::shared_ptr<MenuButton> myAccountButton = std::make_shared<MenuButton>();

    // screenWidth x screenHeight / 2.
    ui::Size intrinsicContentSize() const override;
    std::string className() const override { return "Menu"; }

    // "( n )" for n coming workouts, empty without any.
    static std::string workoutCountText();
    // "<n> session(s) remaining", n the account's remaining sessions rounded.
    static std::string remainingSessionsText();

private:
    void makeButtons();
    void makeLabels();
};

}  // namespace trevalyne
