/*
 * Tests the ConfirmPurchase panel: its default texts, colours and subview order, its frames on
 * four screen sizes, where a long promo value is placed, and that no row or note sits under the
 * Confirm button. Each test builds its panel through showPanel, which centres it in a plain screen
 * and runs layout, so frames are read only after layout. The default passport price comes from
 * passport8(), which SetUp sets to 199 before any panel is made.
 */
#include <gtest/gtest.h>

#include "KitTestSupport.h"

#include "backend/AppState.h"
#include "foundation/RunLoop.h"
#include "testing/Driver.h"
#include "ui/ColorPalette.h"
#include "ui/ConfirmPurchase.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

using namespace trevalyne;

namespace {

class ConfirmPurchaseTest : public kittest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // passport8() is written through its returned reference; setting it before any panel
        // exists makes the default price label read $199.
        passport8() = 199;
    }

    // A panel centred in a plain screen of the given size, laid out.
    std::shared_ptr<ConfirmPurchase> showPanel(ui::Size size) {
        ui::View& view = screen(size);
        // An empty rect is enough: the size checked in GeometryFollowsTheScreen comes from layout,
        // not from this frame.
        auto panel = std::make_shared<ConfirmPurchase>(ui::Rect{});
        view.addSubview(panel);
        // Centring is set before layout() so the panel's mid point ends at half the screen's width
        // and height.
        ui::centerInParent(*panel);
        layout();
        return panel;
    }
};

}  // namespace

