// The home screen: its rows and panels, the search it sends and what it
// does with every answer.
#include <gtest/gtest.h>

#include <set>

#include "../location/LocationFixture.h"
#include "SearchFixture.h"
#include "booking/ReviewDetails.h"
#include "foundation/Date.h"
#include "profile/TrainerDetailsScreen.h"
#include "location/PlacesAutocomplete.h"
#include "search/Trainers.h"
#include "search/TrainersCell.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/ClassTypeCell.h"
#include "ui/ColorPalette.h"
#include "ui/TrevalyneAssets.h"

using namespace trevalyne;

namespace {

class TrainerFilterTest : public searchtest::SearchTest {
protected:
    ui::Rect onScreen(const ui::View& v) { return v.convertRect(v.bounds(), nullptr); }
    void answerSearch(const nlohmann::ordered_json& reply) { backend->on("GET", "trainerslist", FakeBackend::json(reply)); }
    // Taps Apply and waits for the search to end (indicator gone).
    void apply() {
        driver->tap(*home->applyFilterButton);
        pump([&] { return home->applyFilterButton->isEnabled(); });
        driver->settle();
    }
};

TEST_F(TrainerFilterTest, RowsAndSwitchPlacedBySize) {
    for (ui::Size size : {ui::Size{320, 480}, ui::Size{320, 568}, ui::Size{375, 667}, ui::Size{414, 736}}) {
        start(size);
        showHome();
        driver->layout();
        EXPECT_EQ(home->title(), "Find a Trainer");
        EXPECT_EQ(onScreen(*home->locationButton), ui::Rect(0, 64, size.width, 50));
        EXPECT_EQ(onScreen(*home->dateButton).minY(), 114);
        EXPECT_EQ(onScreen(*home->classButton).minY(), 164);
        EXPECT_EQ(onScreen(*home->customSwitch).minY(), 214 + (size.height < 568 ? 10 : 20)) << size.height;
        EXPECT_EQ(onScreen(*home->applyFilterButton), ui::Rect(0, size.height - 60, size.width, 60));
        EXPECT_TRUE(driver->showsText("Where do you want to workout?"));
        EXPECT_TRUE(driver->showsText("Date  /  Time"));
        EXPECT_TRUE(driver->showsText("Class Type (Choose up to 5)"));
        EXPECT_FALSE(home->dateSelected);
        EXPECT_TRUE(home->searchDate.has_value());
        EXPECT_EQ(search()->classSize, "1-On-1");
    }
}

TEST_F(TrainerFilterTest, DatePanelSlidesTheRowsAndTakesNoTouchesWhenClosed) {
    showHome();
    driver->tap(*home->dateButton);
    driver->advance(0.6);
    EXPECT_TRUE(home->dateIsOpen);
    EXPECT_TRUE(home->dateSelected);
    EXPECT_EQ(home->customSwitch->transform(), moveViews(200));
    EXPECT_EQ(home->classButton->transform(), moveViews(200));
    EXPECT_EQ(home->dateButton->line->transform(), moveViews(200));
    EXPECT_EQ(home->pickerView->alpha(), 1);
    EXPECT_EQ(onScreen(*home->pickerView), ui::Rect(0, 164, 375, 180));
    // Turning the wheel rewrites the texts.
    const std::string before = *home->startTime;
    driver->tap(ui::Point{300, 164 + 90 + 36});  // the minute wheel, one step
    EXPECT_NE(*home->startTime, before);

    driver->tap(*home->dateButton);
    EXPECT_EQ(home->pickerView->alpha(), 0);  // gone at once
    driver->advance(0.6);
    EXPECT_EQ(home->customSwitch->transform(), moveViews(0));
    EXPECT_EQ(home->dateButton->titleForState(ui::ControlState::Normal), home->storedDate);
    EXPECT_EQ(home->dateButton->icon->tintColor(), trevalyneGreen());
    // The closed panel lies over the switch: the switch still takes the tap.
    driver->tap(*home->customSwitch->offButton);
    EXPECT_EQ(search()->classSize, "small-group");
}

// The date row names the whole date chosen, at every size and for the
// longest names a date has (each month, a Wednesday, a two-digit day): the
// title drawn fits its row, so no ellipsis falls inside the date.
TEST_F(TrainerFilterTest, TheDateRowShowsTheWholeDateAtEverySize) {
    for (ui::Size size : phoneSizes) {
        start(size);
        showHome();
        for (int month = 1; month <= 12; ++month) {
            foundation::DateComponents c;
            c.year = 2026;
            c.month = month;
            c.day = 10;
            c.hour = 12;
            c.minute = 30;
            foundation::Date date = foundation::Calendar::current().date(c);
            while (foundation::Calendar::current().components(date).weekday != 4)
                date = foundation::Date(date.timeIntervalSince1970() + 24 * 3600);
            SCOPED_TRACE(std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)) + " month " +
                         std::to_string(month));
            driver->tap(*home->dateButton);
            driver->settle();
            home->pickerView->datePicker->setDate(date);
            home->pickerView->datePicker->sendActionsForControlEvents(ui::ControlEvents::ValueChanged);
            driver->tap(*home->dateButton);
            driver->settle();
            driver->layout();

            foundation::DateFormatter whole;
            whole.setDateStyle(foundation::DateFormatter::Style::Full);
            whole.setTimeStyle(foundation::DateFormatter::Style::Short);
            ASSERT_EQ(*home->storedDate, whole.string(date));
            const ui::Label& title = *home->dateButton->titleLabel();
            // A shorter form of the same date may stand in; never a cut one.
            foundation::DateFormatter day, year, time;
            day.setDateFormat("d");
            year.setDateFormat("y");
            time.setTimeStyle(foundation::DateFormatter::Style::Short);
            const std::string month = whole.shortMonthSymbols()[static_cast<std::size_t>(c.month.value() - 1)];
            for (const auto& part : {month, day.string(date), year.string(date), time.string(date)})
                EXPECT_NE(title.text().find(part), std::string::npos) << title.text() << " lacks " << part;
            EXPECT_TRUE(driver->showsText(title.text())) << title.text();
            const auto font = title.effectiveFont();
            ASSERT_TRUE(font);
            EXPECT_GE(font->pointSize(), FilterButton::narrowFontSize) << title.text();
            const double drawn = ui::boundingRect(title.text(), *font, 0, 1).width;
            EXPECT_LE(drawn, title.bounds().width() + 0.01) << title.text() << " at " << font->pointSize();
            const ui::Rect row = onScreen(*home->dateButton);
            const ui::Rect shown = onScreen(title);
            EXPECT_LE(shown.maxX(), row.maxX()) << title.text();
            EXPECT_GE(shown.minX(), row.minX() + 60) << title.text();
        }
    }
}

