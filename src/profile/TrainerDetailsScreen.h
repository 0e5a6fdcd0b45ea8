#pragma once
// The trainer profile as far as the result list needs it: the trainer, the
// id its reviews are asked for, the specialties count and the header. Until
// the profile subsystem's own screen lands.
#include <memory>
#include <string>

#include "backend/Trainer.h"
#include "profile/TrainerDetailsHeader.h"
#include "ui/CollectionViewController.h"

namespace trevalyne {

class TrainerDetailsScreen : public ui::CollectionViewController {
public:
    TrainerDetailsScreen();

    std::shared_ptr<Trainer> trainerData;
    std::string trainerID;
    double specialtiesCount = 1;
    std::shared_ptr<TrainerDetailsHeader> trainerHeader = std::make_shared<TrainerDetailsHeader>();

    void viewDidLoad() override;
    // Asks for the trainer's reviews.
    void viewWillAppear(bool animated) override;
};

}  // namespace trevalyne
