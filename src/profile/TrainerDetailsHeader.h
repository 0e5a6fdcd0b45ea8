#pragma once
// The trainer profile's header: the trainer's name, photo and star row.
#include <memory>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"
#include "ui/headerStars.h"

namespace trevalyne {

class TrainerDetailsHeader : public ui::View {
public:
    explicit TrainerDetailsHeader(const ui::Rect& frame = {});

    std::shared_ptr<ui::Label> name = std::make_shared<ui::Label>();
    std::shared_ptr<ui::ImageView> photo = std::make_shared<ui::ImageView>();
    std::shared_ptr<headerStars> stars = std::make_shared<headerStars>();

    std::string className() const override { return "TrainerDetailsHeader"; }
};

}  // namespace trevalyne
