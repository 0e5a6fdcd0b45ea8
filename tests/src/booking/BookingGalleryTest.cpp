// Pictures of the booking screens at each phone size under <build>/gallery,
// for a person to look at.
#include <gtest/gtest.h>

#include "BookingFixture.h"

using namespace trevalyne;

namespace bookingtest {
namespace {

// The tests rely wholly on what BookingTest and BookingFixture.h provide.
class BookingGalleryTest : public BookingTest {};

TEST_F(BookingGalleryTest, ReviewScreens) {
    // start(size) runs first for each phone size, and SCOPED_TRACE names the size in any failure
    // message.
    for (ui::Size size : phoneSizes) {
        SCOPED_TRACE(sizeName(size));
        start(size);
        auto review = openReview({"Yoga", "Boxing", "Pilates", "Strength"});
        gallery("booking-review");

        // The class type list is pictured open, then Boxing is tapped in it before the review is
        // scrolled to its end.
        driver->tapText("Edit Class Type");
        driver->advance(0.6);
        gallery("booking-review-class-types");
        driver->tapText("Boxing");
        driver->advance(0.6);

        scrollToEnd(*review);
        driver->tapText("Additional Comments");
        driver->settle();
        auto* editor = presentedScreen<AdditionalComments>();
        // ASSERT ends the whole test, not just this size, when no editor is presented, because the
        // lines after it dereference editor.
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
        // Two dates with the later one first and its two times out of order, so the pictures show
        // how the form orders what it is given.
        auto form = openRebookForm({{"2030-01-05", {"10:00:00", "08:00:00"}}, {"2030-01-04", {"09:00:00"}}});
        driver->advance(0.6);
        gallery("rebook-form-dates");
        driver->tap(*form->timeButton);
        driver->advance(0.6);
        gallery("rebook-form-times");
        // The same timeButton is tapped a second time, and the last picture shows the form after
        // that tap.
        driver->tap(*form->timeButton);
        driver->advance(0.6);
        gallery("rebook-form-chosen");
    }
}

// The longest date (a Wednesday in September, a two-digit day) and
// 100-character names and places: every picture reads whole or visibly
// shortened (the pictures' check).
TEST_F(BookingGalleryTest, TheLongestNamesAndDatesAtEverySize) {
    const std::string name = testsupport::longestName();
    for (ui::Size size : phoneSizes) {
        SCOPED_TRACE(sizeName(size));
        start(size);
        // One name fills the client's first name, the place, the class type and the first class
        // the review offers.
        user()->firstname = name;
        auto& form = *search();
        form.location = name;
        form.classType = name;
        form.fullDate = "Wednesday, September 29, 2021 at 10:30\u202fPM";
        form.date = "2021-09-29";
        form.time = "22:30:00";
        auto review = openReview({name, "Boxing"});
        // This is set after the review opens, so it replaces whatever the review put in its
        // header.
        review->reviewHeader->name->setText(name);
        driver->settle();
        gallery("booking-review-longest");
        // The review is popped without animation so that, once settled, the next screen opens from
        // the same stack.
        navigation->popViewControllerAnimated(false);
        driver->settle();

        auto rebook = openRebookReview();
        rebook->reviewHeader->name->setText(name);
        driver->settle();
        gallery("rebook-review-longest");
        navigation->popViewControllerAnimated(false);
        driver->settle();

        auto rebookForm = openRebookForm({{"2021-09-29", {"22:30:00", "10:30:00"}}});
        // The trainer name and title are set after the form opens, so the pictures show them in
        // place of what the form was given.
        rebookForm->trainerName = name;
        rebookForm->setTitle("Rebook " + name);
        driver->advance(0.6);
        gallery("rebook-form-longest");
        driver->tap(*rebookForm->timeButton);
        driver->advance(0.6);
        gallery("rebook-form-longest-times");
    }
}

}  // namespace
}  // namespace bookingtest
