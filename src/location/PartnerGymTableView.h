#pragma once
// The partner gyms by city, presented over the place picker. A tap writes
// the gym's name and one-line address into gymName() and gymAddress() and
// closes the list; Stop closes it without a choice.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/TableView.h"
#include "ui/ViewController.h"

namespace trevalyne {

// The partner gym chosen last (absent until a choice; every new picker
// empties both).
std::optional<std::string>& gymAddress();
std::optional<std::string>& gymName();

class PartnerGymTableView : public ui::ViewController,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate {
public:
    using Gyms = std::vector<std::pair<std::string, std::string>>;  // name, address

    PartnerGymTableView();

    std::shared_ptr<ui::TableView> contactsTable = std::make_shared<ui::TableView>(ui::TableViewStyle::Plain);
    double textSize = 20;
    const Gyms LAGyms;
    const Gyms NYGyms;
    // How many gyms were tapped in this list so far; the picker places a gym
    // once per tap.
    int choicesMade = 0;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void exit();

    int numberOfSectionsInTableView(ui::TableView*) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView*, int section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView*, const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView*, const ui::IndexPath& indexPath) override;
    void tableViewDidDeselectRowAtIndexPath(ui::TableView*, const ui::IndexPath&) override {}
    ui::ViewPtr tableViewViewForHeaderInSection(ui::TableView*, int section) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView*, int) override { return 40; }

private:
    const Gyms& gyms(int section) const { return section == 0 ? LAGyms : NYGyms; }
};

}  // namespace trevalyne
