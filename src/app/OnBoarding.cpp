/*
 * Builds a six-page introduction that pages sideways over the start photo, with a page control and
 * a "SKIP" button over it. The constructor makes each page a full-screen view shifted right by its
 * index, so the pages sit side by side in the scroll view's content. viewDidLoad sets up the
 * scroll view, the page control and the skip button, then fills each page with the addLabel,
 * addPicture and addHeadingAndText helpers. The page control and the scroll position keep each
 * other in step. "SKIP" and "Got It" both go to gotIt, which stores "seen" in defaults and pushes
 * the start screen; from then on, each appearance pushes the start screen at once.
 */
#include "app/OnBoarding.h"

#include <cmath>

#include "app/StartScreen.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/RoundedRectangleButton.h"
#include "ui/StartBackdrop.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

namespace {

// The page's x is its index times the screen width; on a 375-wide screen, page 2 starts at 750.
ui::ViewPtr makePage(int index) {
    return std::make_shared<ui::View>(ui::Rect{index * screenWidth(), 0, screenWidth(), screenHeight()});
}

}  // namespace

OnBoarding::OnBoarding()
    : scrollView(std::make_shared<ui::ScrollView>(screenSize())),
      screenOne(makePage(0)),
      screenTwo(makePage(1)),
      screenThree(makePage(2)),
      screenFour(makePage(3)),
      screenFive(makePage(4)),
      screenSix(makePage(5)) {
    // The controls name their targets by action string, so these names must match the ones given
    // to addTarget below.
    defineAction("changePage:", [this](foundation::Object* sender) { changePage(sender); });
    defineAction("gotIt", [this](foundation::Object*) { gotIt(); });
}

// Compares against an engaged "seen", so a missing value or any other string counts as not seen.
bool OnBoarding::introductionSeen() { return defaults().string("onboarding") == std::optional<std::string>("seen"); }

void OnBoarding::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Narrow screens raise the headings to 60 and shrink the text to 14. This must run before the
    // create calls, because addHeadingAndText reads both values.
    if (screenWidth() < 375) {
        topMargin = 60;
        textSize = 14;
    }

    addStartPhoto(*view(), background);

    scrollView->setBackgroundColor(ui::Color::clear());
    // Six page widths, one for each page; the page count below comes from this width.
    scrollView->setContentSize({6 * screenWidth(), screenHeight()});
    scrollView->setShowsHorizontalScrollIndicator(false);
    // Paging makes the view stop on whole page widths, so offset divided by width is close to a
    // whole number at rest.
    scrollView->setPagingEnabled(true);
    scrollView->setDelegate(this);
    view()->addSubview(scrollView);

    pageControl = std::make_shared<ui::PageControl>(
        ui::Rect{0, screenHeight() - 40, scrollView->frame().width(), 20});
    // Content width over frame width: 6w / w gives 6 pages.
    pageControl->setNumberOfPages(static_cast<int>(scrollView->contentSize().width / scrollView->frame().width()));
    pageControl->addTarget(this, "changePage:", ui::ControlEvents::ValueChanged);
    view()->addSubview(pageControl);

    skipButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    skipButton->addTarget(this, "gotIt", ui::ControlEvents::TouchUpInside);
    skipButton->setBackgroundColor(ui::Color::clear());
    skipButton->setTitle("SKIP");
    skipButton->setTitleColor(ui::Color::white());
    skipButton->titleLabel()->setFont(ui::Font::named("SourceSansPro-Light", 20));
    view()->addSubview(skipButton);
    // The skip button is fixed at 40 by 25, 30 from the top and 15 from the right.
    ui::setSize(*skipButton, {40, 25});
    ui::alignToParent(*skipButton, ui::Edge::Top, 30);
    ui::alignToParent(*skipButton, ui::Edge::Right, 15);

    // The pages are built only after topMargin and textSize have their final values.
    createScreenOne();
    createScreenTwo();
    createScreenThree();
    createScreenFour();
    createScreenFive();
    createScreenSix();
}

