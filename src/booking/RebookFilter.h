#pragma once
// The rebooking form: the past workout's place (changeable through the place
// picker), one of the trainer's free dates and one of that date's free start
// times in two sliding pickers, and "Apply", which opens the rebooking review.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/HTTPClient.h"
#include "ui/FilterButton.h"
#include "ui/Image.h"
#include "ui/NextButton.h"
#include "ui/PickerView.h"
#include "ui/ViewController.h"

namespace trevalyne {

class RebookFilter : public ui::ViewController, public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    RebookFilter();

    std::shared_ptr<FilterButton> locationButton;
    std::shared_ptr<FilterButton> dateButton;
    std::shared_ptr<FilterButton> timeButton;
    std::shared_ptr<NextButton> applyFilterButton;
    bool locationSelected = false;
    bool dateSelected = false;
    bool timeSelected = false;
    std::shared_ptr<ui::PickerView> datePickerView;
    std::shared_ptr<ui::PickerView> timePickerView;
    std::optional<std::string> storedDate;  // "yyyy-MM-dd"
    std::optional<std::string> storedTime;  // "HH:mm:00"
    bool dateIsOpen = false;
    bool timeIsOpen = false;
    // Set by the presenter: the trainer's class types and free slots
    // ("yyyy-MM-dd" to a list of "HH:mm:00").
    std::optional<std::vector<std::string>> trainerClassTypes;
    std::optional<net::JSON> availability;
    // The free dates, earliest first, and their display texts (aligned).
    std::vector<std::string> dateArray;
    std::vector<std::string> timeArray;
    std::vector<std::string> pickerDateArray;
    std::vector<std::string> pickerTimeArray;
    std::optional<std::string> visualDate;
    std::optional<std::string> visualTime;
    std::optional<std::string> trainerName;
    std::shared_ptr<ui::Image> trainerImage;
    // Where trainerImage comes from, for a review opened before it landed.
    std::string trainerPhotoAddress;
    std::optional<std::string> trainerID;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void getDates();
    void openMap();
    void setLocation();
    void toggleDate();
    void openDate(bool open);
    void toggleTime();
    void openTime(bool open);
    int numberOfComponentsInPickerView(ui::PickerView*) override { return 1; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView* picker, int component) override;
    std::optional<std::string> pickerViewTitleForRow(ui::PickerView* picker, int row, int component) override;
    void pickerViewDidSelectRow(ui::PickerView* picker, int row, int component) override;
    void searchTrainers();
    void goBack();

private:
    // timeArray and pickerTimeArray from the free slots of storedDate.
    void fillTimes();
    // The first free time of the list, or no time when the list is empty.
    void takeDefaultTime();
    void attachPicker(ui::PickerView& picker, FilterButton& below);
    void showAlert(const std::string& title);
};

}  // namespace trevalyne
