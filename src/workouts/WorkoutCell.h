#pragma once
// A row of the workout list: the trainer's round photo, the date and time
// beside it, a divider and an action button in the bottom right corner. The
// list fills the texts, the photo and the button's workout.
#include <memory>
#include <string>
#include <vector>

#include "ui/CollectionViewCell.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/SmallRectangleButton.h"

namespace trevalyne {

class Workouts;

class WorkoutCell : public ui::CollectionViewCell {
public:
    ui::ViewPtr line = std::make_shared<ui::View>();
    ui::ImageViewPtr trainerPhoto = std::make_shared<ui::ImageView>();
    ui::LabelPtr workoutTime = std::make_shared<ui::Label>();

    // The workout the row shows; a finished photo download writes into the
    // row only while it still shows that workout.
    std::string shownSessionId;
    std::weak_ptr<Workouts> shownWorkout;

    SmallRectangleButton& actionButton() const { return *button_; }

    // Shows the first of the time's `forms` (longest first) that fits the
    // row whole, smaller if need be (WholeText).
    void showTime(const std::vector<std::string>& forms);
    static constexpr double timeFontSize = 16;
    static constexpr double timeFloorSize = 14;
    // From the photo's right to 10 points in from the row's right edge.
    static double timeWidth();

protected:
    WorkoutCell(const ui::Rect& frame, std::shared_ptr<SmallRectangleButton> button, const std::string& title,
                ui::Color titleColor);

private:
    void makeCellDivider();
    void photo();
    void time();
    void createButton(const std::string& title, ui::Color titleColor);

    std::shared_ptr<SmallRectangleButton> button_;
};

}  // namespace trevalyne