TEST_F(TrainerFilterTest, ClassPanelDepthBySize) {
    struct Case {
        ui::Size size;
        double depth;
    } cases[] = {{{375, 667}, 313.5}, {{320, 568}, 214}, {{320, 480}, 140}, {{414, 736}, 348}};
    for (const auto& c : cases) {
        start(c.size);
        showHome();
        driver->tap(*home->classButton);
        driver->advance(0.6);
        EXPECT_EQ(home->customSwitch->transform(), moveViews(c.depth)) << c.size.width;
        EXPECT_EQ(home->classButton->transform(), moveViews(0));
        EXPECT_EQ(onScreen(*home->classTypesTable), ui::Rect(0, 214, c.size.width, c.depth - 10));
        EXPECT_EQ(home->classTypesTable->flashScrollIndicatorsCount(), 1);
        // The date row closes the class panel and opens its own.
        driver->tap(*home->dateButton);
        driver->advance(0.6);
        EXPECT_FALSE(home->classIsOpen);
        EXPECT_TRUE(home->dateIsOpen);
        EXPECT_EQ(home->classTypesTable->alpha(), 0);
        EXPECT_EQ(home->customSwitch->transform(), moveViews(200));
    }
}

TEST_F(TrainerFilterTest, UpToFiveTypesInTheOrderChosen) {
    showHome();
    driver->tap(*home->classButton);
    driver->advance(0.6);
    for (const char* type : {"Pilates", "Yoga", "HIIT", "Boxing", "Barre", "Running"}) tapType(type);
    EXPECT_EQ(home->cellsSelected, 5);
    EXPECT_EQ(*home->specialties, (std::vector<std::string>{"Pilates", "Yoga", "HIIT", "Boxing", "Barre"}));
    EXPECT_EQ(home->classButton->titleForState(ui::ControlState::Normal), "Pilates,Yoga,HIIT,Boxing,Barre");
    tapType("Yoga");
    tapType("Running");
    EXPECT_EQ(home->classButton->titleForState(ui::ControlState::Normal), "Pilates,HIIT,Boxing,Barre,Running");
    for (const char* type : {"Pilates", "HIIT", "Boxing", "Barre", "Running"}) tapType(type);
    EXPECT_EQ(home->classButton->titleForState(ui::ControlState::Normal), "Class Type (Choose up to 5)");
    EXPECT_EQ(home->searchSpecialties, "");
    driver->tap(*home->classButton);
    driver->advance(0.6);
    EXPECT_FALSE(home->classSelected);
}

TEST_F(TrainerFilterTest, ValidationNamesTheFirstMissingItem) {
    showHome();
    struct Step {
        std::function<void()> act;
        std::string title;
    } steps[] = {
        {[] {}, "Please select a workout location"},
        {[&] {
             search()->location = "Somewhere";
             home->openMap();
             driver->settle();
             driver->tapText("Set Location");
             driver->settle();
         },
         "Please select the date/time of your workout"},
        {[&] {
             driver->tap(*home->dateButton);
             driver->settle();
             driver->tap(*home->dateButton);
             driver->settle();
         },
         "Please select your workout type"},
    };
    for (auto& s : steps) {
        s.act();
        driver->tap(*home->applyFilterButton);
        driver->settle();
        auto shown = alert();
        ASSERT_TRUE(shown) << s.title;
        EXPECT_EQ(shown->title, s.title);
        EXPECT_EQ(shown->message, "");
        EXPECT_EQ(shown->actions, std::vector<std::string>{"OK"});
        EXPECT_TRUE(home->applyFilterButton->isEnabled());
        driver->tapAlertAction("OK");
        driver->settle();
    }
    EXPECT_TRUE(backend->requests("GET", "trainerslist").empty());
}

