// Pictures of the booking screens at each phone size under <build>/gallery,
// for a person to look at.
#include <gtest/gtest.h>

#include "BookingFixture.h"

using namespace trevalyne;

namespace bookingtest {
namespace {

class BookingGalleryTest : public BookingTest {};

TEST_F(BookingGalleryTest, ReviewScreens) {
    for (ui::Size size : phoneSizes) {
        SCOPED_TRACE(sizeName(size));
        start(size);
        auto review = openReview({"Yoga", "Boxing", "Pilates", "Strength"});
        gallery("booking-review");

        driver->tapText("Edit Class Type");
        driver->advance(0.6);
        gallery("booking-review-class-types");
        driver->tapText("Boxing");
        driver->advance(0.6);

        scrollToEnd(*review);
        driver->tapText("Additional Comments");
        driver->settle();
        auto* editor = presentedScreen<AdditionalComments>();
        ASSERT_TRUE(editor);
        gallery("booking-comment-editor");
        driver->tap(*editor->comments);
        driver->typeText("Please bring resistance bands; I have a sore left knee.");
        driver->tapText("Done");
        driver->settle();
        gallery("booking-review-comment");
    }
}

TEST_F(BookingGalleryTest, RebookingForm) {
    for (ui::Size size : phoneSizes) {
        SCOPED_TRACE(sizeName(size));
        start(size);
        search()->location = "1 Main St";
        auto form = openRebookForm({{"2030-01-05", {"10:00:00", "08:00:00"}}, {"2030-01-04", {"09:00:00"}}});
        driver->advance(0.6);
        gallery("rebook-form-dates");
        driver->tap(*form->timeButton);
        driver->advance(0.6);
        gallery("rebook-form-times");
        driver->tap(*form->timeButton);
        driver->advance(0.6);
        gallery("rebook-form-chosen");
    }
}

}  // namespace
}  // namespace bookingtest
