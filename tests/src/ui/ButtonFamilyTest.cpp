/*
 * Tests the app's button subclasses against screen-size rules and fixed looks. Each test sets a
 * phone size with screen() from KitTest and builds buttons. It then reads their fonts, intrinsic
 * sizes, colours and insets, and after layout() their frames and those of their helper subviews.
 * Sizes come from the screen current when a button is built or first measured, so every test sets
 * the screen before making buttons. PassportButton, the plan card, has its own group covering its
 * sizes, its look, its wrapping info text and its overlay.
 */
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "ui/AddCommentsButton.h"
#include "ui/ColorPalette.h"
#include "ui/ExitButton.h"
#include "ui/FilterButton.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/MenuButton.h"
#include "ui/NextButton.h"
#include "ui/PassportButton.h"
#include "ui/PhotoMenuButton.h"
#include "ui/RoundedRectangleButton.h"
#include "ui/SmallRectangleButton.h"
#include "ui/StarButton.h"
#include "ui/TextButton.h"

using namespace trevalyne;

namespace {

class ButtonFamilyTest : public kittest::KitTest {};

// Returns an empty string when the title label has no font, so a missing font fails as a name
// mismatch rather than a null dereference.
std::string fontName(const ui::Button& button) {
    auto font = button.titleLabel()->font();
    return font ? font->name() : "";
}
// Unlike fontName, this dereferences the font without a check, so the button must have one.
double fontSize(const ui::Button& button) { return button.titleLabel()->font()->pointSize(); }

// Each case pairs a screen size with the expected filter and text fonts and four width-dependent
// intrinsic sizes. Width 320 gets the smaller fonts and a 50-point menu; wider screens get the
// larger fonts and 60.
TEST_F(ButtonFamilyTest, SizesAndTitleFontsFollowTheScreenWidth) {
    struct Case {
        ui::Size screen;
        double filterFont, textFont;
        ui::Size filter, text, menu, comments;
    };
    // Filter and menu take the full screen width, the text button a quarter (375 / 4 = 93.75) and
    // the comments button a half (320 / 2 = 160).
    const Case cases[] = {
        {{320, 480}, 14, 12, {320, 50}, {80, 50}, {320, 50}, {160, 30}},
        {{320, 568}, 14, 12, {320, 50}, {80, 50}, {320, 50}, {160, 30}},
        {{375, 667}, 18, 14, {375, 50}, {93.75, 50}, {375, 60}, {187.5, 30}},
        {{414, 736}, 18, 14, {414, 50}, {103.5, 50}, {414, 60}, {207, 30}},
    };
    for (const Case& c : cases) {
        // The trace packs width and height into one number, e.g. 375667 for 375×667.
        SCOPED_TRACE(c.screen.width * 1000 + c.screen.height);
        screen(c.screen);
        FilterButton filter;
        TextButton text;
        MenuButton menu;
        AddCommentsButton comments;
        EXPECT_EQ(filter.fontSize, c.filterFont);
        EXPECT_EQ(fontSize(filter), c.filterFont);
        EXPECT_EQ(fontSize(text), c.textFont);
        EXPECT_EQ(filter.intrinsicContentSize(), c.filter);
        EXPECT_EQ(text.intrinsicContentSize(), c.text);
        EXPECT_EQ(menu.intrinsicContentSize(), c.menu);
        EXPECT_EQ(comments.intrinsicContentSize(), c.comments);
        // These three keep one size on every screen.
        EXPECT_EQ(SmallRectangleButton().intrinsicContentSize(), (ui::Size{100, 35}));
        EXPECT_EQ(StarButton().intrinsicContentSize(), (ui::Size{45, 45}));
        EXPECT_EQ(ExitButton().intrinsicContentSize(), (ui::Size{24, 24}));
    }
}

// The height field starts at 60 and drops to 50 only when intrinsicContentSize() is first called
// on a narrow screen, so code that reads height before measuring sees 60.
TEST_F(ButtonFamilyTest, MenuButtonKeepsSixtyUntilFirstAskedOnANarrowScreen) {
    screen({320, 568});
    MenuButton menu;
    EXPECT_EQ(menu.height, 60);
    menu.intrinsicContentSize();
    EXPECT_EQ(menu.height, 50);
}

// At width 375 each button type has a fixed title, background, font and size.
TEST_F(ButtonFamilyTest, EachMemberFixesItsLook) {
    screen({375, 667});
    struct Look {
        std::shared_ptr<ui::Button> button;
        std::string title;
        std::optional<ui::Color> background;
        std::string font;
        double size;
    };
    const Look looks[] = {
        {std::make_shared<RoundedRectangleButton>(), "Button Title", ui::Color::clear(), "SourceSansPro-Light", 20},
        {std::make_shared<PhotoMenuButton>(), "Button Title", ui::Color::white(), "SourceSansPro-Light", 20},
        {std::make_shared<NextButton>(), "Next", trevalyneGreen(), "SourceSansPro-Light", 22},
        {std::make_shared<FilterButton>(), "Next", ui::Color::clear(), "SourceSansPro-Light", 18},
        {std::make_shared<MenuButton>(), "Next", ui::Color::clear(), "SourceSansPro-Light", 22},
        {std::make_shared<AddCommentsButton>(), "Additional Comments", ui::Color::white(), "SourceSansPro-Light", 15},
        {std::make_shared<SmallRectangleButton>(), "", ui::Color::white(), "SourceSansPro-Light", 18},
        {std::make_shared<TextButton>(), "", ui::Color::clear(), "SourceSansPro-Light", 14},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.button->className());
        EXPECT_FALSE(look.button->translatesAutoresizingMaskIntoConstraints());
        EXPECT_EQ(look.button->currentTitle(), look.title);
        EXPECT_EQ(look.button->backgroundColor(), look.background);
        EXPECT_EQ(fontName(*look.button), look.font);
        EXPECT_EQ(fontSize(*look.button), look.size);
    }
    // The checks after the loop pick rows by index into looks, so reordering that table changes
    // which button each check reads.
    EXPECT_EQ(looks[0].button->currentTitleColor(), ui::Color::white());
    EXPECT_EQ(looks[0].button->layer().cornerRadius, 5);
    EXPECT_EQ(looks[1].button->currentTitleColor(), mediumGray());
    EXPECT_EQ(looks[1].button->layer().borderWidth, 0.5);
    EXPECT_EQ(looks[1].button->layer().borderColor, lightGrayLine());
    EXPECT_EQ(looks[2].button->currentTitleColor(), ui::Color::white());
    EXPECT_EQ(looks[3].button->contentHorizontalAlignment(), ui::ContentHorizontalAlignment::Left);
    // A left inset of 70 clears the filter's icon and a right inset of 10 keeps the title off the
    // edge; the next test relies on both.
    EXPECT_EQ(looks[3].button->contentEdgeInsets(), (ui::EdgeInsets{0, 70, 0, 10}));
    EXPECT_EQ(looks[4].button->contentEdgeInsets(), (ui::EdgeInsets{0, 20, 0, 0}));
    EXPECT_EQ(looks[6].button->currentTitleColor(), trevalyneGreen());
    EXPECT_EQ(looks[6].button->layer().borderColor, lightGrayLine());
    EXPECT_EQ(looks[7].button->currentTitleColor(), ui::Color::rgba(0.33, 0.39, 0.8));
    EXPECT_EQ(looks[7].button->contentHorizontalAlignment(), ui::ContentHorizontalAlignment::Right);
}

