#pragma once
// Stand-in until the booking screens land: the fields a profile fills.
#include <memory>
#include <string>
#include <vector>

#include "booking/ReviewDetailsHeader.h"
#include "booking/ReviewInfoView.h"
#include "ui/ViewController.h"

namespace trevalyne {

class ReviewDetails : public ui::ViewController {
public:
    ReviewDetails() = default;

    std::vector<std::string> trainerSpecialties;
    std::string trainerID;
    std::shared_ptr<ReviewDetailsHeader> reviewHeader = std::make_shared<ReviewDetailsHeader>();
    std::shared_ptr<ReviewInfoView> reviewInfo = std::make_shared<ReviewInfoView>();
};

}  // namespace trevalyne