// The label is centred, green and wraps words with no line limit, so its height grows to hold the
// text at the given width. Callers set its vertical place.
std::shared_ptr<ui::Label> OnBoarding::addLabel(ui::View& page, const std::string& text, const std::string& font,
                                                double size, double width) {
    auto label = std::make_shared<ui::Label>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setText(text);
    label->setFont(ui::Font::named(font, size));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(trevalyneGreen());
    label->setNumberOfLines(0);
    label->setLineBreakMode(ui::LineBreakMode::WordWrap);
    label->sizeToFit();
    // The label joins the page before it is sized and centred against that page.
    page.addSubview(label);
    ui::setWidth(*label, width);
    ui::centerHorizontallyInParent(*label);
    return label;
}

// Only sized here; each caller positions the picture.
std::shared_ptr<ui::ImageView> OnBoarding::addPicture(ui::View& page, const std::string& name, ui::Size size) {
    auto picture = std::make_shared<ui::ImageView>(ui::Image::named(name));
    picture->setTranslatesAutoresizingMaskIntoConstraints(false);
    page.addSubview(picture);
    ui::setSize(*picture, size);
    return picture;
}

// Black 25-point heading at topMargin from the page top, with the body text directly below it (gap
// 0) at textSize.
void OnBoarding::addHeadingAndText(ui::View& page, const std::string& heading, double headingWidth,
                                   const std::string& text, double textWidth) {
    auto title = addLabel(page, heading, "SourceSansPro-Black", 25, headingWidth);
    ui::alignToParent(*title, ui::Edge::Top, topMargin);
    auto body = addLabel(page, text, "SourceSansPro-Regular", textSize, textWidth);
    ui::placeBelow(*body, *title, 0);
}

void OnBoarding::createScreenOne() {
    ui::View& page = *screenOne;
    page.setBackgroundColor(ui::Color::clear());
    auto logo = addPicture(page, "logoWithText", {130, 100});
    ui::centerHorizontallyInParent(*logo);
    ui::alignToParent(*logo, ui::Edge::Top, 114);
    auto heading = addLabel(page, "YOUR WORKOUTS ON DEMAND", "SourceSansPro-Bold", 20, 160);
    ui::placeBelow(*heading, *logo, 15);
    auto text = addLabel(page, "Learn how to use Trevalyne", "SourceSansPro-Regular", 14, 200);
    ui::alignToParent(*text, ui::Edge::Bottom, 185);
    auto swipe = addPicture(page, "swipe_icon", {64, 102});
    ui::centerHorizontallyInParent(*swipe);
    ui::placeBelow(*swipe, *text, 10);
    // Each create method ends by adding its page to the scroll view; makePage's frame has already
    // placed it.
    scrollView->addSubview(screenOne);
}

void OnBoarding::createScreenTwo() {
    ui::View& page = *screenTwo;
    page.setBackgroundColor(ui::Color::clear());
    addHeadingAndText(page, "WHEREVER", 160,
                      "Enter your location and time.\nA trainer will come to you with\ngear.", 250);
    auto message = addPicture(page, "message_icon", {193, 220});
    ui::centerHorizontallyInParent(*message);
    // The message icon is anchored 100 from the bottom. Home sits above it, with park and gym on
    // either side of home and aligned to it with an offset of 25.
    ui::alignToParent(*message, ui::Edge::Bottom, 100);
    auto home = addPicture(page, "home_icon", {68, 68});
    ui::centerHorizontallyInParent(*home);
    ui::placeAbove(*home, *message, 10);
    auto park = addPicture(page, "park_icon", {68, 68});
    ui::placeLeftOf(*park, *home, 10);
    ui::centerVerticallyOn(*park, *home, 25);
    auto gym = addPicture(page, "gym_icon", {68, 68});
    ui::placeRightOf(*gym, *home, 10);
    ui::centerVerticallyOn(*gym, *home, 25);
    scrollView->addSubview(screenTwo);
}

void OnBoarding::createScreenThree() {
    ui::View& page = *screenThree;
    page.setBackgroundColor(ui::Color::clear());
    addHeadingAndText(page, "ONLY THE BEST", 200,
                      "All trainers screened and background\nchecked for quality assurance to help you\nreach your "
                      "specific goals!",
                      screenWidth());
    auto flex = addPicture(page, "flex_icon", {222, 257});
    ui::centerHorizontallyInParent(*flex);
    ui::alignToParent(*flex, ui::Edge::Bottom, 142);
    scrollView->addSubview(screenThree);
}

