#pragma once
// The modal "Additional Comments" editor. Its text view carries a grey
// placeholder sentence as text (the colour tells which state it is in). The
// presenting review screen wires "Done" and reads the text; the close item
// only closes.
#include <memory>
#include <string>

#include "ui/SmallRectangleButton.h"
#include "ui/TextView.h"
#include "ui/ViewController.h"

namespace trevalyne {

class AdditionalComments : public ui::ViewController, public ui::TextViewDelegate {
public:
    static constexpr const char* placeholder =
        "Give the trainer any instructions you think are important for him to know.";

    AdditionalComments();

    std::shared_ptr<ui::TextView> comments;
    std::shared_ptr<SmallRectangleButton> doneButton;
    double textSize = 22;
    double textViewHeight;

    // True while the text view shows the placeholder sentence.
    bool showsPlaceholder() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void exit();
    bool textViewShouldChangeTextInRange(ui::TextView* textView, ui::Range range,
                                         const std::string& replacement) override;
    void textViewDidChangeSelection(ui::TextView* textView) override;

private:
    void showPlaceholder();
};

}  // namespace trevalyne
