/*
 * A modal screen for writing a comment of at most maxLength characters. When empty, the text view
 * shows a placeholder, recognised only by its light grey colour, and showCount counts it as zero
 * characters. textViewShouldChangeTextInRange handles every edit. It swaps the placeholder out on
 * the first insertion, and cuts pasted or typed text down to the whole characters that still fit.
 * It also brings the placeholder back when an edit would empty the text. The close cross calls
 * exit().
 */
#include "ui/CommentEditor.h"

#include <algorithm>

#include "foundation/Text.h"
#include "ui/CloseItem.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

CommentEditor::CommentEditor(std::string title, std::string placeholder, Focus focus)
    : textViewHeight(screenWidth() / 2 + 70),
      title_(std::move(title)),
      placeholder_(std::move(placeholder)),
      focus_(focus) {
    // The actions are registered by name so that the close cross ("exit") and the Done button can
    // reach these methods.
    defineAction("exit", [this](foundation::Object*) { exit(); });
    defineAction("dropBlankComment", [this](foundation::Object*) { dropBlankComment(); });
    // Registered before any presenter's target, so it runs first.
    doneButton->addTarget(this, "dropBlankComment", ui::ControlEvents::TouchUpInside);
}

// Typed text is switched to medium grey when it replaces the placeholder, so colour alone tells
// the two apart.
bool CommentEditor::showsPlaceholder() const { return comments->textColor() == trevalyneLightGray(); }

void CommentEditor::showPlaceholder() {
    comments->setText(placeholder_);
    comments->setTextColor(trevalyneLightGray());
    // The caret goes to the start so that typing begins before the placeholder, not inside it.
    comments->setSelectedRange({0, 0});
    showCount();
}

void CommentEditor::showCount() {
    const std::size_t used = showsPlaceholder() ? 0 : foundation::graphemeCount(comments->text());
    // The count is in grapheme clusters, and left stops at 0 rather than wrapping. The line stays
    // hidden until left drops to countShownFrom. It then reads, for example, "3 characters left",
    // "1 character left", or at 0 the red "full" message.
    const std::size_t left = used < maxLength ? maxLength - used : 0;
    countLabel->setHidden(left > countShownFrom);
    if (left > countShownFrom) return;
    if (left == 0) {
        countLabel->setText("The comment is full (" + std::to_string(maxLength) + " characters)");
        countLabel->setTextColor(trevalyneRed());
    } else {
        countLabel->setText(std::to_string(left) + (left == 1 ? " character left" : " characters left"));
        countLabel->setTextColor(mediumGray());
    }
}

void CommentEditor::dropBlankComment() {
    if (showsPlaceholder()) return;
    const std::string& text = comments->text();
    // Only spaces, tabs, CR and LF count as blank. A comment made only of these goes back to the
    // placeholder.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) showPlaceholder();
}

void CommentEditor::viewDidLoad() {
    auto root = view();
    setTitle(title_);
    root->setBackgroundColor(ui::Color::white());
    // On narrow screens the text is 18.5 and the box is half the screen plus 10.
    if (screenWidth() < 375) {
        textSize = 18.5;
        textViewHeight = screenWidth() / 2 + 10;
    }
    // "Done" keeps its place above the keyboard; on a phone too short for
    // both, the text box ends above it instead of running under it.
    const double doneTop = screenHeight() - aboveKeyboard() - 35;
    // The box starts 84 points down and must end at least 10 points above Done's top.
    textViewHeight = std::min(textViewHeight, doneTop - 10 - 84);
    comments->setTranslatesAutoresizingMaskIntoConstraints(false);
    comments->setTintColor(trevalyneGreen());
    comments->setBackgroundColor(ui::Color::clear());
    automaticallyAdjustsScrollViewInsets = false;

    comments->autocorrectionType = ui::TextAutocorrectionType::No;
    showPlaceholder();
    comments->setFont(ui::Font::named("SourceSansPro-Light", textSize));
    // OnLoad focuses here; OnAppear focuses in viewWillAppear.
    if (focus_ == Focus::OnLoad) comments->becomeFirstResponder();
    comments->setDelegate(this);
    root->addSubview(comments);
    ui::setSize(*comments, {screenWidth() - 40, textViewHeight});
    ui::centerHorizontallyInParent(*comments);
    ui::alignToParent(*comments, ui::Edge::Top, 84);

    doneButton->setTitle("Done", ui::ControlState::Normal);
    doneButton->setTitleColor(lightGrayLine(), ui::ControlState::Normal);
    root->addSubview(doneButton);
    ui::setSize(*doneButton, {screenWidth() / 2, 35});
    ui::centerHorizontallyInParent(*doneButton);
    ui::alignToParent(*doneButton, ui::Edge::Bottom, aboveKeyboard());

    // Under the text box, right-aligned with it; on a phone too short for it
    // there, under "Done", still above the keyboard.
    constexpr double countHeight = 20;
    countLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    countLabel->setFont(ui::Font::named("SourceSansPro-Regular", 14));
    countLabel->setTextAlignment(ui::TextAlignment::Right);
    root->addSubview(countLabel);
    ui::setSize(*countLabel, {screenWidth() - 40, countHeight});
    ui::centerHorizontallyInParent(*countLabel);
    // The count goes under the box only if the gap between the box's bottom and Done's top holds
    // its 20 points plus 4.
    if (doneTop - (84 + textViewHeight) >= countHeight + 4) ui::placeBelow(*countLabel, *comments, 2);
    else ui::placeBelow(*countLabel, *doneButton, 4);
    showCount();
}

