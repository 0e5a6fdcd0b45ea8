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
    // "Done" keeps its place above the keyboard; on a phone too short for
    // both, the text box ends above it instead of running under it.
    const double doneTop = screenHeight() - 250 - 35;
    textViewHeight = std::min(textViewHeight, doneTop - 10 - 84);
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

namespace {

// The longest start of `text` of at most `bytes` bytes that ends between two
// characters as a reader sees them.
std::string startWithin(const std::string& text, std::size_t bytes) {
    std::string out;
    for (const auto& g : foundation::graphemes(text)) {
        if (out.size() + g.size() > bytes) break;
        out += g;
    }
    return out;
}

}  // namespace

bool CommentEditor::textViewShouldChangeTextInRange(ui::TextView*, ui::Range range, const std::string& replacement) {
    const auto left = foundation::replaceUTF16Range(comments->text(), range.location, range.length, replacement);
    if (!left) return false;
    if (left->empty()) {
        showPlaceholder();
        return false;
    }
    const bool replacesPlaceholder = showsPlaceholder() && !replacement.empty();
    // What the edit keeps of the text around it.
    const std::size_t kept = replacesPlaceholder ? 0 : left->size() - replacement.size();
    if (kept + replacement.size() > maxLength && !replacement.empty()) {
        // Typed or pasted past the bound: only what fits goes in.
        const std::string fits = startWithin(replacement, maxLength > kept ? maxLength - kept : 0);
        if (fits.empty()) return false;
        if (replacesPlaceholder) {
            comments->setTextColor(mediumGray());
            range = {0, 0};
        }
        const auto edited = foundation::replaceUTF16Range(replacesPlaceholder ? std::string() : comments->text(),
                                                          range.location, range.length, fits);
        if (!edited) return false;
        comments->setText(*edited);
        comments->setSelectedRange({range.location + foundation::utf16Length(fits), 0});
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

void CommentEditor::textViewDidChangeSelection(ui::TextView*) {
    if (!viewIfLoaded() || !viewIfLoaded()->window()) return;
    if (showsPlaceholder()) comments->setSelectedRange({0, 0});
}

}  // namespace trevalyne
