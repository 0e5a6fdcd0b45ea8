#pragma once
// Stand-in until the booking screens land: the trainer header with photo,
// first name and a divider, sized from the screen.
#include <memory>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace trevalyne {

class ReviewDetailsHeader : public ui::View {
public:
    explicit ReviewDetailsHeader(const ui::Rect& frame = {});

    ui::ImageViewPtr photo = std::make_shared<ui::ImageView>();
    ui::LabelPtr name = std::make_shared<ui::Label>();
    ui::ViewPtr line = std::make_shared<ui::View>();

    // screenWidth wide; screenWidth / 2 - 40 high below a 568-point screen,
    // screenWidth / 2 on a narrow one, screenWidth / 2 + 10 otherwise.
    ui::Size intrinsicContentSize() const override;
    std::string className() const override { return "ReviewDetailsHeader"; }
};

}  // namespace trevalyne
