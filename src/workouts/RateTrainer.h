#pragma once
// The rating screen for a finished workout, as far as the home screen needs
// it: the workout's id, the trainer's header and a save that sends the
// rating. Until the workouts subsystem's own screen lands.
#include <memory>
#include <string>

#include "booking/ReviewDetailsHeader.h"
#include "ui/NextButton.h"
#include "ui/ViewController.h"

namespace trevalyne {

class RateTrainer : public ui::ViewController {
public:
    RateTrainer();

    std::string event_id;
    std::shared_ptr<ReviewDetailsHeader> rateTrainerHeader = std::make_shared<ReviewDetailsHeader>();
    std::shared_ptr<NextButton> saveButton = std::make_shared<NextButton>();
    std::string rating = "5";
    std::string comments;

    void viewDidLoad() override;
    // Sends the rating; on success empties and reloads the workouts, reports
    // the event and closes; a failed post keeps the screen open.
    void save();
};

}  // namespace trevalyne