void OnBoarding::createScreenFour() {
    ui::View& page = *screenFour;
    page.setBackgroundColor(ui::Color::clear());
    addHeadingAndText(page, "GO FOR IT", 200,
                      "With more than 20 types of workouts,\nyou can always find what is right for you.\nPeople of all "
                      "abilities welcome.",
                      screenWidth());
    auto workouts = addPicture(page, "workouts_icon", {287, 247});
    ui::centerHorizontallyInParent(*workouts);
    ui::alignToParent(*workouts, ui::Edge::Bottom, 151);
    scrollView->addSubview(screenFour);
}

void OnBoarding::createScreenFive() {
    ui::View& page = *screenFive;
    page.setBackgroundColor(ui::Color::clear());
    addHeadingAndText(page, "SAFE, EASY PAYMENT", 250,
                      "Add a credit card.\nNo awkward cash, tipping or package sales.\nYour information is safe with "
                      "us.",
                      screenWidth());
    auto secure = addPicture(page, "secure_icon", {175, 195});
    ui::centerHorizontallyInParent(*secure);
    ui::alignToParent(*secure, ui::Edge::Bottom, 174);
    scrollView->addSubview(screenFive);
}

void OnBoarding::createScreenSix() {
    ui::View& page = *screenSix;
    page.setBackgroundColor(ui::Color::clear());
    addHeadingAndText(page, "FRIENDS WELCOME", 250, "Workout one-on-one or with\na small group of your choosing!",
                      screenWidth());
    auto friends = addPicture(page, "friends_icon", {284, 262});
    ui::centerHorizontallyInParent(*friends);
    ui::alignToParent(*friends, ui::Edge::Bottom, 137);
    // The button exists only once viewDidLoad has built the pages. It is screen width minus 30
    // wide, 50 high and 60 from the bottom.
    gotItButton = std::make_shared<RoundedRectangleButton>(ui::Rect{});
    page.addSubview(gotItButton);
    gotItButton->setTitle("Got It");
    gotItButton->setBackgroundColor(trevalyneGreen());
    gotItButton->addTarget(this, "gotIt", ui::ControlEvents::TouchUpInside);
    ui::setSize(*gotItButton, {screenWidth() - 30, 50});
    ui::centerHorizontallyInParent(*gotItButton);
    ui::alignToParent(*gotItButton, ui::Edge::Bottom, 60);
    scrollView->addSubview(screenSix);
}

void OnBoarding::changePage(foundation::Object*) {
    // Ignores the sender and reads the chosen page. Page 3 on a 375-wide screen scrolls, animated,
    // to x = 1125.
    const double x = pageControl->currentPage() * scrollView->frame().width();
    scrollView->setContentOffset({x, 0}, true);
}

void OnBoarding::scrollViewDidEndDecelerating(ui::ScrollView* scrolled) {
    // Runs only when the scroll comes to rest. Rounding turns an offset of 740 at width 375 (1.97)
    // into page 2.
    const double page = std::round(scrolled->contentOffset().x / scrolled->frame().width());
    pageControl->setCurrentPage(static_cast<int>(page));
}

void OnBoarding::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Runs on every appearance, so a return to this screen, such as a pop to the root, pushes the
    // start screen again once the introduction was seen.
    skip();
}

void OnBoarding::skip() {
    // Until the flag is stored, the pages stay on screen.
    if (!introductionSeen()) return;
    if (auto* navigation = navigationController())
        navigation->pushViewController(std::make_shared<StartScreen>(), false);
}

void OnBoarding::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true);
}

void OnBoarding::gotIt() {
    // The flag is stored before the push, so later appearances go through skip. This push is
    // animated, unlike the one in skip.
    defaults().setString("onboarding", "seen");
    if (auto* navigation = navigationController())
        navigation->pushViewController(std::make_shared<StartScreen>(), true);
}

}  // namespace trevalyne
