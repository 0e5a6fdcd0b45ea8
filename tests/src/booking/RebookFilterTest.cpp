// The rebooking form: its first appearance, the place picker, the date and
// time pickers fed by the trainer's free slots, "Apply" and the way back.
#include <gtest/gtest.h>

#include "BookingFixture.h"
#include "foundation/Date.h"
#include "location/PlacesAutocomplete.h"
#include "ui/ColorPalette.h"

using namespace trevalyne;

namespace bookingtest {
namespace {

class RebookFilterTest : public BookingTest {
protected:
    void beforeWindow() override {
        BookingTest::beforeWindow();
        // As the past-workouts list leaves it before opening the form.
        auto& form = *search();
        form.clear();
        form.classType = "Boxing";
        form.location = "1 Main St";
        form.classSize = "small-group";
    }
    void TearDown() override {
        foundation::Locale::setCurrent("en_US");
        foundation::TimeZone::setCurrent("UTC");
        BookingTest::TearDown();
    }
    static ordered_json slots() {
        return {{"2016-03-07", {"09:00:00"}},
                {"2016-03-05", {"10:00:00", "08:00:00"}},
                {"2016-03-06", {"18:00:00"}}};
    }
    static std::string dateShown(const std::string& date) {
        foundation::DateFormatter parser;
        parser.setDateFormat("yyyy-MM-dd");
        parser.setTimeZone(foundation::TimeZone::utc());
        foundation::DateFormatter printer;
        printer.setDateStyle(foundation::DateFormatter::Style::Full);
        printer.setTimeZone(foundation::TimeZone::utc());
        return printer.string(*parser.date(date));
    }
    static std::string timeShown(const std::string& time) {
        foundation::DateFormatter parser;
        parser.setDateFormat("HH:mm:00");
        parser.setTimeZone(foundation::TimeZone::utc());
        foundation::DateFormatter printer;
        printer.setTimeStyle(foundation::DateFormatter::Style::Short);
        printer.setTimeZone(foundation::TimeZone::utc());
        return printer.string(*parser.date(time));
    }
    std::string title(const FilterButton& button) const {
        return button.titleForState(ui::ControlState::Normal).value_or("");
    }
    void closeAlert() {
        driver->tapAlertAction("OK");
        driver->settle();
    }
};

TEST_F(RebookFilterTest, FirstAppearanceOpensTheDatePickerOnTheEarliestDate) {
    auto form = openRebookForm(slots());
    EXPECT_EQ(form->dateArray, (std::vector<std::string>{"2016-03-05", "2016-03-06", "2016-03-07"}));
    EXPECT_EQ(form->pickerDateArray, (std::vector<std::string>{"Saturday, March 5, 2016", "Sunday, March 6, 2016",
                                                               "Monday, March 7, 2016"}));
    EXPECT_EQ(form->storedDate, "2016-03-05");
    EXPECT_EQ(search()->date, "2016-03-05");
    EXPECT_TRUE(form->dateIsOpen);
    EXPECT_EQ(form->datePickerView->numberOfRowsInComponent(0), 3);
    EXPECT_EQ(form->datePickerView->selectedRowInComponent(0), 0);
    EXPECT_EQ(form->datePickerView->alpha(), 1);
    EXPECT_EQ(title(*form->dateButton), "Choose Date");
    EXPECT_EQ(title(*form->timeButton), "Choose Time");
    EXPECT_EQ(title(*form->locationButton), "1 Main St");
    EXPECT_EQ(form->locationButton->icon->tintColor(), trevalyneGreen());
    EXPECT_EQ(form->locationButton->icon->image()->renderingMode(), ui::ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(form->timeButton->transform().ty, 200);
    EXPECT_EQ(form->dateButton->line->transform().ty, 200);
    EXPECT_FALSE(form->dateSelected);
    EXPECT_FALSE(form->timeSelected);
    EXPECT_EQ(screenViews(), std::vector<std::string>{"screenName=Rebook Session Filter"});
    driver->layout();
    const ui::Rect date = frameInWindow(*form->dateButton);
    EXPECT_EQ(frameInWindow(*form->locationButton), (ui::Rect{0, 64, 375, 50}));
    EXPECT_DOUBLE_EQ(date.minY(), 114);
    EXPECT_EQ(frameInWindow(*form->datePickerView), (ui::Rect{0, date.minY() + 50, 375, 180}));
    EXPECT_EQ(frameInWindow(*form->applyFilterButton), (ui::Rect{0, 607, 375, 60}));
}

// The first tap on the time row closes the date picker. Closing it marks the date chosen and shows
// it on the date row. The tap also opens the time picker, which marks the time chosen at once.
// Each advance(0.6) lets the open and close animations run to their end before the checks.
TEST_F(RebookFilterTest, DatesAndTimesFollowTheChoices) {
    auto form = openRebookForm(slots());
    // A tap on the time row closes the date picker first.
    driver->tap(*form->timeButton);
    driver->advance(0.6);
    EXPECT_FALSE(form->dateIsOpen);
    EXPECT_TRUE(form->timeIsOpen);
    // dateSelected is set by closing the date picker and timeSelected by opening the time picker,
    // so both are true after this single tap.
    EXPECT_TRUE(form->dateSelected);
    EXPECT_TRUE(form->timeSelected);
    EXPECT_EQ(title(*form->dateButton), "Saturday, March 5, 2016");
    EXPECT_EQ(form->dateButton->icon->tintColor(), trevalyneGreen());
    // With the date picker closed, the time row moves back from its 200-point offset to 0.
    EXPECT_EQ(form->timeButton->transform().ty, 0);
    // Times keep the backend's order; the first is taken.
    EXPECT_EQ(form->timeArray, (std::vector<std::string>{"10:00:00", "08:00:00"}));
    // Each picker row is the shown form of the matching timeArray entry, so the lists stay the
    // same length and keep the same order.
    EXPECT_EQ(form->pickerTimeArray, (std::vector<std::string>{timeShown("10:00:00"), timeShown("08:00:00")}));
    EXPECT_EQ(search()->time, "10:00:00");
    EXPECT_EQ(form->timePickerView->numberOfRowsInComponent(0), 2);
    // Selecting a row writes the search time straight away, without waiting for the picker to
    // close.
    form->timePickerView->userSelect(1, 0);
    EXPECT_EQ(search()->time, "08:00:00");
    // A second tap on the open time row closes it. Only then does the row's title become the
    // chosen time, and the row's line return to 0.
    driver->tap(*form->timeButton);
    driver->advance(0.6);
    EXPECT_EQ(title(*form->timeButton), timeShown("08:00:00"));
    EXPECT_EQ(form->timeButton->line->transform().ty, 0);

    // Another date takes its own first time and resets the time row.
    driver->tap(*form->dateButton);
    driver->advance(0.6);
    // Row 1 of the sorted dates is 2016-03-06, whose only slot is 18:00:00.
    form->datePickerView->userSelect(1, 0);
    EXPECT_EQ(search()->date, "2016-03-06");
    EXPECT_EQ(search()->time, "18:00:00");
    // visualTime already holds the new time, yet the time row falls back to its placeholder until
    // the time picker is opened again.
    EXPECT_EQ(form->visualTime, timeShown("18:00:00"));
    EXPECT_EQ(title(*form->timeButton), "Choose Time");
    EXPECT_EQ(title(*form->dateButton), "Choose Date");  // until the picker closes
    EXPECT_TRUE(form->timeSelected);
    driver->tap(*form->dateButton);
    driver->advance(0.6);
    EXPECT_EQ(title(*form->dateButton), "Sunday, March 6, 2016");
    // openDate(false) on a picker that is already closed leaves dateIsOpen false and changes
    // nothing else the test can see.
    form->openDate(false);  // already closed: nothing
    EXPECT_FALSE(form->dateIsOpen);
}

// One Apply scenario. The case's slots are handed to openRebookForm, location is written to the
// search form before the form opens, and steps run on the opened form before Apply is tapped.
struct ApplyCase {
    // Label passed to SCOPED_TRACE. The loop also compares it to pick out the case that gets extra
    // checks.
    const char* name;
    ordered_json slots;
    std::string location;
    std::function<void(RebookFilter&, testing::Driver&)> steps;
    // The expected alert title. When it is empty, the case expects the trainer review screen
    // instead of an alert.
    std::string alert;  // empty: the review opens
};

// Each case opens a fresh form, runs its steps, taps Apply and checks either the alert that names
// the first thing not chosen or the review screen. Then it pops back to the root so the next case
// starts clean.
TEST_F(RebookFilterTest, ApplyAsksForWhatIsMissing) {
    // A step that does nothing: the form stays as it first appears, with the date picker open and
    // neither date nor time selected.
    auto closeDate = [](RebookFilter&, testing::Driver&) {};
    const ApplyCase cases[] = {
        {"fresh form", slots(), "1 Main St", closeDate, "Please select the date of your workout"},
        {"date, no time", slots(), "1 Main St",
         [](RebookFilter& f, testing::Driver& d) {
             // Closing the date picker selects 2016-03-05, but no time is chosen. Apply still
             // answers with the date message.
             d.tap(*f.dateButton);
             d.advance(0.6);
         },
         "Please select the date of your workout"},
        {"no place", slots(), "",
         [](RebookFilter& f, testing::Driver& d) {
             // With an empty location, everything else is chosen, so the place message is the one
             // that shows.
             d.tap(*f.timeButton);
             d.advance(0.6);
         },
         "Please select a workout location"},
        {"no free dates", ordered_json::object(), "1 Main St",
         [](RebookFilter& f, testing::Driver& d) {
             // With no free dates, the time tap has nothing to pick, and Apply asks for a date.
             d.tap(*f.timeButton);
             d.advance(0.6);
         },
         "Please select the date of your workout"},
        {"a date without free times", {{"2016-03-05", {"10:00:00"}}, {"2016-03-06", ordered_json::array()}},
         "1 Main St",
         [](RebookFilter& f, testing::Driver& d) {
             // The time tap takes 2016-03-05 at 10:00:00. Reopening the date picker and choosing
             // row 1 moves to 2016-03-06, whose list is empty. That clears the time, so Apply asks
             // for the date again.
             d.tap(*f.timeButton);
             d.advance(0.6);
             d.tap(*f.dateButton);
             d.advance(0.6);
             f.datePickerView->userSelect(1, 0);
             d.tap(*f.dateButton);
             d.advance(0.6);
         },
         "Please select the date of your workout"},
        {"all chosen", slots(), "1 Main St",
         [](RebookFilter& f, testing::Driver& d) {
             d.tap(*f.timeButton);
             d.advance(0.6);
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The location must be written before the form opens, because the form takes its location
        // row from the search form at that point.
        search()->location = c.location;
        // Each case gets its own form; the previous one was popped at the end of the last
        // iteration.
        auto form = openRebookForm(c.slots);
        c.steps(*form, *driver);
        driver->tap(*form->applyFilterButton);
        driver->settle();
        // Apply stays enabled whether the tap ends in an alert or in the review.
        EXPECT_TRUE(form->applyFilterButton->isEnabled());
        if (!c.alert.empty()) {
            auto alert = driver->presentedAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title, c.alert);
            EXPECT_EQ(alert->message, "");
            closeAlert();
            // Dismissing the alert leaves the user on the same form instance.
            EXPECT_EQ(top(), form.get());
        } else {
            auto* review = dynamic_cast<RebookTrainer*>(top());
            ASSERT_TRUE(review);
            // Trainer name, ID and specialties come from the booking fixture's opening of the
            // rebook form. Class type, size and place come from the values set in beforeWindow.
            EXPECT_EQ(review->reviewHeader->name->text(), "Alex");
            EXPECT_EQ(review->reviewInfo->classType->text(), "Boxing");
            EXPECT_EQ(review->reviewInfo->classSize->text(), "small-group");
            EXPECT_EQ(review->reviewInfo->location->text(), "1 Main St");
            // The review shows the search form's fullDate exactly as Apply built it.
            EXPECT_EQ(review->reviewInfo->date->text(), search()->fullDate);
            EXPECT_EQ(review->trainerID, "t1");
            EXPECT_EQ(review->trainerSpecialties, (std::vector<std::string>{"Yoga", "Boxing"}));
            // Back on the form, every choice stays.
            driver->tapBarButton(*review->navigationItem().leftBarButtonItem());
            // Going back from the review keeps the time picked in the step (10:00:00 on
            // 2016-03-05) and all three dates.
            driver->settle();
            EXPECT_EQ(top(), form.get());
            EXPECT_EQ(search()->time, "10:00:00");
            EXPECT_EQ(form->dateArray.size(), 3u);
        }
        // This case also checks that an empty free-time list leaves the search time, storedTime
        // and the time row's title all empty.
        if (std::string(c.name) == "a date without free times") {
            EXPECT_EQ(search()->time, "");
            EXPECT_FALSE(form->storedTime);
            EXPECT_EQ(title(*form->timeButton), "Choose Time");
        }
        // Popping to the root without animation and settling returns to the host, so the next
        // openRebookForm pushes onto a known stack.
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

// One slot, 2015-12-01 at 14:00:00, is opened under zones five hours behind and nine hours ahead
// of UTC. Every case must still read 2 PM or 14:00 on 1 December. This shows fullDate is not
// shifted into the current zone; only the locale changes the wording. TearDown puts zone and
// locale back afterwards.
TEST_F(RebookFilterTest, FullDateShowsTheSlotUnshiftedInAnyZoneAndLocale) {
    struct Case {
        const char* zone;
        const char* locale;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"GMT-05:00", "en_US", {"Tuesday", "December 1, 2015", "2:00", "PM"}},
        {"GMT+09:00", "en_US", {"Tuesday", "December 1, 2015", "2:00", "PM"}},
        {"GMT-05:00", "en_GB", {"Tuesday", "1 December 2015", "14:00"}},
        {"GMT+09:00", "de_DE", {"Dienstag", "1. Dezember 2015", "14:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.locale);
        // ASSERT, so a zone name that is not accepted ends the case instead of running it in the
        // previous zone.
        ASSERT_TRUE(foundation::TimeZone::setCurrent(c.zone));
        foundation::Locale::setCurrent(c.locale);
        search()->location = "1 Main St";
        auto form = openRebookForm({{"2015-12-01", {"14:00:00"}}});
        driver->tap(*form->timeButton);
        driver->advance(0.6);
        driver->tap(*form->applyFilterButton);
        driver->settle();
        // Each expected part is looked for as a substring, so the locale's separators and word
        // order do not matter. The full string is printed when a part is missing.
        for (const auto& part : c.parts) EXPECT_NE(search()->fullDate.find(part), std::string::npos) << search()->fullDate;
        auto* review = dynamic_cast<RebookTrainer*>(top());
        ASSERT_TRUE(review);
        // The review's date row shows the same fullDate string.
        EXPECT_EQ(review->reviewInfo->date->text(), search()->fullDate);
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

// Going back from the form empties every search field, including a comment written after the form
// opened and singleClassSelected.
TEST_F(RebookFilterTest, BackEmptiesTheBookingCriteria) {
    auto form = openRebookForm(slots());
    search()->comments = "note";
    // Uses the form's own left bar item, not a system back button.
    driver->tapBarButton(*form->navigationItem().leftBarButtonItem());
    driver->settle();
    EXPECT_EQ(top(), host.get());
    const auto& s = *search();
    for (const auto& field : {s.classType, s.location, s.zipCode, s.fullDate, s.date, s.time, s.classSize, s.comments,
                              s.singleClassSelected})
        EXPECT_EQ(field, "");
}

// "Set Location" takes whatever the picker left in the search form as the new row title. Closing
// the picker with its close button keeps the earlier title, even though the search location has
// since been changed to "9 Elm St".
TEST_F(RebookFilterTest, PlacePickerSetLocationTakesThePlaceAndCloseKeepsTheRow) {
    auto form = openRebookForm(slots());
    driver->tap(*form->locationButton);
    driver->settle();
    // The place picker is presented over the navigation stack, not pushed onto it.
    auto* picker = dynamic_cast<PlacesAutocomplete*>(presentedByStack());
    ASSERT_TRUE(picker);
    search()->location = "5 Park Ave";  // as the picker writes it
    driver->tapText("Set Location");
    driver->settle();
    // After Set Location nothing is presented any more.
    EXPECT_FALSE(presentedByStack());
    EXPECT_EQ(title(*form->locationButton), "5 Park Ave");

    driver->tap(*form->locationButton);
    driver->settle();
    picker = dynamic_cast<PlacesAutocomplete*>(presentedByStack());
    ASSERT_TRUE(picker);
    search()->location = "9 Elm St";
    driver->tapBarButton(*picker->closeButton);
    driver->settle();
    EXPECT_FALSE(presentedByStack());
    EXPECT_EQ(title(*form->locationButton), "5 Park Ave");
    // locationSelected stays true after the close button; the earlier Set Location is what set it.
    EXPECT_TRUE(form->locationSelected);
}

// Keys that are not yyyy-MM-dd dates ("next tuesday", "2016-02-30x") are dropped. So are times
// that are not HH:mm:ss strings ("25:99:00", the number 7, "9am"). 2016-03-04 is kept even though
// its value is a bare string, not a list. As the earliest date, it is the one the form starts on.
TEST_F(RebookFilterTest, UnreadableSlotsAreLeftOutOfBothLists) {
    auto form = openRebookForm({{"2016-03-05", {"10:00:00", "25:99:00", 7, "9am", "11:30:00"}},
                                {"next tuesday", {"10:00:00"}},
                                {"2016-02-30x", {"10:00:00"}},
                                {"2016-03-04", "10:00:00"}});
    // Only the two readable dates remain, sorted: 2016-03-04 comes before 2016-03-05 even though
    // it was given last.
    EXPECT_EQ(form->dateArray, (std::vector<std::string>{"2016-03-04", "2016-03-05"}));
    // The shown list is built only from the kept dates, so both lists have the same length.
    EXPECT_EQ(form->pickerDateArray.size(), form->dateArray.size());
    // A date whose slots are no list has no time to offer.
    driver->tap(*form->timeButton);
    driver->advance(0.6);
    EXPECT_TRUE(form->timeArray.empty());
    // The time picker opens with zero rows, and the row keeps its placeholder title.
    EXPECT_EQ(form->timePickerView->numberOfRowsInComponent(0), 0);
    EXPECT_EQ(title(*form->timeButton), "Choose Time");
    driver->tap(*form->dateButton);
    driver->advance(0.6);
    // Row 1 is 2016-03-05. Only its two readable times stay, in their given order, and the first
    // one, 10:00:00, is taken.
    form->datePickerView->userSelect(1, 0);
    EXPECT_EQ(form->timeArray, (std::vector<std::string>{"10:00:00", "11:30:00"}));
    EXPECT_EQ(form->pickerTimeArray.size(), 2u);
    EXPECT_EQ(search()->time, "10:00:00");
    // Rows past the end of a list are ignored.
    form->pickerViewDidSelectRow(form->timePickerView.get(), 5, 0);
    form->pickerViewDidSelectRow(form->datePickerView.get(), 5, 0);
    EXPECT_FALSE(form->pickerViewTitleForRow(form->datePickerView.get(), 9, 0));
    EXPECT_EQ(search()->date, "2016-03-05");
}

// With an empty slot object, the date picker has no rows. Closing it therefore selects no date and
// stores none.
TEST_F(RebookFilterTest, WithoutFreeSlotsNothingCanBeChosen) {
    auto form = openRebookForm(ordered_json::object());
    EXPECT_EQ(form->datePickerView->numberOfRowsInComponent(0), 0);
    driver->tap(*form->dateButton);
    driver->advance(0.6);
    EXPECT_EQ(title(*form->dateButton), "Choose Date");
    EXPECT_FALSE(form->dateSelected);
    EXPECT_FALSE(form->storedDate);
}

// A past workout of a class the trainer no longer teaches (the trainer's
// availability lists only Yoga and Boxing): the review asks for one of the
// trainer's classes, and the cart, sent while the client taps about, carries
// the one chosen.
TEST_F(RebookFilterTest, APastClassTheTrainerNoLongerTeachesIsNotBookedAgain) {
    // The class set here stands for the past workout. The fixture's trainer teaches only Yoga and
    // Boxing.
    search()->classType = "Strength Training";
    // The cart reply is held back until releaseHeld, so the test can act while the cart request is
    // in flight.
    backend->on("POST", "cart", FakeBackend::json({{"result", "success"}}).heldBack());
    backend->on("POST", "book", FakeBackend::json({{"result", "success"}}));
    // The book, workouts and profile replies give the remaining requests answers to receive.
    backend->on("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", ordered_json::array()}}));
    backend->on("GET", "profile", FakeBackend::json({{"result", "error"}}));
    auto form = openRebookForm(slots());
    driver->tap(*form->timeButton);
    driver->advance(0.6);
    driver->tap(*form->applyFilterButton);
    driver->settle();
    auto* review = dynamic_cast<RebookTrainer*>(top());
    ASSERT_TRUE(review);
    // The review shows its "Class Type" placeholder, and the question carries no class type. The
    // past class is not carried into the booking.
    EXPECT_EQ(review->reviewInfo->classType->text(), "Class Type");
    EXPECT_EQ(review->question->classType, "");

    // Confirm without a class type starts no booking and raises an alert instead.
    driver->tap(*review->confirmButton);
    driver->settle();
    EXPECT_FALSE(review->isBooking());
    auto alert = driver->presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, "Please choose a class type for your workout");
    closeAlert();

    driver->tapText("Edit Class Type");
    driver->advance(0.6);
    // The chooser lists only the trainer's specialties, so the past class cannot be picked again.
    EXPECT_FALSE(driver->findText("Strength Training"));
    driver->tapText("Yoga");
    driver->advance(0.6);
    EXPECT_EQ(review->reviewInfo->classType->text(), "Yoga");
    driver->tap(*review->confirmButton);
    // Waits until the cart POST has been recorded. Because its reply is held, the booking is still
    // running.
    ASSERT_TRUE(pump([&] { return !backend->requests("POST", "cart").empty(); }));
    // While the cart is on its way: back, the chooser and Confirm again change nothing.
    driver->tapBarButton(*review->navigationItem().leftBarButtonItem());
    driver->tapText("Edit Class Type");
    driver->tap(*review->confirmButton);
    driver->settle();
    // Back, the chooser and a second Confirm during the booking leave the screen and its chosen
    // class unchanged.
    EXPECT_EQ(top(), review);
    EXPECT_EQ(review->reviewInfo->classType->text(), "Yoga");
    // Releasing the reply lets the booking finish; the pump waits until isBooking turns false.
    ASSERT_TRUE(backend->releaseHeld("POST", "cart"));
    ASSERT_TRUE(pump([&] { return !review->isBooking(); }));
    driver->settle();
    const auto cart = backend->requests("POST", "cart");
    // Exactly one cart request, carrying the chosen Yoga, followed by one book request.
    ASSERT_EQ(cart.size(), 1u);
    EXPECT_EQ(cart[0].value("session_class_type"), "Yoga");
    EXPECT_EQ(backend->requests("POST", "book").size(), 1u);
    ASSERT_TRUE(driver->presentedAlert());
    EXPECT_EQ(driver->presentedAlert()->title, "Enjoy your Workout!");
    // The booking also sends one hook post. Its first attachment's text must hold a "Class Type -
    // Yoga" line.
    ASSERT_TRUE(waitForPosts(1));
    const std::string notice = hookPosts().back()["attachments"][0]["text"];
    EXPECT_NE(notice.find("\nClass Type - Yoga\n"), std::string::npos) << notice;
}

}  // namespace
}  // namespace bookingtest
