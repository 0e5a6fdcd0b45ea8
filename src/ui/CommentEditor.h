#pragma once
// The modal comment editor the review and rating screens present: a large
// text view that carries a grey placeholder sentence as its text (the colour
// tells which state it is in), a "Done" button whose target the presenter
// sets, and a cross that closes the editor keeping the text. Near the bound
// on its length a line under the text view counts what is left.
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
    // "12 characters left", shown from countShownFrom characters left on.
    std::shared_ptr<ui::Label> countLabel = std::make_shared<ui::Label>();
    double textSize = 22;
    double textViewHeight;

    // The most a comment holds, in characters as people count them (an
    // emoji, a flag, a letter with its accents is one): an edit that would
    // pass it puts in only what fits, whole characters only.
    static constexpr std::size_t maxLength = 500;
    static constexpr std::size_t countShownFrom = 100;

    // True while the text view shows the placeholder sentence.
    bool showsPlaceholder() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void exit();
    bool textViewShouldChangeTextInRange(ui::TextView* textView, ui::Range range,
                                         const std::string& replacement) override;
    void textViewDidChangeSelection(ui::TextView* textView) override;
    void textViewDidChange(ui::TextView* textView) override;

protected:
    // When the editor asks for the keyboard: while its view loads (before the
    // text view is in a window, so the keyboard waits for a tap), or each
    // time it appears.
    enum class Focus { OnLoad, OnAppear };

    CommentEditor(std::string title, std::string placeholder, Focus focus);

    void showPlaceholder();

private:
    // The count line as the text now stands.
    void showCount();
    // A text of nothing but blanks and line breaks is no comment: the
    // placeholder comes back before the presenter reads the text.
    void dropBlankComment();
    std::string title_;
    std::string placeholder_;
    Focus focus_;
};

}  // namespace trevalyne
