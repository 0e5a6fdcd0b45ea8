#pragma once
// The client's home screen, "Find a Trainer": where (the place picker),
// when (the date-time panel), what (up to five class types), how (the
// class-size switch), and "Apply", which sends the trainer search and opens
// the result list. Every appearance restyles the bar, reports the screen and
// asks whether a finished workout waits for a rating; the bar's buttons
// open the side menu and the invitations.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/InviteFriends.h"
#include "app/SideMenuHost.h"
#include "backend/Request.h"
#include "location/Place.h"
#include "search/CustomSwitch.h"
#include "ui/Button.h"
#include "ui/DateTimePicker.h"
#include "ui/FilterButton.h"
#include "ui/MapView.h"
#include "ui/NextButton.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"
#include "workouts/RateTrainer.h"

namespace trevalyne {

class Search;

class TrainerFilter : public ui::ViewController,
                      public ui::TableViewDataSource,
                      public ui::TableViewDelegate,
                      public PlacesAutocompleteDelegate {
public:
    TrainerFilter();

    SideMenuHost sideMenu{*this, {.homeEmptiesSearchResults = false}};
    std::shared_ptr<ui::Button> inviteButton = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    std::shared_ptr<RateTrainer> rate = std::make_shared<RateTrainer>();
    std::shared_ptr<InviteFriends> invite = std::make_shared<InviteFriends>();
    std::shared_ptr<ui::TableView> classTypesTable = std::make_shared<ui::TableView>(ui::TableViewStyle::Plain);
    std::shared_ptr<MapView> mapView = std::make_shared<MapView>();
    std::shared_ptr<FilterButton> dateButton = std::make_shared<FilterButton>();
    std::shared_ptr<FilterButton> locationButton = std::make_shared<FilterButton>();
    std::shared_ptr<FilterButton> classButton = std::make_shared<FilterButton>();
    bool locationSelected = false;
    bool dateSelected = false;
    bool classSelected = false;
    std::shared_ptr<CustomSwitch> customSwitch = std::make_shared<CustomSwitch>();
    std::shared_ptr<NextButton> applyFilterButton = std::make_shared<NextButton>();
    std::shared_ptr<DateTimePicker> pickerView = std::make_shared<DateTimePicker>();
    std::optional<std::string> startTime;
    std::optional<std::string> storedDate;
    // storedDate's date in its abbreviated form, for the row when it is narrow.
    std::optional<std::string> shortDate;
    bool dateIsOpen = false;
    bool classIsOpen = false;
    int cellsSelected = 0;
    std::optional<std::string> searchDate;
    std::optional<std::string> searchTime;
    std::optional<std::string> searchSpecialties;
    // The chosen class types in the order chosen; the result list shares it.
    std::shared_ptr<std::vector<std::string>> specialties = std::make_shared<std::vector<std::string>>();
    double switchPosition = 20;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Location row.
    void openMap();
    void setLocation();
    // Date-time panel.
    void toggleDateTime();
    void openDateTime(bool open);
    void setDate();
    void datePickerChanged();
    void timeAlert();
    // Class-type panel.
    void toggleClassType();
    void openClassType(bool open);
    // Search.
    void checkSpecialties();
    void checkConnection();
    void displayAlert();
    void searchTrainers();
    // What the form asks now: the booking form with the types, day and time
    // chosen here. A search sends it, and its reply shows only while the
    // form still asks the same.
    std::shared_ptr<Search> currentQuestion() const;
    // Prompts.
    void getWorkouts();
    void rateTrainer();
    // The same prompt under the name the workouts screens' tests use.
    void checkForRating() { rateTrainer(); }
    void inviteFriends();

    // Class-type table.
    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView*, const ui::IndexPath& indexPath) override;
    std::optional<ui::IndexPath> tableViewWillSelectRowAtIndexPath(ui::TableView*, const ui::IndexPath& indexPath) override;
    std::optional<ui::IndexPath> tableViewWillDeselectRowAtIndexPath(ui::TableView*,
                                                                     const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView*, const ui::IndexPath& indexPath) override;
    void tableViewDidDeselectRowAtIndexPath(ui::TableView*, const ui::IndexPath& indexPath) override;

    // Picker messages (the picker is never given this screen as delegate).
    void placeSelected(const PlacePtr& place) override;
    void placeViewClosed() override;

private:
    void updateClassTitle();
    void showAlert(const std::string& title, const std::string& message);
    // No class type to offer (the backend's list could not be read, or is
    // empty): no search can be made, and the client is told so rather than
    // asked for a type they cannot choose.
    void classTypesUnavailable();
    bool askingClassTypes_ = false;
    int ratePrompt_ = 0;
    // Home is the screen in front, nothing over it: a reply may show something.
    bool showsFront();
    // A request of home whose reply shows something only while home is in
    // front (showsFront) in the session it was sent in.
    Request<TrainerFilter> frontRequest();
};

}  // namespace trevalyne
