/*
 * Runs the home search form: a location row, a date/time row, a class-type row, the class-size
 * switch and an Apply button. The date and class rows each open a panel that pushes the rows under
 * it down, and opening one closes the other. Choices live in the date strings, specialties,
 * searchSpecialties and the locationSelected, dateSelected and classSelected flags, which
 * searchTrainers checks before it snapshots the form with currentQuestion and asks the backend.
 * Replies are used only while the screen is in front and the form still asks the same; each
 * appearance also looks for a workout awaiting a rating.
 */
#include "search/TrainerFilter.h"

#include <algorithm>
#include <cmath>

#include "app/AppDelegate.h"
#include "auth/AuthSupport.h"
#include "backend/AppState.h"
#include "backend/PhotoDownload.h"
#include "backend/Prefetches.h"
#include "backend/Reach.h"
#include "backend/Search.h"
#include "backend/Trainer.h"
#include "backend/User.h"
#include "backend/Workouts.h"
#include "foundation/Date.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "location/PlacesAutocomplete.h"
#include "sdk/Analytics.h"
#include "sdk/SocialEvents.h"
#include "search/Trainers.h"
#include "ui/AlertController.h"
#include "ui/Animation.h"
#include "ui/BarButtonItem.h"
#include "ui/ClassTypeCell.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

namespace {

constexpr const char* locationTitle = "Where do you want to workout?";
constexpr const char* dateTitle = "Date  /  Time";
constexpr const char* classTitle = "Class Type (Choose up to 5)";
constexpr const char* noClassTypesTitle = "Search Not Available";
constexpr const char* noClassTypesMessage =
    "Trevalyne cannot offer its class types right now, so no search can be made. Please try again later.";

// Gives null when no image has that name; template rendering lets the tint color replace the
// image's own colors.
std::shared_ptr<ui::Image> templateImage(const std::string& name) {
    auto image = ui::Image::named(name);
    return image ? image->withRenderingMode(ui::ImageRenderingMode::AlwaysTemplate) : nullptr;
}

// A row whose icon turns green shows that its value has been chosen.
void setGreenIcon(FilterButton& row, const std::string& name) {
    row.icon->setImage(templateImage(name));
    row.icon->setTintColor(trevalyneGreen());
}

}  // namespace

// These names match the ones passed to addTarget in this file.
TrainerFilter::TrainerFilter() {
    defineAction("openMap", [this](foundation::Object*) { openMap(); });
    defineAction("setLocation", [this](foundation::Object*) { setLocation(); });
    defineAction("toggleDateTime:", [this](foundation::Object*) { toggleDateTime(); });
    defineAction("toggleClassType:", [this](foundation::Object*) { toggleClassType(); });
    defineAction("checkConnection", [this](foundation::Object*) { checkConnection(); });
    defineAction("datePickerChanged:", [this](foundation::Object*) { datePickerChanged(); });
    defineAction("inviteFriends", [this](foundation::Object*) { inviteFriends(); });
}

// --- layout and date texts ---

void TrainerFilter::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // On screens shorter than 568 points the switch sits 10 points below the class row.
    if (screenHeight() < 568) switchPosition = 10;
    setTitle("Find a Trainer");
    ui::View& root = *view();
    root.setBackgroundColor(ui::Color::white());

    locationButton->setTitle(locationTitle, ui::ControlState::Normal);
    locationButton->icon->setImage(ui::Image::named("location_icon"));
    locationButton->addTarget(this, "openMap", ui::ControlEvents::TouchUpInside);
    root.addSubview(locationButton);
    ui::centerHorizontallyInParent(*locationButton);
    ui::alignToParent(*locationButton, ui::Edge::Top, 64);

    dateButton->setTitle(dateTitle, ui::ControlState::Normal);
    dateButton->icon->setImage(ui::Image::named("time_icon"));
    dateButton->addTarget(this, "toggleDateTime:", ui::ControlEvents::TouchUpInside);
    root.addSubview(dateButton);
    ui::centerHorizontallyInParent(*dateButton);
    // The rows stack: date under location, class under date, and the switch under class.
    ui::placeBelow(*dateButton, *locationButton);

    classButton->setTitle(classTitle, ui::ControlState::Normal);
    classButton->icon->setImage(ui::Image::named("class_icon"));
    classButton->addTarget(this, "toggleClassType:", ui::ControlEvents::TouchUpInside);
    root.addSubview(classButton);
    ui::centerHorizontallyInParent(*classButton);
    ui::placeBelow(*classButton, *dateButton);

    root.addSubview(customSwitch);
    ui::centerHorizontallyInParent(*customSwitch);
    ui::placeBelow(*customSwitch, *classButton, switchPosition);

    applyFilterButton->setTitle("Apply", ui::ControlState::Normal);
    if (auto font = ui::Font::named("SourceSansPro-Regular", 20)) applyFilterButton->titleLabel()->setFont(font);
    applyFilterButton->addTarget(this, "checkConnection", ui::ControlEvents::TouchUpInside);
    root.addSubview(applyFilterButton);
    ui::setSize(*applyFilterButton, {screenWidth(), 60});
    ui::centerHorizontallyInParent(*applyFilterButton);
    ui::alignToParent(*applyFilterButton, ui::Edge::Bottom);

    // Registered as "cell", the name tableViewCellForRowAtIndexPath dequeues.
    classTypesTable->registerClass<ClassTypeCell>("cell");
    setDate();
    // setDate fills the date texts from the picker's starting value, but the date only counts as
    // chosen once the client opens the date panel.
    dateSelected = false;
}

