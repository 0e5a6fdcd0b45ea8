// The review header and summary views on the four phone sizes, as the
// booking review lays them out.
#include <gtest/gtest.h>

#include "BookingFixture.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"

using namespace trevalyne;

namespace bookingtest {
namespace {

// Adds nothing to BookingTest; the tests use its start, openReview, driver, frameInWindow and
// color helpers as they stand.
class ReviewViewsTest : public BookingTest {};

// One row of expected measures, in points, for one screen size: header height, photo side and top
// offset, name and small fonts, then summary height, caption and value fonts, the gap between rows
// and the caption width.
struct SizeCase {
    ui::Size screen;
    double headerHeight, photo, photoTop, nameFont, smallFont;
    double summaryHeight, captionFont, valueFont, gap, captionWidth;
};

// Each captionWidth is a quarter of the screen width: 320/4 = 80, 375/4 = 93.75, 414/4 = 103.5.
// Only the 320x480 row uses the smaller gap of 5.
const SizeCase sizeCases[] = {
    {{320, 480}, 120, 85, 15, 15, 11, 200, 13, 11, 5, 80},
    {{320, 568}, 160, 100, 25, 16, 12, 244, 14, 12, 10, 80},
    {{375, 667}, 197.5, 110, 25, 20, 14, 293.5, 16, 15, 10, 93.75},
    {{414, 736}, 217, 110, 25, 20, 14, 328, 16, 15, 10, 103.5},
};

TEST_F(ReviewViewsTest, HeaderAndSummaryFollowTheScreenSize) {
    for (const auto& c : sizeCases) {
        // Tags every failure inside this loop with the screen size, so a failed check names the
        // row that broke.
        SCOPED_TRACE(sizeName(c.screen));
        // Starting again for each row gives every size its own window, so one row's layout cannot
        // affect the next row's.
        start(c.screen);
        auto review = openReview();
        driver->layout();
        const auto& header = *review->reviewHeader;
        const ui::Rect h = frameInWindow(header);
        // The header sits at window y 64 and spans the full width. On 375x667 that is 64 to 261.5.
        EXPECT_EQ(h, (ui::Rect{0, 64, c.screen.width, c.headerHeight}));
        const ui::Rect photo = frameInWindow(*header.photo);
        EXPECT_EQ(photo.size, (ui::Size{c.photo, c.photo}));
        // The photo's top is measured from the header's top, not from the window.
        EXPECT_DOUBLE_EQ(photo.minY() - h.minY(), c.photoTop);
        EXPECT_DOUBLE_EQ(photo.midX(), c.screen.width / 2);
        // A radius of half the side makes the photo a circle, for example 55 for the 110-point
        // photo.
        EXPECT_DOUBLE_EQ(header.photo->layer().cornerRadius, c.photo / 2);
        EXPECT_DOUBLE_EQ(header.name->font()->pointSize(), c.nameFont);
        EXPECT_EQ(header.name->font()->name(), "SourceSansPro-Regular");
        EXPECT_DOUBLE_EQ(header.approved->font()->pointSize(), c.smallFont);
        // The name is pinned to the header's bottom: 30 high, inset 20 and half the screen wide.
        // On 375x667 its top is 261.5 - 30 = 231.5.
        EXPECT_EQ(frameInWindow(*header.name), (ui::Rect{20, h.maxY() - 30, c.screen.width / 2, 30}));
        EXPECT_EQ(frameInWindow(*header.line), (ui::Rect{0, h.maxY() - 0.5, c.screen.width, 0.5}));
        EXPECT_TRUE(header.certified->text().empty());
        EXPECT_TRUE(header.approved->text().empty());

        const auto& info = *review->reviewInfo;
        const ui::Rect s = frameInWindow(info);
        // The summary starts exactly where the header ends, with no spacing.
        EXPECT_EQ(s, (ui::Rect{0, h.maxY(), c.screen.width, c.summaryHeight}));
        // Captions and values pair by index, in top-to-bottom row order; the gap check below
        // depends on that order.
        const ui::Label* captions[] = {info.classTypeLabel.get(), info.dateLabel.get(), info.locationLabel.get(),
                                       info.paymentLabel.get(), info.classSizeLabel.get(), info.commentsLabel.get()};
        const ui::Label* values[] = {info.classType.get(), info.date.get(), info.location.get(),
                                     info.payment.get(), info.classSize.get(), info.comments.get()};
        EXPECT_DOUBLE_EQ(frameInWindow(*captions[0]).minY() - s.minY(), 20);
        for (int row = 0; row < 6; ++row) {
            SCOPED_TRACE(captions[row]->text());
            const ui::Rect caption = frameInWindow(*captions[row]);
            const ui::Rect value = frameInWindow(*values[row]);
            EXPECT_EQ(caption.size, (ui::Size{c.captionWidth, 20}));
            EXPECT_DOUBLE_EQ(caption.minX(), 20);
            EXPECT_DOUBLE_EQ(captions[row]->font()->pointSize(), c.captionFont);
            EXPECT_EQ(captions[row]->font()->name(), "SourceSansPro-Light");
            EXPECT_EQ(captions[row]->textColor(), lightGray());
            // Each value sits directly under its caption.
            EXPECT_DOUBLE_EQ(value.minY(), caption.maxY());
            EXPECT_DOUBLE_EQ(value.minX(), 20);
            EXPECT_DOUBLE_EQ(values[row]->font()->pointSize(), c.valueFont);
            EXPECT_EQ(values[row]->textColor(), mediumGray());
            if (row > 0) {
                // Measured from the previous row's value bottom to this caption's top.
                EXPECT_DOUBLE_EQ(caption.minY() - frameInWindow(*values[row - 1]).maxY(), c.gap);
            }
        }
        // "Edit Class Type" sits level with its caption at the right edge.
        const ui::Rect edit = frameInWindow(*info.classTypeButton);
        EXPECT_EQ(edit.size, (ui::Size{100, 50}));
        // The edit button is inset 20 from the right edge and centered vertically on the class
        // type caption.
        EXPECT_DOUBLE_EQ(edit.maxX(), c.screen.width - 20);
        EXPECT_DOUBLE_EQ(edit.midY(), frameInWindow(*info.classTypeLabel).midY());
        EXPECT_DOUBLE_EQ(info.paymentButton->titleLabel()->font()->pointSize(), c.valueFont);
        // Comments stay invisible until a comment is taken over.
        EXPECT_EQ(info.commentsLabel->alpha(), 0);
        EXPECT_EQ(info.comments->alpha(), 0);
        // These buttons are not in the view tree at all, rather than just hidden.
        EXPECT_FALSE(info.dateButton->superview());
        EXPECT_FALSE(info.commentsButton->superview());
    }
}

TEST_F(ReviewViewsTest, PromoCodeButtonFollowsThePaymentText) {
    // The bare " ending in " has no brand or digits, so the button must also follow a short label.
    for (const std::string text : {"Visa ending in 4242", "American Express ending in 0005", " ending in "}) {
        SCOPED_TRACE(text);
        auto review = openReview();
        review->reviewInfo->payment->setText(text);
        // Without this the label keeps its old measured width and the button would not move.
        review->reviewInfo->payment->invalidateIntrinsicContentSize();
        driver->layout();
        const ui::Rect payment = frameInWindow(*review->reviewInfo->payment);
        const ui::Rect button = frameInWindow(*review->reviewInfo->paymentButton);
        EXPECT_DOUBLE_EQ(button.minX(), payment.maxX() + 20);
        EXPECT_DOUBLE_EQ(button.midY(), payment.midY());
        EXPECT_EQ(button.size, (ui::Size{100, 40}));
        // Pops the review so that the next openReview starts from the same stack.
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}

// There is no start call, so the fixture's default screen is used; the expected width 375 - 40
// assumes it is 375 wide, with 20-point insets on both sides.
TEST_F(ReviewViewsTest, LongValuesWrapWithinTheRow) {
    auto review = openReview();
    review->reviewInfo->classType->setText(
        "Strength and conditioning with kettlebells, mobility work and a long cool-down stretch");
    review->reviewInfo->classType->invalidateIntrinsicContentSize();
    driver->layout();
    const ui::Rect value = frameInWindow(*review->reviewInfo->classType);
    EXPECT_DOUBLE_EQ(value.width(), 375 - 40);
    // A height above 30 is taken to mean the text wrapped instead of being cut off.
    EXPECT_GT(value.height(), 30);
    // The next row moves down with the taller value and keeps the gap of 10.
    EXPECT_DOUBLE_EQ(frameInWindow(*review->reviewInfo->dateLabel).minY(), value.maxY() + 10);
}

TEST_F(ReviewViewsTest, UnfilledViewsShowTheirDefaults) {
    // The views are built directly, not through openReview, so they show their defaults before any
    // booking data fills them.
    auto header = std::make_shared<ReviewDetailsHeader>();
    auto info = std::make_shared<ReviewInfoView>();
    EXPECT_EQ(info->classType->text(), "Class Type");
    EXPECT_EQ(info->payment->text(), "Amex 7800");
    EXPECT_EQ(info->classSize->text(), "1 on 1");
    EXPECT_EQ(info->date->text(), "");
    EXPECT_EQ(info->paymentButton->titleForState(ui::ControlState::Normal), "+ Promo Code?");
    EXPECT_EQ(info->classTypeButton->titleForState(ui::ControlState::Normal), "Edit Class Type");
    EXPECT_FALSE(header->photo->image());
    EXPECT_EQ(header->photo->backgroundColor(), trevalyneGreen());
    EXPECT_EQ(header->photo->layer().borderColor, lightGrayLine());
    EXPECT_EQ(header->name->text(), "");
}

}  // namespace
}  // namespace bookingtest
