/*
 * Builds four captioned text sections stacked top to bottom, each a caption label with a wrapping
 * value label right under it. The constructor picks the font sizes from the screen width, then
 * adds the sections in order, because each caption is placed below the value of the section before
 * it.
 */
#include "profile/TrainerInfoView.h"

#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

TrainerInfoView::TrainerInfoView(const ui::Rect& frame)
    : ui::View(frame),
      specialitiesLabel(std::make_shared<ui::Label>()),
      specialities(std::make_shared<ui::Label>()),
      aboutMeLabel(std::make_shared<ui::Label>()),
      aboutMe(std::make_shared<ui::Label>()),
      experienceLabel(std::make_shared<ui::Label>()),
      experience(std::make_shared<ui::Label>()),
      pastCurrentLabel(std::make_shared<ui::Label>()),
      pastCurrent(std::make_shared<ui::Label>()) {
    setTranslatesAutoresizingMaskIntoConstraints(false);
    // Screens narrower than 375 points get 15-point captions and 14-point values instead of 18 and
    // 17; this must happen before the sections are built, since makeSection reads both sizes.
    if (screenWidth() < 375) {
        headerSize = 15;
        textSize = 14;
    }
    makeSpecialties();
    makeAboutMe();
    makeExperience();
    makePastCurrent();
}

// On a 375 by 667 screen this is 375 by 126.75.
ui::Size TrainerInfoView::intrinsicContentSize() const { return {screenWidth(), screenHeight() / 4 - 40}; }

void TrainerInfoView::makeSection(const std::shared_ptr<ui::Label>& caption, const std::string& text,
                                  const std::shared_ptr<ui::Label>& value, ui::Label* above, bool fixedWidth) {
    caption->setTranslatesAutoresizingMaskIntoConstraints(false);
    caption->setText(text);
    caption->setFont(ui::Font::named("SourceSansPro-Regular", headerSize));
    caption->setTextColor(mediumGray());
    addSubview(caption);
    // Captions are half the screen wide and 30 tall, inset 20 from the left; on a 320-wide screen
    // that is 160 wide.
    ui::setSize(*caption, {screenWidth() / 2, 30});
    ui::alignToParent(*caption, ui::Edge::Left, 20);
    if (above) ui::placeBelow(*caption, *above, 10);
    else ui::alignToParent(*caption, ui::Edge::Top, 10);

    value->setTranslatesAutoresizingMaskIntoConstraints(false);
    value->setFont(ui::Font::named("SourceSansPro-Light", textSize));
    value->setTextColor(mediumGray());
    value->setNumberOfLines(0);
    value->setLineBreakMode(ui::LineBreakMode::WordWrap);
    value->sizeToFit();
    addSubview(value);
    // Only Specialties is passed without a fixed width, so it takes the width of its text; the
    // others wrap at screenWidth - 40, which is 280 on a 320-wide screen.
    if (fixedWidth) ui::setWidth(*value, screenWidth() - 40);
    ui::alignToParent(*value, ui::Edge::Left, 20);
    ui::placeBelow(*value, *caption, 0);
}

void TrainerInfoView::makeSpecialties() {
    makeSection(specialitiesLabel, "Specialties", specialities, nullptr, false);
}

void TrainerInfoView::makeAboutMe() { makeSection(aboutMeLabel, "About Me", aboutMe, specialities.get(), true); }

void TrainerInfoView::makeExperience() {
    makeSection(experienceLabel, "Years of Experience", experience, aboutMe.get(), true);
}

void TrainerInfoView::makePastCurrent() {
    makeSection(pastCurrentLabel, "Past/Current", pastCurrent, experience.get(), true);
}

}  // namespace trevalyne