// A filter row's title ends 10 points in from the screen's right edge on
// every phone, 20 after its icon: a long address is cut there, not at the
// edge, and a date of today's length still shows whole.
TEST_F(ButtonFamilyTest, FilterRowTitleEndsInsideTheScreen) {
    for (const ui::Size size : {ui::Size{320, 480}, ui::Size{375, 667}, ui::Size{414, 736}}) {
        SCOPED_TRACE(size.width);
        ui::View& root = screen(size);
        auto address = std::make_shared<FilterButton>();
        auto date = std::make_shared<FilterButton>();
        address->setTitle("6801 Hollywood Blvd, Suite 400, Los Angeles, CA 90028, USA", ui::ControlState::Normal);
        date->setTitle("Tuesday, December 15, 2026 at 12:00\u202fPM", ui::ControlState::Normal);
        root.addSubview(address);
        root.addSubview(date);
        ui::centerHorizontallyInParent(*address);
        ui::centerHorizontallyInParent(*date);
        ui::alignToParent(*address, ui::Edge::Top, 64);
        ui::placeBelow(*date, *address, 0);
        layout();
        // The address title must start at 70 or further right, the left inset, and end by the
        // screen width minus 10, the right inset.
        const ui::Rect title = frameOf(*address->titleLabel());
        EXPECT_GE(title.minX(), 70);
        EXPECT_LE(title.maxX(), size.width - 10);
        const ui::Label& dateTitle = *date->titleLabel();
        // The date title may lose half a point to rounding between its measured width and its
        // laid-out frame, and no more.
        EXPECT_LE(dateTitle.intrinsicContentSize().width, frameOf(dateTitle).width() + 0.5);
    }
}

