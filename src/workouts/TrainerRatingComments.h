#pragma once
// The "Comments" editor of a trainer rating: a large text view that starts
// with a grey placeholder sentence, a "Done" button whose target the rating
// screen sets, and a cross that closes the editor keeping the text.
#include <memory>

#include "ui/SmallRectangleButton.h"
#include "ui/TextView.h"
#include "ui/ViewController.h"

namespace trevalyne {

inline constexpr const char* ratingCommentsPlaceholder =
    "Please leave any comments you have about your latest Training Session";

class TrainerRatingComments : public ui::ViewController, public ui::TextViewDelegate {
public:
    TrainerRatingComments();

    std::shared_ptr<ui::TextView> comments = std::make_shared<ui::TextView>();
    std::shared_ptr<SmallRectangleButton> doneButton = std::make_shared<SmallRectangleButton>();
    double textSize = 22;
    double textViewHeight;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void exit();
    bool textViewShouldChangeTextInRange(ui::TextView* textView, ui::Range range,
                                         const std::string& replacement) override;
    void textViewDidChangeSelection(ui::TextView* textView) override;

    // Back to the placeholder (the rating screen starts afresh after a send).
    void reset();

private:
    void showPlaceholder();
    bool showsPlaceholder() const;
};

}  // namespace trevalyne
