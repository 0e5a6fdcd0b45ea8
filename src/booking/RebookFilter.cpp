/*
 * Runs the rebooking form. It turns the trainer's free slots (a JSON object from backend days to
 * lists of start times) into aligned lists: backend texts in dateArray and timeArray, display
 * texts in the picker arrays. Each choice is written into the form that search() returns. The date
 * and time pickers slide open under their buttons, one at a time, and choosing a date refills the
 * time list and takes its first time. Apply checks that place, date and time are chosen, copies
 * the form into a new rebooking review with the trainer's details and pushes it. Going back clears
 * the form.
 */
#include "booking/RebookFilter.h"

#include <algorithm>

#include "app/AppDelegate.h"
#include "backend/AppState.h"
#include "backend/Search.h"
#include "booking/RebookTrainer.h"
#include "foundation/Date.h"
#include "foundation/Settings.h"
#include "foundation/Text.h"
#include "location/PlacesAutocomplete.h"
#include "sdk/Analytics.h"
#include "ui/AlertController.h"
#include "ui/Animation.h"
#include "ui/BarButtonItem.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

namespace {

using Style = foundation::DateFormatter::Style;

// Backend wall-clock texts read and shown in "UTC", so no zone shifts them.
std::optional<std::string> displayText(const std::string& text, const char* pattern, Style dateStyle, Style timeStyle) {
    // Parsing follows the pattern, which is set after the styles. The printer gets only the
    // styles, so the result is the styled form of the same UTC instant. A text that does not match
    // the pattern gives no value, and getDates and fillTimes drop such entries.
    foundation::DateFormatter parser;
    if (dateStyle != Style::None) parser.setDateStyle(dateStyle);
    if (timeStyle != Style::None) parser.setTimeStyle(timeStyle);
    parser.setDateFormat(pattern);
    parser.setTimeZone(foundation::TimeZone::utc());
    const auto instant = parser.date(text);
    if (!instant) return std::nullopt;
    foundation::DateFormatter printer;
    printer.setDateStyle(dateStyle);
    printer.setTimeStyle(timeStyle);
    printer.setTimeZone(foundation::TimeZone::utc());
    return printer.string(*instant);
}

// A backend day shown as a full date with no time; anything not in the year-month-day pattern
// gives no value.
std::optional<std::string> dateText(const std::string& date) {
    return displayText(date, "yyyy-MM-dd", Style::Full, Style::None);
}

// The trailing 00 is literal, so only whole-minute start times parse; a text such as 09:30:15
// gives no value and fillTimes skips it.
std::optional<std::string> timeText(const std::string& time) {
    return displayText(time, "HH:mm:00", Style::None, Style::Short);
}

// Template rendering lets the tint paint the icon green. When the named image is missing, the
// button keeps its current icon and still gets the tint.
void tintIcon(FilterButton& button, const char* image) {
    if (auto icon = ui::Image::named(image)) button.icon->setImage(icon->withRenderingMode(ui::ImageRenderingMode::AlwaysTemplate));
    button.icon->setTintColor(trevalyneGreen());
}

}  // namespace

RebookFilter::RebookFilter()
    : locationButton(std::make_shared<FilterButton>()),
      dateButton(std::make_shared<FilterButton>()),
      timeButton(std::make_shared<FilterButton>()),
      applyFilterButton(std::make_shared<NextButton>()),
      datePickerView(std::make_shared<ui::PickerView>()),
      timePickerView(std::make_shared<ui::PickerView>()) {
    // addTarget calls in this file use these exact names, including the colon of the two toggles.
    defineAction("openMap", [this](foundation::Object*) { openMap(); });
    defineAction("setLocation", [this](foundation::Object*) { setLocation(); });
    defineAction("toggleDate:", [this](foundation::Object*) { toggleDate(); });
    defineAction("toggleTime:", [this](foundation::Object*) { toggleTime(); });
    defineAction("searchTrainers", [this](foundation::Object*) { searchTrainers(); });
    defineAction("goBack", [this](foundation::Object*) { goBack(); });
}