// The class list as the start screen loads it, with one of its fields null
// or of another kind: only the class types' own loss stops the search, and
// then the client is told the search cannot be made now (never asked, again
// and again, for a type they cannot choose); the types are asked again, and
// once the backend offers them the row opens.
TEST_F(TrainerFilterTest, AnUnreadableFieldOfTheClassListCostsThatFieldOnly) {
    const nlohmann::ordered_json good = {{"result", "success"},
                                         {"classType", {"Yoga", "Boxing"}},
                                         {"advanceHour", 2},
                                         {"appVersion", "1.0"}};
    struct Case {
        const char* field;
        nlohmann::ordered_json value;
    };
    const Case cases[] = {{"classType", nullptr},  {"classType", "Yoga"},       {"classType", 3},
                          {"classType", {1, 2}},   {"advanceHour", nullptr},    {"advanceHour", "two"},
                          {"advanceHour", true},   {"appVersion", nullptr},     {"appVersion", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value.dump());
        start({375, 667});
        classTypes().clear();  // as at launch
        auto reply = good;
        reply[c.field] = c.value;
        backend->on("GET", "globalTrainersInfo", FakeBackend::json(reply));
        bool loaded = false;
        Search::fetchClassTypes([&](const auto&, const auto&) { loaded = true; });
        ASSERT_TRUE(pump([&] { return loaded; }));
        showHome();
        answerSearch(nlohmann::ordered_json::object());
        backend->clearRequests();
        const bool typesLost = std::string(c.field) == "classType";
        EXPECT_EQ(advanceHour(), std::string(c.field) == "advanceHour" ? 0 : 2);
        EXPECT_EQ(latestAppVersion(), std::string(c.field) == "appVersion" ? "" : "1.0");
        if (!typesLost) {
            fillForm({"Boxing"});
            apply();
            EXPECT_FALSE(alert().has_value()) << alert()->title;
            EXPECT_EQ(nav->viewControllers().size(), 2u);
            continue;
        }
        // The row opens nothing and says why.
        driver->tap(*home->classButton);
        driver->settle();
        EXPECT_FALSE(home->classIsOpen);
        ASSERT_TRUE(alert().has_value());
        EXPECT_EQ(alert()->title, "Search Not Available");
        EXPECT_EQ(alert()->message,
                  "Trevalyne cannot offer its class types right now, so no search can be made. Please try again later.");
        driver->tapAlertAction("OK");
        driver->settle();
        drain();
        // Apply, with a place and a time, says the same, not "select your type".
        fillForm({});
        for (int tap = 0; tap < 2; ++tap) {
            driver->tap(*home->applyFilterButton);
            driver->settle();
            ASSERT_TRUE(alert().has_value());
            EXPECT_EQ(alert()->title, "Search Not Available");
            EXPECT_TRUE(home->applyFilterButton->isEnabled());
            driver->tapAlertAction("OK");
            driver->settle();
            drain();
        }
        EXPECT_TRUE(backend->requests("GET", "trainerslist").empty());
        // Each asked the types again; once they can be read, the row opens.
        EXPECT_EQ(backend->requests("GET", "globalTrainersInfo").size(), 3u);
        backend->on("GET", "globalTrainersInfo", FakeBackend::json(good));
        driver->tap(*home->classButton);
        driver->settle();
        driver->tapAlertAction("OK");
        drain();
        EXPECT_EQ(classTypes().size(), 2u);
        driver->tap(*home->classButton);
        driver->settle();
        EXPECT_TRUE(home->classIsOpen);
        tapType("Boxing");
        driver->tap(*home->classButton);
        driver->settle();
        apply();
        EXPECT_FALSE(alert().has_value()) << alert()->title;
        EXPECT_EQ(nav->viewControllers().size(), 2u);
    }
}

TEST_F(TrainerFilterTest, OfflineAlertAndRetry) {
    showHome();
    fillForm({"Yoga"});
    answerSearch({{"1", trainerEntry("1", "Ann", "Yoga")}});
    net::Reachability::injectFlags(0);
    driver->tap(*home->applyFilterButton);
    driver->settle();
    auto shown = alert();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, "No Internet Connection");
    EXPECT_EQ(shown->message,
              "You must be connected to the Interent to use Trevalyne. Please check your connection and try again");
    EXPECT_EQ(shown->actions, std::vector<std::string>{"Retry"});
    EXPECT_TRUE(home->applyFilterButton->isEnabled());
    EXPECT_TRUE(backend->requests("GET", "trainerslist").empty());
    net::Reachability::injectFlags(net::kReachabilityFlagsReachable | net::kReachabilityFlagsIsWWAN);
    driver->tapAlertAction("Retry");
    driver->settle();
    ASSERT_TRUE(pump([&] { return nav->viewControllers().size() == 2; }));
    EXPECT_EQ(backend->requests("GET", "trainerslist").size(), 1u);
}

TEST_F(TrainerFilterTest, SearchSendsTheFormAndWritesTheBookingCriteria) {
    for (const char* locale : {"en_US", "th_TH"}) {
        start({375, 667});
        foundation::Locale::setCurrent(locale);
        showHome();
        fillForm({"Boxing", "Yoga", "HIIT"}, "90012");
        answerSearch(nlohmann::ordered_json::object());
        backend->clearRequests();
        apply();
        auto requests = backend->requests("GET", "trainerslist");
        ASSERT_EQ(requests.size(), 1u) << locale;
        const auto& r = requests[0];
        EXPECT_EQ(r.names(), (std::vector<std::string>{"goal", "zipcode", "date", "time"}));
        EXPECT_EQ(r.value("goal"), "Boxing,Yoga,HIIT");
        EXPECT_EQ(r.value("zipcode"), "90012");
        // The wheel's first date: a Gregorian day and a 24-hour time in the device's zone.
        foundation::DateFormatter day;
        day.setLocale(foundation::Locale("en_US_POSIX"));
        day.setDateFormat("yyyy-MM-dd");
        foundation::DateFormatter time;
        time.setLocale(foundation::Locale("en_US_POSIX"));
        time.setDateFormat("HH:mm:00");
        const foundation::Date date = home->pickerView->datePicker->date();
        EXPECT_EQ(r.value("date"), day.string(date)) << locale;
        EXPECT_EQ(r.value("time"), "'" + time.string(date) + "' and '" + time.string(date) + "'");
        EXPECT_EQ(r.value("date")->substr(0, 2), "20") << locale;
        EXPECT_EQ(search()->classType, "Boxing,Yoga,HIIT");
        EXPECT_EQ(search()->singleClassSelected, "");
        EXPECT_EQ(search()->date, day.string(date));
        EXPECT_EQ(search()->time, time.string(date));
        EXPECT_EQ(search()->fullDate, *home->storedDate);
        foundation::Locale::setCurrent("en_US");
    }
}