TEST_F(ButtonFamilyTest, RowButtonsTakeTheirFrameFromTheGivenOrigin) {
    screen({375, 667});
    // The rect passed in supplies only the origin; at width 375 the class fixes the size to 170×50
    // or 160×60.
    EXPECT_EQ(RoundedRectangleButton(ui::Rect{10, 20, 200, 99}).frame(), ui::Rect(10, 20, 170, 50));
    EXPECT_EQ(PhotoMenuButton(ui::Rect{10, 20, 200, 99}).frame(), ui::Rect(10, 20, 160, 60));
}

TEST_F(ButtonFamilyTest, IconButtonsShowImagesAndNoTitle) {
    screen({375, 667});
    StarButton star;
    // The star shows the same gray asset for the normal, highlighted and selected states.
    for (ui::ControlState state : {ui::ControlState::Normal, ui::ControlState::Highlighted, ui::ControlState::Selected}) {
        ASSERT_NE(star.imageForState(state), nullptr);
        EXPECT_EQ(star.imageForState(state)->assetName(), "star_gray");
    }
    EXPECT_EQ(star.currentTitle(), "");
    ExitButton exit;
    ASSERT_NE(exit.currentImage(), nullptr);
    EXPECT_EQ(exit.currentImage()->assetName(), "exit_icon");
    EXPECT_EQ(exit.currentTitle(), "");
}

TEST_F(ButtonFamilyTest, NewSmallRectangleButtonCarriesNoWorkout) {
    screen({375, 667});
    SmallRectangleButton button;
    // These optional fields start empty, so callers must check has_value before reading them.
    EXPECT_FALSE(button.sessionId.has_value());
    EXPECT_FALSE(button.workoutTime.has_value());
    EXPECT_EQ(button.arrayPosition, 0);
    EXPECT_EQ(button.currentTitle(), "");
}

// Each helper line is placed from its button's frame. The next button's 6-point strip runs along
// its bottom at alpha 0.15, and the filter's 0.5-point rule sits on its bottom edge (149.5 = 100 +
// 50 - 0.5). The filter's icon is 20 in and vertically centred (110 = 100 + (50 - 30) / 2). The
// comments button's 120-wide, 1-point line is centred at y 229 (200 + 30 - 1).
TEST_F(ButtonFamilyTest, LinesAndIconSitWhereTheRowsNeedThem) {
    for (ui::Size size : kittest::phoneSizes) {
        SCOPED_TRACE(size.width * 1000 + size.height);
        ui::View& view = screen(size);
        auto next = std::make_shared<NextButton>();
        auto filter = std::make_shared<FilterButton>();
        auto comments = std::make_shared<AddCommentsButton>();
        view.addSubview(next);
        view.addSubview(filter);
        view.addSubview(comments);
        ui::setSize(*next, {size.width, 60});
        ui::alignToParent(*next, ui::Edge::Bottom);
        ui::alignToParent(*next, ui::Edge::Left);
        ui::alignToParent(*filter, ui::Edge::Top, 100);
        ui::alignToParent(*filter, ui::Edge::Left);
        ui::alignToParent(*comments, ui::Edge::Top, 200);
        ui::centerHorizontallyInParent(*comments);
        layout();
        kittest::expectRect(frameOf(*next), {0, size.height - 60, size.width, 60});
        kittest::expectRect(frameOf(*next->line), {0, size.height - 6, size.width, 6});
        EXPECT_EQ(next->line->alpha(), 0.15);
        kittest::expectRect(frameOf(*filter), {0, 100, size.width, 50});
        kittest::expectRect(frameOf(*filter->line), {0, 149.5, size.width, 0.5});
        kittest::expectRect(frameOf(*filter->icon), {20, 110, 30, 30});
        kittest::expectRect(frameOf(*comments), {size.width / 4, 200, size.width / 2, 30});
        kittest::expectRect(frameOf(*comments->line), {size.width / 2 - 60, 229, 120, 1});
    }
}