void RebookFilter::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(ui::Color::white());

    locationButton->icon->setImage(ui::Image::named("location_icon"));
    locationButton->addTarget(this, "openMap", ui::ControlEvents::TouchUpInside);
    root->addSubview(locationButton);
    ui::centerHorizontallyInParent(*locationButton);
    // The three filter buttons stack from 64 points below the top, each placed directly under the
    // one before.
    ui::alignToParent(*locationButton, ui::Edge::Top, 64);

    dateButton->setTitle("Choose Date", ui::ControlState::Normal);
    dateButton->icon->setImage(ui::Image::named("time_icon"));
    dateButton->addTarget(this, "toggleDate:", ui::ControlEvents::TouchUpInside);
    root->addSubview(dateButton);
    ui::centerHorizontallyInParent(*dateButton);
    ui::placeBelow(*dateButton, *locationButton, 0);

    timeButton->setTitle("Choose Time", ui::ControlState::Normal);
    timeButton->icon->setImage(ui::Image::named("time_icon"));
    timeButton->addTarget(this, "toggleTime:", ui::ControlEvents::TouchUpInside);
    root->addSubview(timeButton);
    ui::centerHorizontallyInParent(*timeButton);
    ui::placeBelow(*timeButton, *dateButton, 0);

    applyFilterButton->setTitle("Apply", ui::ControlState::Normal);
    applyFilterButton->titleLabel()->setFont(ui::Font::named("SourceSansPro-Regular", 20));
    applyFilterButton->addTarget(this, "searchTrainers", ui::ControlEvents::TouchUpInside);
    root->addSubview(applyFilterButton);
    // Apply spans the screen width, is 60 points tall and is pinned to the bottom edge.
    ui::setSize(*applyFilterButton, {screenWidth(), 60});
    ui::centerHorizontallyInParent(*applyFilterButton);
    ui::alignToParent(*applyFilterButton, ui::Edge::Bottom);

    // Opens the date picker at load. Its rows are still empty here; getDates fills them on
    // appearance and reloads the picker.
    toggleDate();
}

void RebookFilter::viewWillAppear(bool) {
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false);
        navigation->navigationBar()->setBarTintColor(navigationColor());
    }
    // The system back button is replaced by an arrow wired to goBack, so leaving this way also
    // clears the search form.
    navigationItem().setHidesBackButton(true, false);
    auto arrow = ui::Button::make(ui::ButtonType::Custom);
    arrow->setFrame({0, 0, 10, 20});
    arrow->setContentMode(ui::ContentMode::ScaleAspectFit);
    arrow->setImage(ui::Image::named("left_arrow_green"), ui::ControlState::Normal);
    arrow->accessibilityLabel = "Back";
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(arrow), false);
    arrow->addTarget(this, "goBack", ui::ControlEvents::TouchUpInside);
    if (auto analytics = tracker()) {
        analytics->setScreenName("Rebook Session Filter");
        analytics->send(sdk::AnalyticsHit::screenView());
    }
    // The slot lists are built only while dateArray is empty. getDates appends without clearing,
    // so a second run would list every date twice. setLocation titles the place button from the
    // form's current location.
    if (dateArray.empty()) {
        getDates();
        setLocation();
    }
    locationSelected = true;
}

void RebookFilter::getDates() {
    // Without a JSON object of slots, the lists stay empty and both pickers show no rows.
    if (!availability || !availability->is_object()) return;
    // Keys that are no backend date are left out, so both lists stay aligned.
    std::vector<std::string> dates;
    for (const auto& [key, value] : availability->items())
        if (dateText(key)) dates.push_back(key);
    // Zero-padded year-month-day texts sort in calendar order even under a text comparison, which
    // gives the earliest-first order of dateArray.
    std::sort(dates.begin(), dates.end(), [](const std::string& a, const std::string& b) {
        return foundation::localizedCaseInsensitiveCompare(a, b) == foundation::ComparisonResult::OrderedAscending;
    });
    // Appending each day together with its display text keeps index i of both lists on the same
    // day; pickerViewDidSelectRow relies on this.
    for (const auto& date : dates) {
        dateArray.push_back(date);
        pickerDateArray.push_back(*dateText(date));
    }
    // With no date chosen yet, the earliest free date becomes the form's date, matching row 0,
    // which is selected below.
    if (!storedDate && !dateArray.empty()) {
        visualDate = pickerDateArray.front();
        storedDate = dateArray.front();
        search()->date = *storedDate;
    }
    datePickerView->reloadAllComponents();
    datePickerView->selectRow(0, 0, false);
}