TEST_F(TrainerFilterTest, OneTypeMarksASingleClass) {
    showHome();
    fillForm({"Yoga"});
    answerSearch(nlohmann::ordered_json::object());
    apply();
    EXPECT_EQ(search()->singleClassSelected, "true");
}

TEST_F(TrainerFilterTest, AnEmptyMessagePushesTheListEvenWithoutTrainers) {
    showHome();
    fillForm({"Yoga"});
    trainers().push_back(std::make_shared<Trainer>());  // left by an earlier search
    answerSearch(nlohmann::ordered_json::object());
    apply();
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    auto* list = dynamic_cast<Trainers*>(nav->viewControllers().back().get());
    ASSERT_TRUE(list);
    // The list keeps the types it was made for, not the form's live list.
    EXPECT_EQ(*list->specialties, *home->specialties);
    EXPECT_NE(list->specialties, home->specialties);
    EXPECT_TRUE(trainers().empty());
    EXPECT_EQ(events(), (std::vector<std::string>{"Analytics.send(event, category=User, action=Trainer Search)",
                                                  "Social.logEvent(Trainer Search)"}));
    EXPECT_EQ(loadingIndicator()->superview(), nullptr);
}

TEST_F(TrainerFilterTest, BackendTextOrFailureGivesItsAlert) {
    struct Case {
        FakeBackend::Response reply;
        std::string title, message;
    } cases[] = {
        {FakeBackend::json({{"9", {{"firstname", "Trevalyne's Choice"}, {"result", {{"error", "Not here"}}}}}}),
         "Invalid Location", "Trevalyne is currently not available in the location that you requested."},
        {FakeBackend::drop(), "Error", "We could not reach Trevalyne. Please check your connection and try again"},
        // A reply that came but cannot be read is told as such.
        {FakeBackend::raw("<html>", "text/html", 500), "Error", "Something went wrong. Please try again"},
    };
    for (auto& c : cases) {
        start({375, 667});
        showHome();
        fillForm({"Yoga"});
        backend->on("GET", "trainerslist", c.reply);
        apply();
        auto shown = alert();
        ASSERT_TRUE(shown) << c.title;
        EXPECT_EQ(shown->title, c.title);
        EXPECT_EQ(shown->message, c.message);
        EXPECT_EQ(nav->viewControllers().size(), 1u);
        EXPECT_TRUE(home->applyFilterButton->isEnabled());
        EXPECT_TRUE(events().empty());
        EXPECT_EQ(loadingIndicator()->superview(), nullptr);
    }
}

TEST_F(TrainerFilterTest, ASecondApplyWhileSearchingIsIgnored) {
    showHome();
    fillForm({"Yoga"});
    backend->on("GET", "trainerslist", FakeBackend::json(nlohmann::ordered_json::object()).heldBack());
    driver->tap(*home->applyFilterButton);
    EXPECT_FALSE(home->applyFilterButton->isEnabled());
    driver->tap(*home->applyFilterButton);
    ASSERT_TRUE(backend->releaseHeld("GET", "trainerslist"));
    pump([&] { return home->applyFilterButton->isEnabled(); });
    driver->settle();
    EXPECT_EQ(backend->requests("GET", "trainerslist").size(), 1u);
}

TEST_F(TrainerFilterTest, SetLocationShowsThePlaceOrResetsTheRow) {
    showHome();
    search()->location = "Grand Park\n200 N Grand Ave Los Angeles CA 90012";
    home->openMap();
    driver->settle();
    driver->tapText("Set Location");
    driver->settle();
    EXPECT_EQ(home->locationButton->titleForState(ui::ControlState::Normal), search()->location);
    EXPECT_TRUE(home->locationSelected);
    EXPECT_EQ(home->locationButton->icon->tintColor(), trevalyneGreen());
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    search()->location = "";
    home->openMap();
    driver->settle();
    driver->tapText("Set Location");
    driver->settle();
    EXPECT_EQ(home->locationButton->titleForState(ui::ControlState::Normal), "Where do you want to workout?");
    EXPECT_FALSE(home->locationSelected);
}

