#pragma once
// The underlined single-line input of every form: borderless, clear, with a
// thin grey line along its bottom edge.
#include <memory>

#include "ui/TextField.h"

namespace trevalyne {

class InfoTextField : public ui::TextField {
public:
    explicit InfoTextField(const ui::Rect& frame = {});

    // The bottom hairline; screens may recolour or remove it.
    ui::ViewPtr line;

    void makeLine();
    std::string className() const override { return "InfoTextField"; }
};

}  // namespace trevalyne