void RebookFilter::fillTimes() {
    // Both lists are cleared first, so an unset date, a day missing from the slots or a non-list
    // entry leaves none of the previous date's times.
    timeArray.clear();
    pickerTimeArray.clear();
    if (!availability || !availability->is_object() || !storedDate) return;
    auto entry = availability->find(*storedDate);
    if (entry == availability->end() || !entry->is_array()) return;
    // Times keep the backend's order. A non-text or unparsable entry is skipped in both lists
    // together, which keeps them aligned.
    for (const auto& time : *entry) {
        if (!time.is_string()) continue;
        const auto shown = timeText(time.get<std::string>());
        if (!shown) continue;
        timeArray.push_back(time.get<std::string>());
        pickerTimeArray.push_back(*shown);
    }
}

void RebookFilter::takeDefaultTime() {
    if (timeArray.empty()) {
        // A date without free times keeps no time of an earlier date.
        storedTime.reset();
        visualTime.reset();
        search()->time.clear();
        return;
    }
    // The first listed slot becomes the form's time, so after a date change the form never holds a
    // time from another day.
    storedTime = timeArray.front();
    visualTime = pickerTimeArray.front();
    search()->time = *storedTime;
}

void RebookFilter::openMap() {
    // The place picker gets the Places key from settings. Its map's set-location button is wired
    // to setLocation, which retitles the place button from the form and dismisses the picker.
    auto picker = std::make_shared<PlacesAutocomplete>(foundation::Settings::shared().string("placesAPIKey"),
                                                       PlaceType::All);
    picker->gpaViewController->mapView->setLocationButton->addTarget(this, "setLocation",
                                                                     ui::ControlEvents::TouchUpInside);
    presentViewController(picker, true);
}

void RebookFilter::setLocation() {
    const std::string& place = search()->location;
    // An empty place brings the prompt back and marks the location as not chosen, which makes
    // searchTrainers ask for one.
    if (place.empty()) {
        locationButton->setTitle("Where do you want to workout?", ui::ControlState::Normal);
        locationSelected = false;
    } else {
        locationButton->setTitle(place, ui::ControlState::Normal);
        tintIcon(*locationButton, "location_icon");
        locationSelected = true;
    }
    // Dismisses only when something is presented, as when this is reached from the place picker.
    if (presentedViewController()) dismissViewControllerAnimated(true);
}

void RebookFilter::toggleDate() {
    // Only one picker is open at a time: the other one closes first.
    if (timeIsOpen) openTime(false);
    openDate(!dateIsOpen);
}

void RebookFilter::toggleTime() {
    if (dateIsOpen) openDate(false);
    openTime(!timeIsOpen);
}

void RebookFilter::attachPicker(ui::PickerView& picker, FilterButton& below) {
    // The picker starts transparent so the animation fades it in. If it is already in the view, it
    // is only brought to the front, so repeated opens do not add a second copy.
    picker.setTranslatesAutoresizingMaskIntoConstraints(false);
    picker.setAlpha(0);
    picker.setDataSource(this);
    picker.setDelegate(this);
    auto root = view();
    if (picker.superview() == root.get())
        root->bringSubviewToFront(&picker);
    else
        root->addSubview(picker.sharedSelf());
    picker.reloadAllComponents();
    ui::setSize(picker, {screenWidth(), 180});
    ui::centerHorizontallyInParent(picker);
    ui::alignEdge(picker, ui::Edge::Top, below, 50);
}

