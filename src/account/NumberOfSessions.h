#pragma once
// Eight numbered circles; the first `sessionsRemaining` of them green when
// that is a whole number from 1 to 8, all grey otherwise.
#include <array>
#include <memory>

#include "ui/Label.h"
#include "ui/View.h"

namespace trevalyne {

class NumberOfSessions : public ui::View {
public:
    explicit NumberOfSessions(const ui::Rect& frame = {});

    ui::ViewPtr line = std::make_shared<ui::View>();
    ui::LabelPtr title = std::make_shared<ui::Label>();
    ui::LabelPtr session1 = std::make_shared<ui::Label>();
    ui::LabelPtr session2 = std::make_shared<ui::Label>();
    ui::LabelPtr session3 = std::make_shared<ui::Label>();
    ui::LabelPtr session4 = std::make_shared<ui::Label>();
    ui::LabelPtr session5 = std::make_shared<ui::Label>();
    ui::LabelPtr session6 = std::make_shared<ui::Label>();
    ui::LabelPtr session7 = std::make_shared<ui::Label>();
    ui::LabelPtr session8 = std::make_shared<ui::Label>();
    double size = 35;
    double textSize = 20;
    double sessionsRemaining = 0;

    // screenWidth x 50.
    ui::Size intrinsicContentSize() const override;
    std::string className() const override { return "NumberOfSessions"; }

    std::array<ui::Label*, 8> circles() const;
    ui::Label& createCircle(ui::Label& circle, const std::string& text);
    // Colours the circles for `sessionsRemaining`, from grey.
    void displaySessions();
};

}  // namespace trevalyne
