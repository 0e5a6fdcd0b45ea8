#pragma once
// A white section strip with a thin divider along the bottom edge and a title
// label that a header places with makeLabel().
#include <memory>

#include "ui/CollectionReusableView.h"
#include "ui/Label.h"

namespace trevalyne {

class SectionHeader : public ui::CollectionReusableView {
public:
    ui::ViewPtr line;
    ui::LabelPtr label;

    void makeLabel();
    void makeCellDivider();

protected:
    explicit SectionHeader(const ui::Rect& frame);
};

}  // namespace trevalyne