// Derives four texts from the picker's one date: storedDate for the row's full title, shortDate
// for a narrow row, and searchDate with startTime for the backend.
void TrainerFilter::setDate() {
    const foundation::Date date = pickerView->datePicker->date();
    foundation::DateFormatter display;
    display.setDateStyle(foundation::DateFormatter::Style::Full);
    display.setTimeStyle(foundation::DateFormatter::Style::Short);
    storedDate = display.string(date);
    // The same date with its names abbreviated, for a row too narrow for the whole.
    foundation::DateFormatter brief;
    brief.setLocalizedDateFormatFromTemplate("yMMMEdjmm");
    shortDate = brief.string(date);
    // What the backend reads must not follow the device's language or
    // calendar: Gregorian digits, in the device's zone.
    foundation::DateFormatter day;
    day.setLocale(foundation::Locale("en_US_POSIX"));
    day.setDateFormat("yyyy-MM-dd");
    searchDate = day.string(date);
    foundation::DateFormatter time;
    time.setLocale(foundation::Locale("en_US_POSIX"));
    time.setDateFormat("HH:mm:00");
    // Seconds are always zero: a wheel set to 18:30 gives "18:30:00".
    startTime = time.string(date);
    // The search asks for a range that starts and ends at the same minute: 18:30 gives '18:30:00'
    // and '18:30:00', quotes included.
    searchTime = "'" + *startTime + "' and '" + *startTime + "'";
    dateSelected = true;
}

// Runs on every wheel change, so the stored texts always follow the picker.
void TrainerFilter::datePickerChanged() { setDate(); }

// --- location row ---

void TrainerFilter::openMap() {
    // A new picker is made at each tap, with the places key read from the app's settings.
    auto picker = std::make_shared<PlacesAutocomplete>(foundation::Settings::shared().string("placesAPIKey"),
                                                       PlaceType::All);
    // The map's set-location button brings the client back through setLocation.
    picker->gpaViewController->mapView->setLocationButton->addTarget(this, "setLocation",
                                                                     ui::ControlEvents::TouchUpInside);
    presentViewController(picker, true);
}

void TrainerFilter::setLocation() {
    // The place is read from the shared search, not from the picker; an empty one resets the row
    // and leaves the location unchosen.
    const std::string& place = search()->location;
    if (place.empty()) {
        locationButton->setTitle(locationTitle, ui::ControlState::Normal);
        locationSelected = false;
    } else {
        locationButton->setTitle(place, ui::ControlState::Normal);
        setGreenIcon(*locationButton, "location_icon");
        locationSelected = true;
    }
    // The picker is closed whether or not a place was set.
    dismissViewControllerAnimated(true);
}

void TrainerFilter::placeSelected(const PlacePtr& place) {
    if (place) place->getDetails([](const PlaceDetails&) {});
}

void TrainerFilter::placeViewClosed() { dismissViewControllerAnimated(true); }

// --- date-time panel ---

void TrainerFilter::toggleDateTime() {
    // Only one panel is open at a time: the class list closes before the date panel toggles.
    if (classIsOpen) openClassType(false);
    openDateTime(!dateIsOpen);
}

