#include "workouts/RateTrainer.h"

#include "app/AppDelegate.h"
#include "auth/AuthSupport.h"
#include "backend/AppState.h"
#include "backend/User.h"
#include "backend/Workouts.h"
#include "sdk/Analytics.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

RateTrainer::RateTrainer() {
    defineAction("save", [this](foundation::Object*) { save(); });
}

void RateTrainer::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("Rate Your Trainer");
    view()->setBackgroundColor(ui::Color::white());
    view()->addSubview(rateTrainerHeader);
    rateTrainerHeader->setTranslatesAutoresizingMaskIntoConstraints(false);
    ui::setSize(*rateTrainerHeader, {screenWidth(), 160});
    ui::centerHorizontallyInParent(*rateTrainerHeader);
    ui::alignToParent(*rateTrainerHeader, ui::Edge::Top, 64);
    view()->addSubview(saveButton);
    saveButton->setTitle("Save", ui::ControlState::Normal);
    saveButton->addTarget(this, "save", ui::ControlEvents::TouchUpInside);
    ui::setSize(*saveButton, {screenWidth(), 60});
    ui::centerHorizontallyInParent(*saveButton);
    ui::alignToParent(*saveButton, ui::Edge::Bottom);
}

void RateTrainer::save() {
    saveButton->setEnabled(false);
    startBusyIndicator(*view());
    auto self = std::static_pointer_cast<RateTrainer>(shared_from_this());
    User::saveReview(user()->accessToken, event_id, comments, rating,
                     [self](const std::optional<std::string>&, const std::optional<net::Error>& error) {
                         stopIndicator();
                         self->saveButton->setEnabled(true);
                         if (error) return;
                         std::vector<std::shared_ptr<Workouts>>().swap(upcomingWorkouts());
                         std::vector<std::shared_ptr<Workouts>>().swap(pastWorkouts());
                         Workouts::getWorkouts(user()->accessToken, [](const auto&, const auto&) {});
                         tracker()->send(sdk::AnalyticsHit::event("User", "Trainer Rated"));
                         self->dismissViewControllerAnimated(true);
                     });
}

}  // namespace trevalyne
