#include "workouts/TrainerRatingComments.h"

#include "foundation/Text.h"
#include "ui/BarButtonItem.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

TrainerRatingComments::TrainerRatingComments() : textViewHeight(screenWidth() / 2 + 70) {
    defineAction("exit", [this](foundation::Object*) { exit(); });
}

void TrainerRatingComments::viewDidLoad() {
    setTitle("Comments");
    view()->setBackgroundColor(ui::Color::white());
    if (screenWidth() < 375) {
        textSize = 18.5;
        textViewHeight = screenWidth() / 2 + 10;
    }

    comments->setTranslatesAutoresizingMaskIntoConstraints(false);
    comments->setTintColor(trevalyneGreen());
    comments->setBackgroundColor(ui::Color::clear());
    automaticallyAdjustsScrollViewInsets = false;
    comments->autocorrectionType = ui::TextAutocorrectionType::No;
    comments->setFont(ui::Font::named("SourceSansPro-Light", textSize));
    showPlaceholder();
    comments->setDelegate(this);
    view()->addSubview(comments);
    ui::setSize(*comments, {screenWidth() - 40, textViewHeight});
    ui::centerHorizontallyInParent(*comments);
    ui::alignToParent(*comments, ui::Edge::Top, 84);

    doneButton->setTitle("Done", ui::ControlState::Normal);
    doneButton->setTitleColor(lightGrayLine(), ui::ControlState::Normal);
    view()->addSubview(doneButton);
    ui::setSize(*doneButton, {screenWidth() / 2, 35});
    ui::centerHorizontallyInParent(*doneButton);
    ui::alignToParent(*doneButton, ui::Edge::Bottom, 250);
}

void TrainerRatingComments::viewWillAppear(bool) {
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false);
        navigation->navigationBar()->setBarTintColor(navigationColor());
    }
    navigationItem().setHidesBackButton(true, false);
    auto cross = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Stop, this, "exit");
    cross->setStyle(ui::BarButtonItemStyle::Done);
    navigationItem().setRightBarButtonItem(cross);
    comments->becomeFirstResponder();
}

void TrainerRatingComments::exit() {
    dismissViewControllerAnimated(true);
    comments->resignFirstResponder();
}

bool TrainerRatingComments::showsPlaceholder() const { return comments->textColor() == trevalyneLightGray(); }

void TrainerRatingComments::showPlaceholder() {
    comments->setText(ratingCommentsPlaceholder);
    comments->setTextColor(trevalyneLightGray());
    comments->setSelectedRange({0, 0});
}

void TrainerRatingComments::reset() { showPlaceholder(); }

bool TrainerRatingComments::textViewShouldChangeTextInRange(ui::TextView* textView, ui::Range range,
                                                            const std::string& replacement) {
    auto result = foundation::replaceUTF16Range(textView->text(), range.location, range.length, replacement);
    if (!result) return false;
    if (result->empty()) {
        showPlaceholder();
        return false;
    }
    if (showsPlaceholder() && !replacement.empty()) {
        // The placeholder goes; the edit then makes the whole text.
        textView->setText("");
        textView->setTextColor(mediumGray());
        textView->setSelectedRange({0, 0});
    }
    return true;
}

void TrainerRatingComments::textViewDidChangeSelection(ui::TextView* textView) {
    if (!isViewLoaded() || !view()->window()) return;
    if (showsPlaceholder() && textView->selectedRange() != ui::Range{0, 0}) textView->setSelectedRange({0, 0});
}

}  // namespace trevalyne