void TrainerFilter::openDateTime(bool open) {
    // Asking for the state already shown does nothing, so the rows are never shifted twice.
    if (open == dateIsOpen) return;
    dateIsOpen = open;
    // Opening or closing the panel both mark the date as chosen, even if the wheel never moved.
    dateSelected = true;
    pickerView->setAlpha(0);
    pickerView->datePicker->addTarget(this, "datePickerChanged:", ui::ControlEvents::ValueChanged);
    view()->addSubview(pickerView);
    ui::centerHorizontallyInParent(*pickerView);
    // The picker fades in 50 points below the top of the date row.
    ui::alignEdge(*pickerView, ui::Edge::Top, *dateButton, 50);

    // Opening shifts the date row's line, the class row and the switch with moveViews(200);
    // closing returns them with moveViews(0).
    const double d = open ? 200 : 0;
    // The animation block checks this token first, so it touches nothing once the screen is gone.
    std::weak_ptr<char> alive = lifeToken();
    ui::animateWithSpring(0.5, 0, 1.0, 0.8, ui::AnimationOptions::CurveEaseOut, [this, alive, d, open] {
        if (alive.expired()) return;
        dateButton->line->setTransform(moveViews(d));
        classButton->setTransform(moveViews(d));
        customSwitch->setTransform(moveViews(d));
        pickerView->setAlpha(open ? 1 : 0);
        // While open the row shows its caption; on closing it shows the full date with shortDate
        // as the narrower form, and its icon turns green.
        if (dateIsOpen) {
            dateButton->setWholeTitle({dateTitle});
        } else {
            if (storedDate) dateButton->setWholeTitle({*storedDate, shortDate.value_or(*storedDate)});
            setGreenIcon(*dateButton, "time_icon");
            setDate();
            dateSelected = true;
        }
    });
}

void TrainerFilter::timeAlert() {
    showAlert("Please Select a Different Time", "Trainers are only available between 5:30am and 10:30pm");
}

// --- class-type panel ---

void TrainerFilter::toggleClassType() {
    if (dateIsOpen) openDateTime(false);
    // An empty class list never opens: the client gets the unavailable alert instead.
    if (!classIsOpen && classTypes().empty()) return classTypesUnavailable();
    openClassType(!classIsOpen);
}

// Shows the alert and asks the backend for the class types again; askingClassTypes_ keeps a second
// tap from starting another request while one is out.
void TrainerFilter::classTypesUnavailable() {
    showAlert(noClassTypesTitle, noClassTypesMessage);
    // Asked again, so that a later tap finds them once the backend offers them.
    if (askingClassTypes_) return;
    askingClassTypes_ = true;
    std::weak_ptr<char> alive = lifeToken();
    Search::fetchClassTypes([this, alive](const auto&, const auto&) {
        if (!alive.expired()) askingClassTypes_ = false;
    });
}

void TrainerFilter::openClassType(bool open) {
    if (open == classIsOpen) return;
    classIsOpen = open;
    // The panel is about half the screen: 375 by 667 gives 313.5; under 375 wide it is 70 less, so
    // 320 by 568 gives 214; under 568 tall it is 100 less, a check made last so it wins. The table
    // itself is 10 shorter.
    double h = screenHeight() / 2 - 20;
    if (screenWidth() < 375) h = screenHeight() / 2 - 70;
    if (screenHeight() < 568) h = screenHeight() / 2 - 100;

    classTypesTable->setAlpha(0);
    classTypesTable->setDataSource(this);
    classTypesTable->setDelegate(this);
    // Several types may be picked; the limit of five is kept in tableViewWillSelectRowAtIndexPath.
    classTypesTable->setAllowsMultipleSelection(true);
    classTypesTable->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(classTypesTable);
    ui::setSize(*classTypesTable, {screenWidth(), h - 10});
    ui::centerHorizontallyInParent(*classTypesTable);
    ui::placeBelow(*classTypesTable, *classButton);

    // Opening pushes the class row's line and the switch down by the panel's height.
    const double d = open ? h : 0;
    std::weak_ptr<char> alive = lifeToken();
    auto table = classTypesTable;
    ui::animateWithSpring(
        0.5, 0, 1.0, 0.8, ui::AnimationOptions::CurveEaseOut,
        [this, alive, d, open] {
            if (alive.expired()) return;
            classButton->line->setTransform(moveViews(d));
            customSwitch->setTransform(moveViews(d));
            classTypesTable->setAlpha(open ? 1 : 0);
            // classSelected follows whether any type is picked; the icon turns green only when the
            // panel closes with a pick.
            if (!specialties->empty()) {
                classSelected = true;
                if (!classIsOpen) setGreenIcon(*classButton, "class_icon");
            } else {
                classSelected = false;
            }
        },
        [table](bool) {
            // Runs after the animation; only a panel that ended fully shown flashes its scroll
            // bars, so a closing one does not.
            if (table->alpha() == 1) table->flashScrollIndicators();
        });
}