// "Set Location" tapped before the chosen place's details came: the row must
// not show the device's address as if it were the choice.
TEST_F(TrainerFilterTest, SetLocationWaitsForAChoiceStillOnItsWay) {
    maps::Gazetteer::shared().add(
        locationtest::knownPlace("633 W 5th St", "633", "W 5th St", "Los Angeles", "CA", "90071", 34.0509, -118.2545));
    showHome();
    search()->location = "12 Main St Los Angeles CA 90012";
    places->on("/maps/api/place/autocomplete/json",
               FakeBackend::json(FakePlaces::predictions({{"p1", "633 W 5th St, Los Angeles, CA"}})));
    places->on("/maps/api/place/details/json",
               FakeBackend::json(FakePlaces::details("633 W 5th St, Los Angeles, CA", 34.0509, -118.2545)).heldBack());
    home->openMap();
    driver->settle();
    auto* picker = dynamic_cast<PlacesAutocomplete*>(nav->presentedViewController());
    ASSERT_TRUE(picker);
    auto& container = *picker->gpaViewController;
    container.searchBar2->becomeFirstResponder();
    driver->typeText("633");
    ASSERT_TRUE(pump([&] { return container.places.size() == 1 && !container.tableView->isHidden(); }));
    driver->layout();
    driver->tapText("633 W 5th St, Los Angeles, CA");
    ASSERT_TRUE(pump([&] { return !places->requests("/maps/api/place/details/json").empty(); }));
    EXPECT_TRUE(container.choicePending());
    EXPECT_FALSE(container.mapView->setLocationButton->isEnabled());
    driver->tap(*container.mapView->setLocationButton);
    driver->settle();
    // Refused: the picker stays and the row keeps its title.
    EXPECT_EQ(nav->presentedViewController(), picker);
    EXPECT_EQ(home->locationButton->titleForState(ui::ControlState::Normal), "Where do you want to workout?");
    places->releaseHeld();
    ASSERT_TRUE(pump([&] { return !container.choicePending(); }));
    EXPECT_TRUE(container.mapView->setLocationButton->isEnabled());
    driver->tap(*container.mapView->setLocationButton);
    driver->settle();
    EXPECT_EQ(home->locationButton->titleForState(ui::ControlState::Normal), "633 W 5th St Los Angeles CA 90071");
    EXPECT_EQ(search()->zipCode, "90071");
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(TrainerFilterTest, RatingPromptForEachReply) {
    backend->servePhoto("/photos/a b.png", std::string(), "image/png");
    struct Case {
        nlohmann::ordered_json reply;
        bool presents;
        std::string name;
    } cases[] = {
        {{{"data", {{"id", "77"}, {"firstname", "Ann"}, {"avatarUrl", backend->origin() + "/photos/a b.png"}}}}, true, "Ann"},
        {{{"data", {{"id", "78"}, {"firstname", 5}}}}, true, ""},
        {{{"data", {{"firstname", "No Id"}}}}, false, ""},
        {{{"data", nlohmann::ordered_json::array()}}, false, ""},
        {{{"data", false}}, false, ""},
        {{{"data", nullptr}}, false, ""},
        {{{"result", "success"}}, false, ""},
    };
    for (auto& c : cases) {
        start({375, 667});
        upcomingWorkouts().push_back(nullptr);
        backend->on("GET", "review", FakeBackend::json(c.reply));
        showHome();
        ASSERT_TRUE(backend->waitForRequests(1));
        drain();
        EXPECT_EQ(nav->presentedViewController() != nullptr, c.presents) << c.reply.dump();
        EXPECT_EQ(upcomingWorkouts().empty(), c.presents);
        if (!c.presents) continue;
        EXPECT_EQ(home->rate->event_id, c.reply["data"]["id"].get<std::string>());
        EXPECT_EQ(home->rate->rateTrainerHeader->name->text(), c.name);
        EXPECT_TRUE(home->rate->rateTrainerHeader->photo->image() != nullptr);
    }
    // The photo address had its blank written as %20.
    EXPECT_TRUE(pump([&] {
        for (const auto& r : backend->requests())
            if (r.target == "/photos/a%20b.png") return true;
        return false;
    }));
}

// The rating prompt's cross: home comes back whole and usable, however soon
// the appearance's own review reply lands (here before the prompt has
// finished leaving), and the prompt is asked for again at the next
// appearance. A rating that went through while a second workout waits never
// puts up an empty screen either.
TEST_F(TrainerFilterTest, TheRatingPromptsCrossLeavesHomeUsableAndThePromptComesBackLater) {
    auto warned = [] {
        for (const auto& line : foundation::Console::shared().lines())
            if (line.find("already shown elsewhere") != std::string::npos) return true;
        return false;
    };
    auto shownPrompt = [&]() -> RateTrainer* {
        auto* modal = dynamic_cast<ui::NavigationController*>(nav->presentedViewController());
        return modal ? dynamic_cast<RateTrainer*>(modal->topViewController()) : nullptr;
    };
    for (const ui::Size size : {ui::Size{375, 667}, ui::Size{320, 480}}) {
        SCOPED_TRACE(screentest::sizeName(size));
        start(size);
        backend->clearRequests();
        backend->on("GET", "review", FakeBackend::json({{"data", {{"id", "77"}, {"firstname", "Ann"}}}}));
        backend->on("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", nlohmann::ordered_json::array()}}));
        showHome();
        ASSERT_TRUE(pump([&] { return shownPrompt() != nullptr; }));
        driver->settle();
        auto cross = home->rate->navigationItem().rightBarButtonItem();
        ASSERT_TRUE(cross);
        driver->tapBarButton(*cross);
        drain();
        EXPECT_FALSE(warned());
        EXPECT_EQ(nav->presentedViewController(), nullptr);
        EXPECT_EQ(driver->topViewController(), home.get());
        EXPECT_TRUE(driver->showsText("Where do you want to workout?"));
        EXPECT_TRUE(driver->showsText("Apply"));
        driver->tap(*home->dateButton);
        driver->settle();
        EXPECT_TRUE(home->dateIsOpen);
        driver->tap(*home->dateButton);
        driver->settle();
        EXPECT_EQ(backend->requests("GET", "review").size(), 1u);

        // Back from a pushed screen: asked again, shown again.
        nav->pushViewController(std::make_shared<ui::ViewController>(), false);
        driver->settle();
        nav->popViewControllerAnimated(false);
        ASSERT_TRUE(pump([&] { return shownPrompt() != nullptr; }));
        driver->settle();
        EXPECT_EQ(backend->requests("GET", "review").size(), 2u);
        EXPECT_EQ(home->rate->event_id, "77");

        // Rated; the backend has another workout waiting, whose reply lands
        // while the prompt leaves.
        backend->on("GET", "review", FakeBackend::json({{"data", {{"id", "78"}, {"firstname", "Bo"}}}}));
        backend->queue("POST", "review", FakeBackend::json({{"result", "success"}}));
        driver->tap(*home->rate->star4);
        driver->tap(*home->rate->doneButton);
        ASSERT_TRUE(pump([&] { return home->rate->rating == 0; }));
        drain();
        EXPECT_FALSE(warned());
        if (nav->presentedViewController()) {
            EXPECT_TRUE(shownPrompt());
        }
        EXPECT_EQ(backend->requests("GET", "review").size(), 3u);
    }
}

