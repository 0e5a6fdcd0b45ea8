#pragma once
// Four captioned sections of a trainer's profile, one under the other:
// "Specialties", "About Me", "Years of Experience", "Past/Current". Layout
// only; the host fills the values.
#include <memory>

#include "ui/Label.h"
#include "ui/View.h"

namespace trevalyne {

class TrainerInfoView : public ui::View {
public:
    explicit TrainerInfoView(const ui::Rect& frame = {});

    std::shared_ptr<ui::Label> specialitiesLabel;
    std::shared_ptr<ui::Label> specialities;
    std::shared_ptr<ui::Label> aboutMeLabel;
    std::shared_ptr<ui::Label> aboutMe;
    std::shared_ptr<ui::Label> experienceLabel;
    std::shared_ptr<ui::Label> experience;
    std::shared_ptr<ui::Label> pastCurrentLabel;
    std::shared_ptr<ui::Label> pastCurrent;
    double headerSize = 18;
    double textSize = 17;

    // screenWidth by screenHeight / 4 - 40; later sections may run below.
    ui::Size intrinsicContentSize() const override;
    void makeSpecialties();
    void makeAboutMe();
    void makeExperience();
    void makePastCurrent();
    std::string className() const override { return "TrainerInfoView"; }

private:
    // Adds a caption with `text` below `above` (the view's top when null)
    // and its value right under it.
    void makeSection(const std::shared_ptr<ui::Label>& caption, const std::string& text,
                     const std::shared_ptr<ui::Label>& value, ui::Label* above, bool fixedWidth);
};

}  // namespace trevalyne
