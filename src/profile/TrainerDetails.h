#pragma once
// The older trainer profile: header and sections in a scroll view with
// "Book" at the bottom. No screen opens it; a creator fills the header, the
// sections and trainerID.
#include <memory>
#include <string>

#include "profile/TrainerDetailsHeader.h"
#include "profile/TrainerInfoView.h"
#include "ui/NextButton.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"

namespace trevalyne {

class TrainerDetails : public ui::ViewController, public ui::ScrollViewDelegate {
public:
    TrainerDetails();

    std::shared_ptr<NextButton> bookButton;
    std::shared_ptr<TrainerDetailsHeader> trainerHeader;
    std::shared_ptr<TrainerInfoView> trainerInfo;
    std::shared_ptr<ui::ScrollView> scrollView;
    std::string trainerID;
    double detailScreenHeight;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void addBackButton();
    void goBack();
    // Without a card on file: the card-only screen; else the booking review.
    void bookTrainer();
    void reviewDetails();
};

}  // namespace trevalyne