// Replies that land once home is no longer in front, or once another
// account is signed in, show nothing: no list pushed over the screen the
// client went to, no rating prompt for the account that left.
TEST_F(TrainerFilterTest, LateSearchOrRatingRepliesShowNothingOverWhatCameSince) {
    for (const bool otherScreen : {true, false}) {
        start({375, 667});
        // The fake backend lives on from one case to the next, with its log:
        // wait for this case's own requests, or held replies are let go
        // before the requests they answer have come.
        // Every appearance of home (the picker's dismissal too) asks for a
        // rating.
        backend->clearRequests();
        auto appearances = [] {
            std::size_t shown = 0;
            for (const auto& c : sdk::CallLog::shared().calls())
                if (c.method == "setScreenName" && c.args.at(0) == "Search Screen") ++shown;
            return shown;
        };
        showHome();
        drain();
        fillForm({"Yoga"});
        ASSERT_TRUE(pump([&] { return backend->requests("GET", "review").size() == appearances(); }));
        const std::size_t reviews = appearances();
        backend->on("GET", "trainerslist",
                    FakeBackend::json({{"data", nlohmann::ordered_json::array({trainerEntry("7", "Kim", "Yoga")})}})
                        .heldBack());
        backend->on("GET", "review", FakeBackend::json({{"data", {{"id", "77"}, {"firstname", "Ann"}}}}).heldBack());
        home->checkForRating();
        driver->tap(*home->applyFilterButton);
        ASSERT_TRUE(pump([&] {
            return backend->requests("GET", "review").size() == reviews + 1 &&
                   backend->requests("GET", "trainerslist").size() == 1;
        }));
        auto other = std::make_shared<ui::ViewController>();
        if (otherScreen) {
            nav->pushViewController(other, false);
            driver->settle();
        } else {
            // Logged out and in again as someone else, home in front again.
            endSession();
            beginSession();
            user()->accessToken = "next-account";
        }
        backend->releaseHeld();
        ASSERT_TRUE(pump([&] { return home->applyFilterButton->isEnabled(); }));
        drain();
        EXPECT_EQ(nav->topViewController(), otherScreen ? other.get() : static_cast<ui::ViewController*>(home.get()));
        EXPECT_EQ(nav->viewControllers().size(), otherScreen ? 2u : 1u);
        EXPECT_EQ(nav->presentedViewController(), nullptr);
        EXPECT_EQ(home->presentedViewController(), nullptr);
    }
}

// The form asks something else by the time the reply comes (another place,
// another class type, another size): the reply answers nobody, so nothing
// opens and the form is ready for the new question.
TEST_F(TrainerFilterTest, AReplyForAQuestionTheFormNoLongerAsksShowsNothing) {
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Change> changes = {
        {"place",
         [] {
             // What the picker writes when a New York partner gym is chosen.
             search()->location = "Hudson Yard\n20 Hudson Yards, New York, NY 10001";
             search()->zipCode = "10001";
         }},
        {"class type",
         [this] {
             driver->tap(*home->classButton);
             driver->settle();
             tapType("Yoga");  // off
             tapType("Boxing");
             driver->tap(*home->classButton);
             driver->settle();
         }},
        {"class size", [] { search()->classSize = "small-group"; }},
    };
    for (const auto& change : changes) {
        start({375, 667});
        backend->clearRequests();
        showHome();
        fillForm({"Yoga"});
        backend->on("GET", "trainerslist",
                    FakeBackend::json({{"7", trainerEntry("7", "Kim", "Yoga")}}).heldBack());
        driver->tap(*home->applyFilterButton);
        ASSERT_TRUE(pump([&] { return backend->requests("GET", "trainerslist").size() == 1; })) << change.what;
        change.make();

        backend->releaseHeld();
        ASSERT_TRUE(pump([&] { return home->applyFilterButton->isEnabled(); })) << change.what;
        drain();
        EXPECT_EQ(nav->viewControllers().size(), 1u) << change.what;
        EXPECT_EQ(nav->topViewController(), home.get()) << change.what;
        EXPECT_FALSE(alert()) << change.what;
        EXPECT_EQ(loadingIndicator()->superview(), nullptr) << change.what;
        EXPECT_TRUE(trainers().empty()) << change.what;
        EXPECT_TRUE(driver->findViews<TrainersCell>().empty()) << change.what;
    }
}

