#pragma once
// Header of the booking review and of the rating screen: the trainer's
// photo, first name and a divider, laid out by itself.
#include <memory>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace trevalyne {

class ReviewDetailsHeader : public ui::View {
public:
    explicit ReviewDetailsHeader(const ui::Rect& frame = {});

    std::shared_ptr<ui::ImageView> photo = std::make_shared<ui::ImageView>();
    std::shared_ptr<ui::Label> name = std::make_shared<ui::Label>();
    ui::ViewPtr divider = std::make_shared<ui::View>();

    std::string className() const override { return "ReviewDetailsHeader"; }
};

}  // namespace trevalyne