// With its strip removed, the next button keeps its colour, title and font.
TEST_F(ButtonFamilyTest, NextButtonWithoutItsStripKeepsItsLook) {
    ui::View& view = screen({320, 568});
    auto next = std::make_shared<NextButton>();
    view.addSubview(next);
    ui::setSize(*next, {320, 60});
    next->line->removeFromSuperview();
    layout();
    EXPECT_EQ(next->backgroundColor(), trevalyneGreen());
    EXPECT_EQ(next->currentTitle(), "Next");
    EXPECT_EQ(next->currentTitleColor(), ui::Color::white());
    EXPECT_EQ(fontName(*next), "SourceSansPro-Light");
}

// A button starts with no targets. The host's named action runs only after addTarget, and one tap
// fires TouchUpInside once.
TEST_F(ButtonFamilyTest, ButtonsRunOnlyTheirHostsActions) {
    ui::View& view = screen({375, 667});
    auto button = std::make_shared<RoundedRectangleButton>();
    view.addSubview(button);
    ui::setSize(*button, {345, 50});
    ui::centerInParent(*button);
    layout();
    EXPECT_EQ(button->targetActionCount(), 0u);
    int taps = 0;
    foundation::Object host;
    host.defineAction("logIn", [&](foundation::Object*) { ++taps; });
    button->addTarget(&host, "logIn", ui::ControlEvents::TouchUpInside);
    driver->tap(*button);
    EXPECT_EQ(taps, 1);
}

// The plan card.

