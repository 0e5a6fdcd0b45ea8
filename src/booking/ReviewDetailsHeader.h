#pragma once
// Stand-in until the booking screens land: the header's two filled fields.
#include <memory>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace trevalyne {

class ReviewDetailsHeader : public ui::View {
public:
    explicit ReviewDetailsHeader(const ui::Rect& frame = {})
        : ui::View(frame), photo(std::make_shared<ui::ImageView>()), name(std::make_shared<ui::Label>()) {}

    std::shared_ptr<ui::ImageView> photo;
    std::shared_ptr<ui::Label> name;
};

}  // namespace trevalyne
