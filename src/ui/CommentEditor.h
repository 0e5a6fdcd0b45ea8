#pragma once
// The modal comment editor the review and rating screens present: a large
// text view that carries a grey placeholder sentence as its text (the colour
// tells which state it is in), a "Done" button whose target the presenter
// sets, and a cross that closes the editor keeping the text.
#include <memory>
#include <string>

#include "ui/SmallRectangleButton.h"
#include "ui/TextView.h"
#include "ui/ViewController.h"

namespace trevalyne {

class CommentEditor : public ui::ViewController, public ui::TextViewDelegate {
public:
    std::shared_ptr<ui::TextView> comments = std::make_shared<ui::TextView>();
    std::shared_ptr<SmallRectangleButton> doneButton = std::make_shared<SmallRectangleButton>();
    double textSize = 22;
    double textViewHeight;

    // The most a comment holds, in bytes of UTF-8, as the backend counts:
    // an edit that would pass it puts in only what fits.
    static constexpr std::size_t maxLength = 2000;

    // True while the text view shows the placeholder sentence.
    bool showsPlaceholder() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void exit();
    bool textViewShouldChangeTextInRange(ui::TextView* textView, ui::Range range,
                                         const std::string& replacement) override;
    void textViewDidChangeSelection(ui::TextView* textView) override;

protected:
    // When the editor asks for the keyboard: while its view loads (before the
    // text view is in a window, so the keyboard waits for a tap), or each
    // time it appears.
    enum class Focus { OnLoad, OnAppear };

    CommentEditor(std::string title, std::string placeholder, Focus focus);

    void showPlaceholder();

private:
    std::string title_;
    std::string placeholder_;
    Focus focus_;
};

}  // namespace trevalyne