TEST_F(ButtonFamilyTest, PlanCardSizesFollowTheScreen) {
    // The card's width is the screen width minus 20, so centring puts it at x = 10. Its height is
    // a third of the screen height less 70, except at 320×480, which gets a fixed 110 instead of
    // 480 / 3 - 70 = 90. A negative titleMargin becomes the top content inset.
    struct Case {
        ui::Size screen;
        double titleSize, textSize, infoMargin, titleMargin;
        ui::Size intrinsic;
    };
    const Case cases[] = {
        {{375, 667}, 27.5, 16, 20, -40, {355, 667.0 / 3 - 70}},
        {{320, 568}, 24, 12, 10, -20, {300, 568.0 / 3 - 70}},
        {{320, 480}, 22, 11, 10, -20, {300, 110}},
        {{414, 736}, 27.5, 16, 20, -40, {394, 736.0 / 3 - 70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.width * 1000 + c.screen.height);
        ui::View& view = screen(c.screen);
        auto card = std::make_shared<PassportButton>();
        EXPECT_EQ(card->titleSize, c.titleSize);
        EXPECT_EQ(card->textSize, c.textSize);
        EXPECT_EQ(card->infoMargin, c.infoMargin);
        EXPECT_EQ(card->titleMargin, c.titleMargin);
        EXPECT_EQ(fontName(*card), "SourceSansPro-Regular");
        EXPECT_EQ(fontSize(*card), c.titleSize);
        EXPECT_EQ(card->info->font()->name(), "SourceSansPro-Bold");
        EXPECT_EQ(card->info->font()->pointSize(), c.textSize);
        EXPECT_EQ(card->contentEdgeInsets(), (ui::EdgeInsets{c.titleMargin, 0, 0, 0}));

        // Placed by its intrinsic size only, as the plan screens do.
        view.addSubview(card);
        ui::centerHorizontallyInParent(*card);
        ui::alignToParent(*card, ui::Edge::Top, 80);
        card->info->setText("Eight sessions a month");
        layout();
        const ui::Rect f = frameOf(*card);
        // Placed only by its intrinsic size, the card has topBar across its top 40 points and the
        // 20×20 arrow 20 points in from the right edge, centred vertically. info spans the full
        // width with its bottom infoMargin above the card's bottom.
        kittest::expectRect(f, {10, 80, c.intrinsic.width, c.intrinsic.height});
        kittest::expectRect(frameOf(*card->topBar), {10, 80, c.intrinsic.width, 40});
        kittest::expectRect(frameOf(*card->arrow), {f.maxX() - 40, f.midY() - 10, 20, 20});
        const ui::Rect info = frameOf(*card->info);
        EXPECT_NEAR(info.maxY(), f.maxY() - c.infoMargin, 0.01);
        EXPECT_NEAR(info.x(), f.x(), 0.01);
        EXPECT_NEAR(info.width(), f.width(), 0.01);
    }
}

TEST_F(ButtonFamilyTest, PlanCardLooksLikeACard) {
    screen({375, 667});
    PassportButton card;
    EXPECT_EQ(card.backgroundColor(), ui::Color::white());
    EXPECT_EQ(card.layer().borderColor, lightGrayLine());
    EXPECT_EQ(card.layer().borderWidth, 0.5);
    EXPECT_EQ(card.layer().cornerRadius, 9);
    // Clipping to bounds keeps the children inside the 9-point rounded corners.
    EXPECT_TRUE(card.clipsToBounds());
    EXPECT_EQ(card.contentVerticalAlignment(), ui::ContentVerticalAlignment::Center);
    EXPECT_EQ(card.topBar->textColor(), mediumGray());
    EXPECT_EQ(card.topBar->textAlignment(), ui::TextAlignment::Center);
    EXPECT_EQ(card.info->numberOfLines(), 0);
    EXPECT_EQ(card.info->lineBreakMode(), ui::LineBreakMode::WordWrap);
    ASSERT_NE(card.arrow->image(), nullptr);
    EXPECT_EQ(card.arrow->image()->assetName(), "right_arrow_gray");
}

// At 320×568 infoMargin is 10. Longer text makes info taller upward, keeping its bottom 10 above
// the card's bottom.
TEST_F(ButtonFamilyTest, PlanCardInfoWrapsUpwardsFromItsMargin) {
    ui::View& view = screen({320, 568});
    auto card = std::make_shared<PassportButton>();
    view.addSubview(card);
    ui::alignToParent(*card, ui::Edge::Top, 80);
    ui::centerHorizontallyInParent(*card);
    card->info->setText("One");
    layout();
    const double oneLine = frameOf(*card->info).height();
    card->info->setText("Billed every month from the day you buy it, cancel any time before it renews");
    // The intrinsic size is invalidated explicitly before the second layout so that the new text's
    // height is measured.
    card->info->invalidateIntrinsicContentSize();
    layout();
    const ui::Rect info = frameOf(*card->info);
    EXPECT_GT(info.height(), oneLine * 1.5);
    EXPECT_NEAR(info.maxY(), frameOf(*card).maxY() - 10, 0.01);
}

// The overlay exists from construction but is attached only by createOverlay(). It then becomes
// the last, topmost subview with the card's own frame.
TEST_F(ButtonFamilyTest, PlanCardOverlayCoversEverythingOnRequest) {
    ui::View& view = screen({375, 667});
    auto card = std::make_shared<PassportButton>();
    view.addSubview(card);
    ui::alignToParent(*card, ui::Edge::Top, 80);
    ui::centerHorizontallyInParent(*card);
    layout();
    EXPECT_EQ(card->overlay->superview(), nullptr);
    card->createOverlay();
    layout();
    EXPECT_EQ(card->overlay->superview(), card.get());
    EXPECT_EQ(card->subviews().back(), card->overlay);
    EXPECT_EQ(card->overlay->backgroundColor(), ui::Color::white(0, 0.3));
    kittest::expectRect(frameOf(*card->overlay), frameOf(*card));
}

}  // namespace