// A list made by a question carries it on: its profile and its booking ask
// for that question's place, day, time, class type and size, whatever the
// form asks by the time the client books.
TEST_F(TrainerFilterTest, ABookingFromAListBooksTheQuestionThatMadeIt) {
    user()->stripeCustomer = "cus_1";
    user()->ccBrand = "Visa";
    user()->ccLast4 = "4242";
    paymentSelected() = true;
    showHome();
    fillForm({"Yoga"});
    answerSearch({{"7", trainerEntry("7", "Kim", "Yoga,Boxing")}});
    apply();
    auto* list = dynamic_cast<Trainers*>(nav->topViewController());
    ASSERT_TRUE(list);
    const Search asked = *search();
    ASSERT_EQ(asked.classType, "Yoga");
    ASSERT_EQ(asked.zipCode, "90012");

    // The form moves on under the list: another place, day, time, type and size.
    Search& form = *search();
    form.location = "Hudson Yard\n20 Hudson Yards, New York, NY 10001";
    form.zipCode = "10001";
    form.classType = "Boxing";
    form.fullDate = "Friday, January 4, 2030 at 6:00 AM";
    form.date = "2030-01-04";
    form.time = "06:00:00";
    form.classSize = "small-group";

    driver->layout();
    driver->tapText("Kim");
    driver->settle();
    auto* profile = dynamic_cast<TrainerDetailsScreen*>(nav->topViewController());
    ASSERT_TRUE(profile);
    driver->tap(*profile->bookButton);
    driver->settle();
    auto* review = dynamic_cast<ReviewDetails*>(nav->topViewController());
    ASSERT_TRUE(review);
    EXPECT_EQ(review->reviewInfo->location->text(), asked.location);
    EXPECT_EQ(review->reviewInfo->date->text(), asked.fullDate);
    EXPECT_EQ(review->reviewInfo->classSize->text(), "1-On-1");
    EXPECT_EQ(review->reviewInfo->classType->text(), "Yoga");

    backend->on("POST", "cart", FakeBackend::json({{"result", "success"}}));
    backend->on("POST", "book", FakeBackend::json({{"result", "success"}}));
    driver->tap(*review->confirmButton);
    ASSERT_TRUE(pump([&] { return backend->requests("POST", "book").size() == 1; }));
    auto carts = backend->requests("POST", "cart");
    ASSERT_EQ(carts.size(), 1u);
    EXPECT_EQ(carts[0].value("trainer_id"), "7");
    EXPECT_EQ(carts[0].value("location"), asked.location);
    EXPECT_EQ(carts[0].value("date"), asked.date);
    EXPECT_EQ(carts[0].value("time"), asked.time);
    EXPECT_EQ(carts[0].value("session_class_type"), "Yoga");
    EXPECT_EQ(backend->requests("POST", "book")[0].value("workout_size"), "1-On-1");
}

// A search still on its way when the client searched again from a newer
// home: its trainers never reach the newer search's list.
TEST_F(TrainerFilterTest, AnOlderSearchsLateReplyAddsNothingToTheNewerList) {
    showHome();
    fillForm({"Yoga", "Boxing"});
    backend->queue("GET", "trainerslist",
                   FakeBackend::json({{"1", trainerEntry("1", "Chloe", "Yoga,Pilates")},
                                      {"2", trainerEntry("2", "Sofia", "Yoga,Barre")},
                                      {"3", {{"host_id", "0"}, {"firstname", "Trevalyne's Choice"}}}})
                       .heldBack());
    driver->tap(*home->applyFilterButton);
    ASSERT_TRUE(pump([&] { return backend->requests("GET", "trainerslist").size() == 1; }));
    auto first = home;

    // The menu's Home: a new home over the first one, another search.
    home = std::make_shared<TrainerFilter>();
    nav->pushViewController(home, false);
    driver->settle();
    fillForm({"Boxing", "Running"}, "10001");
    backend->queue("GET", "trainerslist",
                   FakeBackend::json({{"7", trainerEntry("7", "Kim", "Boxing,Running")},
                                      {"8", {{"host_id", "0"}, {"firstname", "Trevalyne's Choice"}}}}));
    apply();
    ASSERT_EQ(nav->viewControllers().size(), 3u);
    ASSERT_TRUE(dynamic_cast<Trainers*>(nav->topViewController()));

    backend->releaseHeld();
    ASSERT_TRUE(pump([&] { return first->applyFilterButton->isEnabled(); }));
    drain();
    std::vector<std::string> names;
    for (const auto& t : trainers()) names.push_back(t->firstname);
    EXPECT_EQ(names, (std::vector<std::string>{"Kim", "Trevalyne's Choice"}));
    ASSERT_EQ(trevalyneTrainer().size(), 1u);
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    EXPECT_TRUE(dynamic_cast<Trainers*>(nav->topViewController()));
    EXPECT_FALSE(alert());
}

// The spinner a search starts is home's own: another screen's spinner
// started meanwhile neither keeps it turning nor is stopped by its reply.
TEST_F(TrainerFilterTest, TheSearchStopsItsOwnSpinnerWhateverSpunSince) {
    auto turningOn = [](const ui::View& view) {
        for (const auto& sub : view.subviews())
            if (auto* spinner = dynamic_cast<const ui::ActivityIndicatorView*>(sub.get()))
                if (spinner->isAnimating()) return true;
        return false;
    };
    showHome();
    fillForm({"Yoga"});
    backend->on("GET", "trainerslist", FakeBackend::json(nlohmann::ordered_json::object()).heldBack());
    driver->tap(*home->applyFilterButton);
    ASSERT_TRUE(pump([&] { return backend->requests("GET", "trainerslist").size() == 1; }));
    EXPECT_TRUE(turningOn(*home->view()));

    // Another screen's request starts a spinner of its own before the reply.
    auto other = std::make_shared<ui::ViewController>();
    home->presentViewController(other, false);
    driver->settle();
    showNewIndicator(*other->view());
    ASSERT_TRUE(turningOn(*other->view()));

    backend->releaseHeld();
    ASSERT_TRUE(pump([&] { return home->applyFilterButton->isEnabled(); }));
    drain();
    EXPECT_FALSE(turningOn(*home->view()));
    EXPECT_TRUE(turningOn(*other->view()));
}