void RebookFilter::openDate(bool open) {
    // A request for the state it already has is ignored, which also skips reattaching and the
    // animation.
    if (open == dateIsOpen) return;
    dateIsOpen = open;
    attachPicker(*datePickerView, *dateButton);
    // The animation block holds a strong pointer, keeping the screen alive until the block runs.
    auto self = std::static_pointer_cast<RebookFilter>(shared_from_this());
    ui::animateWithSpring(0.5, 0, 1.0, 0.8, ui::AnimationOptions::CurveEaseOut, [self, open] {
        // Opening shifts the date button's line and the whole time button down through
        // moveViews(200) to make room for the picker; closing moves them back.
        self->dateButton->line->setTransform(moveViews(open ? 200 : 0));
        self->timeButton->setTransform(moveViews(open ? 200 : 0));
        self->datePickerView->setAlpha(open ? 1 : 0);
        // dateSelected becomes true only when the picker closes with a date to show, for example
        // when the time picker opens. While the picker is open, the title returns to the prompt.
        if (open) {
            self->dateButton->setTitle("Choose Date", ui::ControlState::Normal);
        } else if (self->visualDate) {
            self->dateButton->setTitle(*self->visualDate, ui::ControlState::Normal);
            tintIcon(*self->dateButton, "time_icon");
            self->dateSelected = true;
        }
    });
}

void RebookFilter::openTime(bool open) {
    if (open == timeIsOpen) return;
    timeIsOpen = open;
    // The times are rebuilt from the stored date on every open or close. An earlier chosen time is
    // kept, and the first free time is taken only when none is stored.
    timePickerView->selectRow(0, 0, true);
    fillTimes();
    if (!storedTime) takeDefaultTime();
    attachPicker(*timePickerView, *timeButton);
    timePickerView->selectRow(0, 0, true);
    auto self = std::static_pointer_cast<RebookFilter>(shared_from_this());
    // Unlike the date flag, timeSelected turns true on opening as well as closing. When closed,
    // the title shows the chosen time, or the prompt when the day has no free time.
    ui::animateWithSpring(0.5, 0, 1.0, 0.8, ui::AnimationOptions::CurveEaseOut, [self, open] {
        self->timeButton->line->setTransform(moveViews(open ? 200 : 0));
        self->timePickerView->setAlpha(open ? 1 : 0);
        if (open)
            self->timeButton->setTitle("Choose Time", ui::ControlState::Normal);
        else
            self->timeButton->setTitle(self->storedTime && self->visualTime ? *self->visualTime : "Choose Time",
                                       ui::ControlState::Normal);
        if (!open) tintIcon(*self->timeButton, "time_icon");
        self->timeSelected = true;
    });
}

int RebookFilter::pickerViewNumberOfRowsInComponent(ui::PickerView* picker, int) {
    // Any picker other than the date picker reads the time list.
    return static_cast<int>(picker == datePickerView.get() ? pickerDateArray.size() : pickerTimeArray.size());
}

std::optional<std::string> RebookFilter::pickerViewTitleForRow(ui::PickerView* picker, int row, int) {
    const auto& titles = picker == datePickerView.get() ? pickerDateArray : pickerTimeArray;
    // A row outside the list gives no title.
    if (row < 0 || row >= static_cast<int>(titles.size())) return std::nullopt;
    return titles[row];
}

void RebookFilter::pickerViewDidSelectRow(ui::PickerView* picker, int row, int) {
    if (picker == datePickerView.get()) {
        // A new date discards the earlier time: the list is refilled for that day and its first
        // slot is taken, or none if the day has no slots.
        if (row < 0 || row >= static_cast<int>(dateArray.size())) return;
        visualDate = pickerDateArray[row];
        storedDate = dateArray[row];
        search()->date = *storedDate;
        const bool hadTimes = !timeArray.empty();
        fillTimes();
        takeDefaultTime();
        // The title returns to the prompt unless the previous day had no times and the new one has
        // some: with hadTimes false and three new times, the title stays as it was.
        if (hadTimes || timeArray.empty()) timeButton->setTitle("Choose Time", ui::ControlState::Normal);
        timePickerView->reloadAllComponents();
        return;
    }
    // A row addresses timeArray and pickerTimeArray alike, since fillTimes keeps them aligned.
    if (row < 0 || row >= static_cast<int>(timeArray.size())) return;
    visualTime = pickerTimeArray[row];
    storedTime = timeArray[row];
    search()->time = *storedTime;
}

