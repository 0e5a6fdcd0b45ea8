/*
 * Checks the look and layout of InfoTextField and PhotoOptionsMenu. Each test opens a fresh screen
 * with KitTest::screen and pins the view with the Layout helpers. It then runs layout() and either
 * compares window-coordinate frames from frameOf against expected numbers or reads styling
 * straight off the view. screen() must come before the view is built or added, and layout() before
 * any frame is read, because constraints are resolved only then.
 */
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "ui/ColorPalette.h"
#include "ui/InfoTextField.h"
#include "ui/Layout.h"
#include "ui/PhotoOptionsMenu.h"

using namespace trevalyne;

namespace {

class FormViewsTest : public kittest::KitTest {};

TEST_F(FormViewsTest, FieldHairlineIsAsWideAsTheFieldAlongItsBottom) {
    // Three widths show that the hairline follows the field's width rather than a fixed size.
    for (double width : {120.0, 280.0, 335.0}) {
        SCOPED_TRACE(width);
        ui::View& view = screen({375, 667});
        auto field = std::make_shared<InfoTextField>();
        view.addSubview(field);
        ui::setSize(*field, {width, 40});
        ui::alignToParent(*field, ui::Edge::Left, 20);
        ui::alignToParent(*field, ui::Edge::Top, 100);
        layout();
        // The field's top is 100 and its height 40, so its bottom is 140; a 0.5-thick line at y
        // 139.5 ends exactly on that edge and starts at the field's x of 20.
        kittest::expectRect(frameOf(*field->line), {20, 139.5, width, 0.5});
        EXPECT_EQ(field->line->backgroundColor(), mediumGray());
    }
}

TEST_F(FormViewsTest, FieldIsClearGreyLightAndAsksForTheNextField) {
    ui::View& view = screen({320, 568});
    auto field = std::make_shared<InfoTextField>();
    // False means the field is ready for the constraint helpers used below, such as setSize and
    // centerInParent.
    EXPECT_FALSE(field->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(field->backgroundColor(), ui::Color::clear());
    EXPECT_EQ(field->autocorrectionType, ui::TextAutocorrectionType::No);
    EXPECT_EQ(field->returnKeyType, ui::ReturnKeyType::Next);
    EXPECT_EQ(field->textColor(), mediumGray());
    ASSERT_NE(field->font(), nullptr);
    EXPECT_EQ(field->font()->name(), "SourceSansPro-Light");
    EXPECT_EQ(field->font()->pointSize(), 20);
    view.addSubview(field);
    // Tint is checked only after the field has joined the screen's hierarchy.
    EXPECT_EQ(field->tintColor(), trevalyneGreen());

    // Typed text lands in the field.
    ui::setSize(*field, {280, 40});
    // The field is given a size and laid out before the tap, so the tap lands on a real frame.
    ui::centerInParent(*field);
    layout();
    driver->tap(*field);
    driver->typeText("kim@example.com");
    EXPECT_EQ(field->text(), "kim@example.com");
}

TEST_F(FormViewsTest, FieldLineCanBeRecolouredOrRemoved) {
    ui::View& view = screen({320, 568});
    auto field = std::make_shared<InfoTextField>();
    view.addSubview(field);
    ui::setSize(*field, {280, 40});
    ui::centerInParent(*field);
    field->line->setBackgroundColor(ui::Color::white());
    layout();
    EXPECT_EQ(field->line->backgroundColor(), ui::Color::white());
    field->line->removeFromSuperview();
    layout();
    // This passes whether the field no longer lists any subviews or the line has only been
    // detached from its superview.
    EXPECT_TRUE(field->subviews().empty() || field->line->superview() == nullptr);
}

TEST_F(FormViewsTest, PhotoPanelRowsSpanTheScreenLessForty) {
    for (ui::Size size : kittest::phoneSizes) {
        // The trace key packs both dimensions into one number, e.g. 375x667 becomes 375667.
        SCOPED_TRACE(size.width * 1000 + size.height);
        ui::View& view = screen(size);
        auto menu = std::make_shared<PhotoOptionsMenu>();
        view.addSubview(menu);
        ui::setSize(*menu, {size.width, 300});
        ui::alignToParent(*menu, ui::Edge::Left);
        ui::alignToParent(*menu, ui::Edge::Bottom);
        layout();
        const double top = size.height - 300;
        // The menu is 300 tall at the bottom, so on 375x667 its top is 367. Take Photo sits at
        // 387, Choose at 454 (367 + 87) and Cancel at 667 - 80 = 587, which is 20 above the menu's
        // bottom. Each row is 60 high and inset 20 on each side.
        kittest::expectRect(frameOf(*menu->takePhotoButton), {20, top + 20, size.width - 40, 60});
        kittest::expectRect(frameOf(*menu->choosePhotoButton), {20, top + 87, size.width - 40, 60});
        kittest::expectRect(frameOf(*menu->cancelButton), {20, size.height - 80, size.width - 40, 60});
    }
}

TEST_F(FormViewsTest, PhotoPanelTitlesAndColours) {
    screen({375, 667});
    // The menu is never added to the screen; screen() is still called so that the kit metrics are
    // fresh.
    PhotoOptionsMenu menu;
    EXPECT_EQ(menu.backgroundColor(), ui::Color::white(1, 0.8));
    EXPECT_EQ(menu.takePhotoButton->currentTitle(), "Take Photo");
    EXPECT_EQ(menu.choosePhotoButton->currentTitle(), "Choose from Library");
    EXPECT_EQ(menu.cancelButton->currentTitle(), "Cancel");
    EXPECT_EQ(menu.cancelButton->currentTitleColor(), trevalyneRed());
    EXPECT_EQ(menu.takePhotoButton->currentTitleColor(), mediumGray());
    // No button has a target-action pair, so a host must wire all three itself.
    EXPECT_EQ(menu.takePhotoButton->targetActionCount(), 0u);
    EXPECT_EQ(menu.choosePhotoButton->targetActionCount(), 0u);
    EXPECT_EQ(menu.cancelButton->targetActionCount(), 0u);
}

TEST_F(FormViewsTest, PhotoPanelCancelFollowsTheBottomOfATallerPanel) {
    ui::View& view = screen({375, 667});
    auto menu = std::make_shared<PhotoOptionsMenu>();
    view.addSubview(menu);
    ui::setSize(*menu, {375, 400});
    ui::alignToParent(*menu, ui::Edge::Left);
    ui::alignToParent(*menu, ui::Edge::Top);
    layout();
    // With a 400-tall panel at y 0, Cancel still ends 20 above the bottom (380), while Choose
    // stays 87 from the top.
    EXPECT_NEAR(frameOf(*menu->cancelButton).maxY(), 380, 0.01);
    EXPECT_NEAR(frameOf(*menu->choosePhotoButton).y(), 87, 0.01);
}

}  // namespace