TEST_F(TrainerFilterTest, BarButtonsActOncePerTapAfterManyAppearances) {
    sharePage() = "Invite your friends";
    shareSMS() = "Join me";
    showHome();
    for (int i = 0; i < 3; ++i) {
        nav->pushViewController(std::make_shared<ui::ViewController>(), false);
        driver->settle();
        nav->popViewControllerAnimated(false);
        driver->settle();
    }
    EXPECT_TRUE(pump([&] { return backend->requests("GET", "review").size() == 4; }));
    int screens = 0;
    for (const auto& c : sdk::CallLog::shared().calls())
        if (c.method == "setScreenName" && c.args.at(0) == "Search Screen") ++screens;
    EXPECT_EQ(screens, 4);
    driver->tapBarButton(*home->navigationItem().rightBarButtonItem());
    driver->settle();
    ASSERT_NE(nav->presentedViewController(), nullptr);
    EXPECT_EQ(home->invite->headerLabel->text(), "Invite your friends");
    EXPECT_EQ(home->invite->messageVC->body(), "Join me");
    // A rating record arriving while the invitations show cannot present.
    backend->on("GET", "review", FakeBackend::json({{"data", {{"id", "5"}}}}));
    upcomingWorkouts().push_back(nullptr);
    home->rateTrainer();
    ASSERT_TRUE(pump([&] { return backend->requests("GET", "review").size() == 5; }));
    drain();
    // Not shown, so nothing was reloaded for it either; home asks again when it next appears.
    EXPECT_EQ(upcomingWorkouts().size(), 1u);
    auto* presented = dynamic_cast<ui::NavigationController*>(nav->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->viewControllers().front(), home->invite);
}

}  // namespace

namespace {

// On a slow network the search's rating requests and the list's photos fill
// the connections to the backend (every reply held until the test lets one
// go). A profile opened from the list is waited for: its photo and its
// reviews go out as soon as a connection is free, before the ratings and
// photos asked ahead; once the list is left, those still waiting never go.
TEST_F(TrainerFilterTest, AnOpenedProfileGoesBeforeTheListsPrefetchesWhichGoWithTheList) {
    constexpr int found = 20;
    constexpr int bound = net::Transport::kConnectionsPerHost;
    showHome();
    // Home's ask for a session to rate is in before the search goes.
    ASSERT_TRUE(pump([&] { return !backend->requests("GET", "review").empty(); }));
    fillForm({"Yoga"});
    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    for (int n = 1; n <= found; ++n) {
        const std::string id = std::to_string(n);
        reply[id] = trainerEntry(id, "T" + id, "Yoga", backend->origin() + "/photos/" + id + ".png");
        backend->servePhoto("/photos/" + id + ".png", "not a photo");
    }
    answerSearch(reply);
    const auto rated = FakeBackend::json({{"data", {{"avgRating", 4}, {"reviews", nlohmann::ordered_json::array()}}}});
    backend->on("GET", "reviews", rated.heldBack());
    apply();
    auto list = std::dynamic_pointer_cast<Trainers>(nav->viewControllers().back());
    ASSERT_TRUE(list);
    ASSERT_TRUE(pump([&] { return backend->requests("GET", "reviews").size() == bound; }));

    driver->tapText("T2");
    driver->settle();
    ASSERT_TRUE(dynamic_cast<TrainerDetailsScreen*>(nav->topViewController()));
    ASSERT_TRUE(backend->releaseOneHeld("GET", "reviews"));
    ASSERT_TRUE(pump([&] { return backend->requests("GET", "reviews").size() == bound + 1; }));
    // Every connection is held again: nothing else can have gone out.
    // From the search on.
    std::vector<std::string> sent;
    for (const auto& r : backend->requests())
        if (!sent.empty() || r.endpoint == "trainerslist")
            sent.push_back(r.endpoint + (r.value("id") ? "?id=" + *r.value("id") : ""));
    std::string sentLine;
    for (const auto& s : sent) sentLine += s + " ";
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(bound + 3)) << sentLine;
    EXPECT_EQ(sent[0], "trainerslist");
    // The first ratings went side by side, in any order.
    std::set<std::string> first(sent.begin() + 1, sent.begin() + 1 + bound), expected;
    for (int n = 1; n <= bound; ++n) expected.insert("reviews?id=" + std::to_string(n));
    EXPECT_EQ(first, expected);
    EXPECT_EQ(sent[bound + 1], "/photos/2.png");
    EXPECT_EQ(sent[bound + 2], "reviews?id=2") << "the profile's reviews waited behind the list's prefetches";

    // Back to the list, then Cancel: the list is left.
    nav->popViewControllerAnimated(false);
    driver->settle();
    driver->tapBarButton(*list->cancelButton);
    driver->settle();
    ASSERT_EQ(nav->topViewController(), home.get());
    // Sent ahead after everything else: any prefetch still waiting would go
    // out before it.
    bool answered = false;
    net::URLRequest last;
    last.url = backend->baseURL() + "last";
    last.priority = net::Priority::Low;
    net::request(last)->responseData([&](const auto&, const auto&, const auto&, const auto&) { answered = true; });
    backend->on("GET", "reviews", rated);
    backend->releaseHeld();
    ASSERT_TRUE(pump([&] { return answered; }));
    drain();
    EXPECT_EQ(backend->requests("GET", "reviews").size(), static_cast<std::size_t>(bound + 1));
    std::size_t photos = 0;
    for (const auto& r : backend->requests()) photos += r.endpoint.rfind("/photos/", 0) == 0 ? 1 : 0;
    EXPECT_EQ(photos, 1u);
    EXPECT_EQ(backend->requests("GET", "last").size(), 1u);
}

}  // namespace