void RebookFilter::showAlert(const std::string& title) {
    auto alert = ui::AlertController::make(title, "", ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::Default));
    presentViewController(alert, true);
}

void RebookFilter::searchTrainers() {
    // Apply stays off while this runs, so a double tap cannot push two reviews; it is turned back
    // on at each of the three exits.
    applyFilterButton->setEnabled(false);
    const char* missing = nullptr;
    // Location is checked first. A missing date or time, including a day with no free time
    // (storedTime empty), gets the date message.
    if (!locationSelected || search()->location.empty())
        missing = "Please select a workout location";
    else if (!dateSelected || !timeSelected || !storedTime)
        missing = "Please select the date of your workout";
    if (missing) {
        showAlert(missing);
        applyFilterButton->setEnabled(true);
        return;
    }
    const auto& form = *search();
    foundation::DateFormatter parser;
    parser.setDateFormat("yyyy-MM-dd HH:mm:00");
    parser.setTimeZone(foundation::TimeZone::utc());
    // Date and time are joined into one text and read in UTC, as the pickers read them. A failed
    // read, or a trainer without an ID or class types, returns without an alert and with Apply
    // back on.
    const auto instant = parser.date(form.date + " " + form.time);
    if (!instant || !trainerID || !trainerClassTypes) {
        applyFilterButton->setEnabled(true);
        return;
    }
    foundation::DateFormatter printer;
    printer.setTimeZone(foundation::TimeZone::utc());
    printer.setDateStyle(Style::Full);
    printer.setTimeStyle(Style::Short);
    // The instant as a full date with a short time goes into the form's fullDate and the review's
    // date row.
    const std::string shown = printer.string(*instant);
    search()->fullDate = shown;

    auto review = std::make_shared<RebookTrainer>();
    // The review gets its own copy of the form, so clearing or editing the form later leaves its
    // question unchanged.
    review->question = std::make_shared<Search>(form);
    review->trainerSpecialties = *trainerClassTypes;
    // The past workout's class is offered again only while the trainer still
    // teaches it; otherwise the client picks one of the trainer's classes.
    if (!review->teaches(form.classType)) review->question->classType.clear();
    // The photo callback holds the form only weakly. A photo that lands while the form exists is
    // kept in trainerImage if it has none, so a later review opens with it.
    std::weak_ptr<RebookFilter> shownForm = std::static_pointer_cast<RebookFilter>(shared_from_this());
    review->showTrainerPhoto(trainerImage, trainerPhotoAddress, nullptr, [shownForm](std::shared_ptr<ui::Image> photo) {
        auto self = shownForm.lock();
        if (self && !self->trainerImage) self->trainerImage = photo;
    });
    review->reviewHeader->name->setText(trainerName.value_or(""));
    review->reviewInfo->classSize->setText(form.classSize);
    review->reviewInfo->location->setText(form.location);
    // A cleared class type shows the placeholder until the client picks one in the review.
    review->reviewInfo->classType->setText(review->question->classType.empty() ? "Class Type"
                                                                                : review->question->classType);
    review->reviewInfo->date->setText(shown);
    review->trainerID = *trainerID;
    if (auto* navigation = navigationController()) navigation->pushViewController(review, true);
    applyFilterButton->setEnabled(true);
}

void RebookFilter::goBack() {
    // Clears the search form on the way out, so nothing chosen here carries into the next search.
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
    search()->clear();
}

}  // namespace trevalyne