int TrainerFilter::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    return static_cast<int>(classTypes().size());
}

ui::TableViewCellPtr TrainerFilter::tableViewCellForRowAtIndexPath(ui::TableView* table,
                                                                   const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ClassTypeCell>(table->dequeueReusableCell("cell", indexPath));
    // A cell of another class comes back as null and is returned as such.
    if (!cell) return cell;
    cell->reload();
    // Rows beyond the current class list get no text here.
    if (indexPath.row >= 0 && indexPath.row < static_cast<int>(classTypes().size()))
        cell->label->setText(classTypes()[indexPath.row]);
    return cell;
}

std::optional<ui::IndexPath> TrainerFilter::tableViewWillSelectRowAtIndexPath(ui::TableView*,
                                                                              const ui::IndexPath& indexPath) {
    // cellsSelected counts picks: at five, a sixth row is refused and stays unselected.
    if (cellsSelected == 5) return std::nullopt;
    ++cellsSelected;
    return indexPath;
}

std::optional<ui::IndexPath> TrainerFilter::tableViewWillDeselectRowAtIndexPath(ui::TableView*,
                                                                                const ui::IndexPath& indexPath) {
    // Keeps the count from going below zero.
    if (cellsSelected == 0) return std::nullopt;
    --cellsSelected;
    return indexPath;
}

void TrainerFilter::tableViewDidSelectRowAtIndexPath(ui::TableView*, const ui::IndexPath& indexPath) {
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(classTypes().size())) return;
    // The picked type is appended, so specialties keeps the order of picking.
    specialties->push_back(classTypes()[indexPath.row]);
    updateClassTitle();
}

void TrainerFilter::tableViewDidDeselectRowAtIndexPath(ui::TableView*, const ui::IndexPath& indexPath) {
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(classTypes().size())) return;
    const std::string type = classTypes()[indexPath.row];
    // Removes every entry equal to the type, so a repeated name goes away in one deselect.
    specialties->erase(std::remove(specialties->begin(), specialties->end(), type), specialties->end());
    updateClassTitle();
}

void TrainerFilter::updateClassTitle() {
    std::string joined;
    // Comma-joined with no spaces: picking Yoga then Boxing gives "Yoga,Boxing", which becomes
    // both the search text and the row's title.
    for (const auto& type : *specialties) joined += (joined.empty() ? "" : ",") + type;
    searchSpecialties = joined;
    // With nothing picked, the row falls back to its caption.
    classButton->setTitle(cellsSelected == 0 ? std::string(classTitle) : joined, ui::ControlState::Normal);
}

// --- search ---

void TrainerFilter::checkSpecialties() { classSelected = !specialties->empty(); }

// Any online connection searches; WiFi and mobile data differ only in the log line.
void TrainerFilter::checkConnection() {
    const ReachabilityStatus status = Reach::connectionStatus();
    if (!status.isOnline()) {
        foundation::print("Not connected");
        displayAlert();
    } else if (status.type() == ReachabilityType::WiFi) {
        foundation::print("Connected via WiFi");
        searchTrainers();
    } else {
        foundation::print("Connected via WWAN");
        searchTrainers();
    }
}

void TrainerFilter::displayAlert() {
    auto alert = ui::AlertController::make(
        "No Internet Connection",
        "You must be connected to the Interent to use Trevalyne. Please check your connection and try again",
        ui::AlertControllerStyle::Alert);
    // Retry holds the screen strongly and the alert weakly, so the alert does not keep itself
    // alive through its own action.
    auto self = std::static_pointer_cast<TrainerFilter>(shared_from_this());
    std::weak_ptr<ui::AlertController> weakAlert = alert;
    alert->addAction(ui::AlertAction::make("Retry", ui::AlertActionStyle::Default, [self, weakAlert](ui::AlertAction&) {
        self->checkConnection();
        if (auto a = weakAlert.lock()) a->dismissViewControllerAnimated(true);
    }));
    presentViewController(alert, true);
}

void TrainerFilter::showAlert(const std::string& title, const std::string& message) {
    auto alert = ui::AlertController::make(title, message, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::Default));
    presentViewController(alert, true);
}

