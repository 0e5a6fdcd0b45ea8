#pragma once
// The one-on-one / small-group switch of the home screen: a green pill
// outline with a green window that slides under the chosen side. It writes
// the choice into search()->classSize ("1-On-1" on creation and on the
// left side, "small-group" on the right).
#include <memory>

#include "ui/Button.h"
#include "ui/Color.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace trevalyne {

class CustomSwitch : public ui::View {
public:
    explicit CustomSwitch(const ui::Rect& frame = {});

    ui::ViewPtr backgroundView;
    std::shared_ptr<ui::Button> onButton;
    std::shared_ptr<ui::Button> offButton;
    ui::ViewPtr buttonWindow;
    std::shared_ptr<ui::Label> onLabel;
    std::shared_ptr<ui::Label> offLabel;
    const ui::Color whiteColor;
    const ui::Color darkGreyColor;
    // false: "1:1" chosen; true: "Group (+$10)" chosen.
    bool isOff = false;

    // screenWidth - 40 by 50.
    ui::Size intrinsicContentSize() const override;
    void toggleSwitch(foundation::Object* sender);
    void onOrOff(bool off);
    std::string className() const override { return "CustomSwitch"; }

private:
    void animateLabel(ui::Label& label, const ui::Color& color);
};

}  // namespace trevalyne
