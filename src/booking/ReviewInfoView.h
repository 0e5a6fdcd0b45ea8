#pragma once
// Stand-in until the booking screens land: the four value rows.
#include <memory>

#include "ui/Label.h"
#include "ui/View.h"

namespace trevalyne {

class ReviewInfoView : public ui::View {
public:
    explicit ReviewInfoView(const ui::Rect& frame = {})
        : ui::View(frame),
          date(std::make_shared<ui::Label>()),
          location(std::make_shared<ui::Label>()),
          classSize(std::make_shared<ui::Label>()),
          classType(std::make_shared<ui::Label>()) {
        classType->setText("Class Type");
    }

    std::shared_ptr<ui::Label> date;
    std::shared_ptr<ui::Label> location;
    std::shared_ptr<ui::Label> classSize;
    std::shared_ptr<ui::Label> classType;
};

}  // namespace trevalyne