void CommentEditor::viewWillAppear(bool) {
    // Rebuilt on every appearance, so the bar is right even after another screen has changed it.
    installCloseItem(*this);
    if (focus_ == Focus::OnAppear) comments->becomeFirstResponder();
}

void CommentEditor::exit() {
    // Dismisses first, then drops the keyboard.
    dismissViewControllerAnimated(true);
    comments->resignFirstResponder();
}

bool CommentEditor::textViewShouldChangeTextInRange(ui::TextView*, ui::Range range, const std::string& replacement) {
    // Computes the text as it would be after the edit, using the UTF-16 offsets the text view
    // reports. A range that cannot be applied gives no value, and the edit is refused.
    const auto left = foundation::replaceUTF16Range(comments->text(), range.location, range.length, replacement);
    if (!left) return false;
    // Deleting everything brings the placeholder back instead of leaving an empty box. The edit
    // itself is refused because the text has already been set.
    if (left->empty()) {
        showPlaceholder();
        return false;
    }
    // Only a non-empty insertion replaces the placeholder. A deletion while the placeholder shows
    // is measured against the placeholder's text.
    const bool replacesPlaceholder = showsPlaceholder() && !replacement.empty();
    // The placeholder is no part of the text the edit makes.
    const std::string before = replacesPlaceholder ? std::string() : comments->text();
    const ui::Range at = replacesPlaceholder ? ui::Range{0, 0} : range;
    const auto fits = foundation::replacementWithin(before, at.location, at.length, replacement, maxLength);
    if (!fits) return false;
    // An equal result means the whole replacement fits as typed, and the text view applies it
    // itself.
    if (*fits != replacement) {
        // Typed or pasted past the bound: only the whole characters that fit
        // go in, and the count line says the comment is full.
        if (fits->empty()) {
            // Nothing fits, so the edit is refused and the count is refreshed, which shows the
            // full message.
            showCount();
            return false;
        }
        const auto edited = foundation::replaceUTF16Range(before, at.location, at.length, *fits);
        if (!edited) return false;
        if (replacesPlaceholder) comments->setTextColor(mediumGray());
        comments->setText(*edited);
        // The caret lands right after the inserted part, in UTF-16 units to match the text view's
        // ranges.
        comments->setSelectedRange({at.location + foundation::utf16Length(*fits), 0});
        showCount();
        // Refused because the clipped text was already set above.
        return false;
    }
    if (replacesPlaceholder) {
        // The placeholder goes (the caret with it, to the start); the edit
        // then makes the whole text.
        comments->setText("");
        comments->setTextColor(mediumGray());
    }
    return true;
}

// Refreshes the count after each edit the text view applies itself.
void CommentEditor::textViewDidChange(ui::TextView*) { showCount(); }

void CommentEditor::textViewDidChangeSelection(ui::TextView*) {
    // Selection changes before the view is in a window, such as showPlaceholder during setup, are
    // ignored.
    if (!viewIfLoaded() || !viewIfLoaded()->window()) return;
    // Keeps the caret at the start while the placeholder shows, so a tap cannot place it inside
    // the placeholder.
    if (showsPlaceholder()) comments->setSelectedRange({0, 0});
}

}  // namespace trevalyne