void TrainerFilter::searchTrainers() {
    // Disabled against repeat taps until the form is rejected, the reply arrives or the request is
    // left.
    applyFilterButton->setEnabled(false);
    checkSpecialties();
    // The first missing choice wins, in the order location, date, class.
    const char* missing = !locationSelected ? "Please select a workout location"
                          : !dateSelected   ? "Please select the date/time of your workout"
                          : !classSelected  ? "Please select your workout type"
                                            : nullptr;
    if (missing) {
        applyFilterButton->setEnabled(true);
        // When only the class is missing and the backend offered no class types, the unavailable
        // alert and a new fetch replace the plain prompt.
        if (!classSelected && locationSelected && dateSelected && classTypes().empty())
            return classTypesUnavailable();
        showAlert(missing, "");
        return;
    }
    auto asked = currentQuestion();
    // The shared search form takes the same answers as the question being sent.
    Search& form = *search();
    form.singleClassSelected = asked->singleClassSelected;
    form.classType = asked->classType;
    form.fullDate = asked->fullDate;
    form.date = asked->date;
    form.time = asked->time;

    // A new search lists only its own results.
    std::vector<std::shared_ptr<Trainer>>().swap(trainers());
    std::vector<std::shared_ptr<Trainer>>().swap(trevalyneTrainer());

    // Answered after the client left home (another screen, a log-out, a
    // newer search): nothing to show over whatever is there now.
    std::weak_ptr<ui::Button> button = applyFilterButton;
    // The ratings asked for the trainers found go with the list that shows
    // them, and with nothing when no list does.
    auto ahead = std::make_shared<Prefetches>();
    // The reply reaches the handler only while the screen is in front; otherwise ifLeft drops the
    // prefetches and re-enables Apply.
    auto request = frontRequest().busy(*view()).ifLeft([button, ahead] {
        ahead->drop();
        if (auto b = button.lock()) b->setEnabled(true);
    });
    // The time range sent is the one stored now, or an empty string when no date was ever set.
    Trainer::search(asked->classType, asked->zipCode, asked->date, searchTime.value_or(""),
                    request.then([asked, ahead](TrainerFilter& self, const std::optional<std::string>& message,
                                                const std::optional<net::Error>& error) {
                        self.applyFilterButton->setEnabled(true);
                        // The form asks something else since: this reply answers
                        // nobody, and its trainers are no one's results.
                        if (!self.currentQuestion()->asksTheSame(*asked)) {
                            ahead->drop();
                            std::vector<std::shared_ptr<Trainer>>().swap(trainers());
                            std::vector<std::shared_ptr<Trainer>>().swap(trevalyneTrainer());
                            return;
                        }
                        // Only a present, empty message counts as success; a missing one or any
                        // text is a failure.
                        if (!message || !message->empty()) {
                            ahead->drop();
                            // No answer, or none we could read, is not a verdict on the place.
                            if (error) self.showAlert("Error", noAnswerMessage(error));
                            else
                                self.showAlert("Invalid Location",
                                               "Trevalyne is currently not available in the location that you "
                                               "requested.");
                            return;
                        }
                        tracker()->send(sdk::AnalyticsHit::event("User", "Trainer Search"));
                        sdk::SocialAppEvents::logEvent("Trainer Search");
                        // The list gets the prefetches, the question and its own copy of the
                        // picked types, so later edits to the form leave it unchanged.
                        auto list = std::make_shared<Trainers>();
                        list->prefetches = ahead;
                        // The list keeps the question that made it, whatever the form asks later.
                        list->question = asked;
                        list->specialties = std::make_shared<std::vector<std::string>>(*self.specialties);
                        if (auto* navigation = self.navigationController()) navigation->pushViewController(list, true);
                    }),
                    ahead);
}

// Copies the shared search and overwrites it with the form's answers; singleClassSelected is
// "true" only for exactly one picked type and empty otherwise.
std::shared_ptr<Search> TrainerFilter::currentQuestion() const {
    auto asked = std::make_shared<Search>(*search());
    asked->singleClassSelected = specialties->size() == 1 ? "true" : "";
    // Unset texts become empty strings.
    asked->classType = searchSpecialties.value_or("");
    asked->fullDate = storedDate.value_or("");
    asked->date = searchDate.value_or("");
    asked->time = startTime.value_or("");
    asked->comments.clear();
    return asked;
}

// --- appearance and prompts ---

