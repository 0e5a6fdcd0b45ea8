#include "ui/CommentEditor.h"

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
    defineAction("exit", [this](foundation::Object*) { exit(); });
}

bool CommentEditor::showsPlaceholder() const { return comments->textColor() == trevalyneLightGray(); }

void CommentEditor::showPlaceholder() {
    comments->setText(placeholder_);
    comments->setTextColor(trevalyneLightGray());
    comments->setSelectedRange({0, 0});
}

void CommentEditor::viewDidLoad() {
    auto root = view();
    setTitle(title_);
    root->setBackgroundColor(ui::Color::white());
    if (screenWidth() < 375) {
        textSize = 18.5;
        textViewHeight = screenWidth() / 2 + 10;
    }
    comments->setTranslatesAutoresizingMaskIntoConstraints(false);
    comments->setTintColor(trevalyneGreen());
    comments->setBackgroundColor(ui::Color::clear());
    automaticallyAdjustsScrollViewInsets = false;

    comments->autocorrectionType = ui::TextAutocorrectionType::No;
    showPlaceholder();
    comments->setFont(ui::Font::named("SourceSansPro-Light", textSize));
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
    ui::alignToParent(*doneButton, ui::Edge::Bottom, 250);
}

void CommentEditor::viewWillAppear(bool) {
    installCloseItem(*this);
    if (focus_ == Focus::OnAppear) comments->becomeFirstResponder();
}

void CommentEditor::exit() {
    dismissViewControllerAnimated(true);
    comments->resignFirstResponder();
}

bool CommentEditor::textViewShouldChangeTextInRange(ui::TextView*, ui::Range range, const std::string& replacement) {
    const auto left = foundation::replaceUTF16Range(comments->text(), range.location, range.length, replacement);
    if (!left) return false;
    if (left->empty()) {
        showPlaceholder();
        return false;
    }
    if (showsPlaceholder() && !replacement.empty()) {
        // The placeholder goes (the caret with it, to the start); the edit
        // then makes the whole text.
        comments->setText("");
        comments->setTextColor(mediumGray());
    }
    return true;
}

void CommentEditor::textViewDidChangeSelection(ui::TextView*) {
    if (!viewIfLoaded() || !viewIfLoaded()->window()) return;
    if (showsPlaceholder()) comments->setSelectedRange({0, 0});
}

}  // namespace trevalyne
