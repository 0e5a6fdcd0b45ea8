#pragma once
// A row of the search form: icon at the left, left-aligned title, thin rule
// along the bottom.
#include <memory>
#include <string>
#include <vector>

#include "ui/Button.h"
#include "ui/ImageView.h"

namespace trevalyne {

class FilterButton : public ui::Button {
public:
    explicit FilterButton(const ui::Rect& frame = {});

    ui::ViewPtr line;
    ui::ImageViewPtr icon;
    // Title size chosen at creation: 18, or 14 on a narrow screen.
    double fontSize = 18;
    static constexpr double narrowFontSize = 14;

    // Shows the first of `forms` (one text, longest form first) that fits the
    // title's width whole, at fontSize or else at narrowFontSize; what fits
    // at neither is drawn smaller still, never cut.
    void setWholeTitle(const std::vector<std::string>& forms);

    // screenWidth x 50.
    ui::Size intrinsicContentSize() const override;
    void makeLine();
    void makeIcon();
    std::string className() const override { return "FilterButton"; }
};

}  // namespace trevalyne