void TrainerFilter::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    sideMenu.setUpBar();
    InviteFriends::placeButton(*this, inviteButton);
    tracker()->setScreenName("Search Screen");
    tracker()->send(sdk::AnalyticsHit::screenView());
    // Back because the client closed the prompt without rating: not now; the
    // next appearance asks again.
    auto* prompt = rate->navigationController();
    // The prompt counts as declined only when it was left unrated and its navigation is closing
    // now; the flag is reset, so the next appearance asks again.
    const bool promptDeclined = rate->leftUnrated && prompt && prompt->isBeingDismissed();
    rate->leftUnrated = false;
    if (!promptDeclined) rateTrainer();
}

// Asks the backend for a workout awaiting a rating; the handler runs through frontRequest and
// presents the prompt filled with that workout's id, the trainer's name and photo.
void TrainerFilter::rateTrainer() {
    // Another account's prompt, or one that would go over a screen the
    // client opened meanwhile (and be refused), shows nothing: it comes back
    // at the next appearance of home.
    User::getReview(user()->accessToken, frontRequest().then([](TrainerFilter& home, const auto&,
                                                                const std::optional<net::JSON>& record, const auto&) {
        // No record, or one that is not an object, means there is nothing to rate.
        if (!record || !record->is_object()) return;
        auto self = std::static_pointer_cast<TrainerFilter>(home.shared_from_this());
        auto id = record->find("id");
        // Without its workout's id a rating could never be saved.
        if (id == record->end() || !id->is_string()) return;
        // The prompt is still shown or on its way out: it cannot go up a
        // second time; it comes back at the next appearance.
        if (self->rate->parentViewController() || self->rate->presentingViewController()) return;
        RateTrainer& rate = *self->rate;
        rate.event_id = id->get<std::string>();
        auto name = record->find("firstname");
        rate.rateTrainerHeader->name->setText(name != record->end() && name->is_string() ? name->get<std::string>()
                                                                                         : "");
        // The screen is reused: no earlier trainer's photo while this one loads.
        const int prompt = ++self->ratePrompt_;
        rate.rateTrainerHeader->photo->setImage(PhotoDownload::placeholder());
        auto avatar = record->find("avatarUrl");
        if (avatar != record->end() && avatar->is_string()) {
            std::weak_ptr<TrainerFilter> weakSelf = self;
            PhotoDownload::fetch(
                PhotoDownload::address(avatar->get<std::string>()), self,
                [weakSelf, prompt](std::shared_ptr<ui::Image> photo) {
                    auto screen = weakSelf.lock();
                    if (screen && screen->ratePrompt_ == prompt) screen->rate->rateTrainerHeader->photo->setImage(photo);
                },
                [](const auto&, const auto&) {});
        }
        self->presentViewController(ui::NavigationController::make(self->rate), true);
        // Once the prompt goes up, the shared workout lists are fetched again.
        self->getWorkouts();
    }));
}

Request<TrainerFilter> TrainerFilter::frontRequest() {
    // Requests from this screen count as wanted only while showsFront holds.
    return Request(*this, [](ui::ViewController& screen) { return static_cast<TrainerFilter&>(screen).showsFront(); });
}

// In front means loaded, in a window, on top of its navigation stack, and with no screen presented
// over it or its navigation except one being dismissed.
bool TrainerFilter::showsFront() {
    if (!isViewLoaded() || !view()->window()) return false;
    auto* navigation = navigationController();
    if (!navigation || navigation->topViewController() != this) return false;
    // A screen on its way out (a closing picker) no longer stands in front.
    for (ui::ViewController* over : {presentedViewController(), navigation->presentedViewController()})
        if (over && !over->isBeingDismissed()) return false;
    return true;
}

void TrainerFilter::getWorkouts() {
    // Empties both shared workout lists before asking for them again; the reply's handler does
    // nothing here.
    std::vector<std::shared_ptr<Workouts>>().swap(upcomingWorkouts());
    std::vector<std::shared_ptr<Workouts>>().swap(pastWorkouts());
    Workouts::getWorkouts(user()->accessToken, [](const auto&, const auto&) {});
}

void TrainerFilter::inviteFriends() {
    // The share texts are set again at each invite, then the invite screen is presented inside its
    // own navigation.
    invite->headerLabel->setText(sharePage());
    invite->messageVC->setBody(shareSMS());
    presentViewController(ui::NavigationController::make(invite), true);
}

}  // namespace trevalyne
