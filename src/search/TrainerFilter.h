#pragma once
// Placeholder screen until the trainer search lands: a side-menu host that
// keeps the rating and invitation screens it presents.
#include <memory>

#include "account/InviteFriends.h"
#include "app/SideMenuHost.h"
#include "ui/Button.h"
#include "ui/ViewController.h"
#include "workouts/RateTrainer.h"

namespace trevalyne {

class TrainerFilter : public ui::ViewController {
public:
    TrainerFilter();

    SideMenuHost sideMenu{*this, {.homeEmptiesSearchResults = false}};
    std::shared_ptr<RateTrainer> rate = std::make_shared<RateTrainer>();
    std::shared_ptr<InviteFriends> invite = std::make_shared<InviteFriends>();
    std::shared_ptr<ui::Button> inviteButton = std::make_shared<ui::Button>(ui::ButtonType::Custom);

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void inviteFriends();
    // Asks for a finished workout awaiting a rating and presents `rate` for it.
    void checkForRating();
};

}  // namespace trevalyne