TEST_F(ConfirmPurchaseTest, NewPanelShowsTheEightSessionDefaults) {
    auto panel = showPanel({320, 568});
    EXPECT_EQ(panel->title->text(), "Confirm Purchase");
    EXPECT_EQ(panel->passportTitle->text(), "8 Sessions");
    EXPECT_EQ(panel->passportPrice->text(), "$199");
    EXPECT_EQ(panel->promoCodeTitle->text(), "promo code");
    EXPECT_EQ(panel->promoCodePrice->text(), "None");
    EXPECT_EQ(panel->paymentTitle->text(), "Payment");
    EXPECT_EQ(panel->paymentTotal->text(), "");
    EXPECT_EQ(panel->infoLabel->text(), "Your pass will automatically renew and you\ncan cancel at any time.");
    EXPECT_EQ(panel->infoLabel->numberOfLines(), 0);
    EXPECT_EQ(panel->infoLabel->textColor(), ui::Color::lightGray());
    EXPECT_EQ(panel->confirmButton->currentTitle(), "Confirm");
    EXPECT_EQ(panel->confirmButton->currentTitleColor(), ui::Color::white());
    EXPECT_EQ(panel->confirmButton->backgroundColor(), trevalyneGreen());
    EXPECT_EQ(panel->confirmButton->layer().borderColor, trevalyneGreen());
    EXPECT_EQ(panel->confirmButton->layer().borderWidth, 0.5);
    EXPECT_EQ(panel->cancelButton->currentTitle(), "Cancel");
    EXPECT_EQ(panel->cancelButton->currentTitleColor(), mediumGray());
    EXPECT_EQ(panel->cancelButton->backgroundColor(), ui::Color::white());
    EXPECT_EQ(panel->cancelButton->layer().borderColor, lightGrayLine());
    EXPECT_EQ(panel->backgroundColor(), ui::Color::white());
    EXPECT_EQ(panel->layer().cornerRadius, 8);
    EXPECT_EQ(panel->passportPrice->textColor(), mediumGray());
    EXPECT_EQ(panel->passportPrice->textAlignment(), ui::TextAlignment::Right);
    EXPECT_TRUE(driver->showsText("Confirm Purchase"));
    EXPECT_TRUE(driver->showsText("$199"));

    // The exact order expected in panel->subviews(), with no extra views allowed.
    const std::vector<ui::View*> order = {panel->title.get(),          panel->passportTitle.get(),
                                          panel->passportPrice.get(),  panel->promoCodeTitle.get(),
                                          panel->promoCodePrice.get(), panel->paymentTitle.get(),
                                          panel->paymentTotal.get(),   panel->line.get(),
                                          panel->infoLabel.get(),      panel->cancelButton.get(),
                                          panel->confirmButton.get()};
    // ASSERT rather than EXPECT, so a count mismatch stops the test before the loop indexes past
    // the end of either list.
    ASSERT_EQ(panel->subviews().size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(panel->subviews()[i].get(), order[i]) << i;

    // The default price is the one held when the panel was made.
    passport8() = 249.5;
    EXPECT_EQ(panel->passportPrice->text(), "$199");
    // A panel built after the change reads the new 249.5, printed without trailing zeros as
    // $249.5, while the earlier panel still shows $199.
    EXPECT_EQ(ConfirmPurchase(ui::Rect{}).passportPrice->text(), "$249.5");
}

TEST_F(ConfirmPurchaseTest, GeometryFollowsTheScreen) {
    // Width is always the screen width minus 40 (375 gives 335). confirmTop is height minus 155
    // and cancel's top is height minus 85, so with 60-point buttons there is a 10-point gap: 412
    // gives Confirm at 257 and Cancel at 327.
    struct Case { ui::Size screen; double width, height, confirmTop; };
    // The narrow phones' panel is as tall as its rows and buttons need.
    for (const auto& c : {Case{{320, 568}, 280, 412, 257}, Case{{375, 667}, 335, 413.5, 258.5},
                          Case{{320, 480}, 280, 412, 257}, Case{{414, 736}, 374, 448, 293}}) {
        auto panel = showPanel(c.screen);
        SCOPED_TRACE(c.screen.width);
        EXPECT_EQ(panel->frame().size, (ui::Size{c.width, c.height}));
        EXPECT_DOUBLE_EQ(panel->frame().midX(), c.screen.width / 2);
        EXPECT_DOUBLE_EQ(panel->frame().midY(), c.screen.height / 2);
        EXPECT_EQ(panel->title->frame(), ui::Rect(0, 20, c.width, 40));
        // Rows 24 points tall, a label as tall as its line about the same middle.
        const double row = std::max(24.0, std::ceil(panel->passportTitle->font()->lineHeight()));
        const double half = (row - 24) / 2;
        EXPECT_EQ(panel->passportTitle->frame().y(), 90 - half);
        EXPECT_EQ(panel->passportTitle->frame().x(), 40);
        EXPECT_EQ(panel->passportTitle->frame().height(), row);
        EXPECT_EQ(panel->promoCodeTitle->frame().y(), 124 - half);
        EXPECT_EQ(panel->promoCodePrice->frame().y(), 124 - half);
        // The separator is inset 25 on each side and 0.5 thick.
        EXPECT_EQ(panel->line->frame(), ui::Rect(25, 162, c.width - 50, 0.5));
        EXPECT_EQ(panel->paymentTitle->frame().y(), 178 - half);
        EXPECT_EQ(panel->paymentTotal->frame().y(), 178 - half);
        EXPECT_EQ(panel->infoLabel->frame().y(), 209);
        EXPECT_EQ(panel->infoLabel->frame().height(), 40);
        EXPECT_DOUBLE_EQ(panel->infoLabel->frame().midX(), c.width / 2);
        EXPECT_EQ(panel->confirmButton->frame(), ui::Rect(25, c.confirmTop, c.width - 50, 60));
        EXPECT_EQ(panel->cancelButton->frame(), ui::Rect(25, c.height - 85, c.width - 50, 60));
        // Value labels keep their right edge 40 from the panel's.
        EXPECT_DOUBLE_EQ(panel->passportPrice->frame().maxX(), c.width - 40);
    }
}

// A longer discount grows leftwards, up to its title: it then shrinks and
// ends with an ellipsis.
TEST_F(ConfirmPurchaseTest, LongerValuesGrowLeftwards) {
    auto panel = showPanel({320, 568});
    panel->promoCodePrice->setText("20% off your first month");
    // Invalidating makes the next layout use the new text's intrinsic width.
    panel->promoCodePrice->invalidateIntrinsicContentSize();
    driver->layout();
    EXPECT_EQ(panel->promoCodePrice->textAlignment(), ui::TextAlignment::Right);
    // On the 320-wide screen the panel is 280 wide, so 280 - 40 = 240.
    EXPECT_DOUBLE_EQ(panel->promoCodePrice->frame().maxX(), 240);
    // Strictly greater: however long the value grows, it never overlaps its title.
    EXPECT_GT(panel->promoCodePrice->frame().minX(), panel->promoCodeTitle->frame().maxX());
    EXPECT_EQ(panel->promoCodePrice->lineBreakMode(), ui::LineBreakMode::TruncateTail);
    EXPECT_EQ(panel->promoCodePrice->frame().height(), panel->promoCodeTitle->frame().height());
}

// What will be charged is seen, and a finger on it buys nothing: on every
// phone the rows and the renewal note lie above Confirm, and the panel lies
// inside the screen.
TEST_F(ConfirmPurchaseTest, RowsAndNoteLieAboveConfirmOnEveryPhone) {
    for (ui::Size size : {ui::Size{320, 480}, ui::Size{320, 568}, ui::Size{375, 667}, ui::Size{414, 736}}) {
        SCOPED_TRACE(size.height);
        auto panel = showPanel(size);
        panel->promoCodePrice->setText("SPRING20");
        panel->paymentTotal->setText("$135.20");
        layout();
        const ui::Rect confirm = panel->confirmButton->frame();
        const std::vector<ui::View*> rows = {panel->passportTitle.get(), panel->promoCodeTitle.get(),
                                             panel->paymentTitle.get(), panel->paymentTotal.get(),
                                             panel->infoLabel.get()};
        for (const ui::View* row : rows) {
            EXPECT_LE(row->frame().maxY(), confirm.minY());
            // A nullptr target converts to window coordinates, which is what the window's hitTest
            // takes.
            const ui::Rect shown = row->convertRect(row->bounds(), nullptr);
            ui::View* touched = driver->window().hitTest({shown.midX(), shown.midY()});
            // ASSERT so that a null hit stops before touched is dereferenced.
            ASSERT_TRUE(touched);
            // A hit on the button itself or on any view inside it counts as touching Confirm.
            EXPECT_FALSE(touched == panel->confirmButton.get() || touched->isDescendantOf(panel->confirmButton.get()));
        }
        EXPECT_TRUE(driver->showsText("$135.20"));
        // The whole panel must fit vertically, including on the 480-point screen.
        const ui::Rect inWindow = panel->convertRect(panel->bounds(), nullptr);
        EXPECT_GE(inWindow.minY(), 0);
        EXPECT_LE(inWindow.maxY(), size.height);
    }
}
