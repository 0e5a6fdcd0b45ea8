#include "booking/AdditionalComments.h"

#include "app/AppDelegate.h"
#include "foundation/Text.h"
#include "ui/BarButtonItem.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

AdditionalComments::AdditionalComments()
    : comments(std::make_shared<ui::TextView>()),
      doneButton(std::make_shared<SmallRectangleButton>()),
      textViewHeight(screenWidth() / 2 + 70) {
    defineAction("exit", [this](foundation::Object*) { exit(); });
}

bool AdditionalComments::showsPlaceholder() const { return comments->textColor() == trevalyneLightGray(); }

void AdditionalComments::showPlaceholder() {
    comments->setText(placeholder);
    comments->setTextColor(trevalyneLightGray());
    comments->setSelectedRange({0, 0});
}

void AdditionalComments::viewDidLoad() {
    auto root = view();
    setTitle("Additional Comments");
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
    // Asked before the view is in a window, so the keyboard waits for a tap.
    comments->becomeFirstResponder();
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

void AdditionalComments::viewWillAppear(bool) {
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false);
        navigation->navigationBar()->setBarTintColor(navigationColor());
    }
    navigationItem().setHidesBackButton(true, false);
    auto close = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Stop, this, "exit");
    close->setStyle(ui::BarButtonItemStyle::Done);
    navigationItem().setRightBarButtonItem(close);
    if (auto analytics = tracker()) {
        analytics->setScreenName("Additional Comments");
        analytics->send(sdk::AnalyticsHit::screenView());
    }
}

void AdditionalComments::exit() {
    dismissViewControllerAnimated(true);
    comments->resignFirstResponder();
}

bool AdditionalComments::textViewShouldChangeTextInRange(ui::TextView*, ui::Range range,
                                                         const std::string& replacement) {
    const auto left = foundation::replaceUTF16Range(comments->text(), range.location, range.length, replacement);
    if (!left) return false;
    if (left->empty()) {
        showPlaceholder();
        return false;
    }
    if (showsPlaceholder() && !replacement.empty()) {
        comments->setText("");
        comments->setTextColor(mediumGray());
    }
    return true;
}

void AdditionalComments::textViewDidChangeSelection(ui::TextView*) {
    if (!viewIfLoaded() || !viewIfLoaded()->window()) return;
    if (showsPlaceholder()) comments->setSelectedRange({0, 0});
}

}  // namespace trevalyne
