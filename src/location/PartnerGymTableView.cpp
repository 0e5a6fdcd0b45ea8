/*
 * Lists partner gyms in two fixed sections: section 0 reads LAGyms and any other section reads
 * NYGyms, in cells dequeued under "cell". A tap writes that gym into the shared gymName() and
 * gymAddress() slots, counts the choice and dismisses the list. Both slots are emptied on an
 * app-state reset, through a hook that is registered the first time either accessor runs.
 */
#include "location/PartnerGymTableView.h"

#include <mutex>

#include "backend/AppState.h"
#include "ui/ClassTypeCell.h"
#include "ui/CloseItem.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

namespace {

// The chosen gym is app state: forgotten with the rest of it.
void forgetGymWithAppState() {
    // call_once registers the hook a single time, however many accessor calls there are or however
    // they overlap, so one reset runs one hook.
    static std::once_flag once;
    std::call_once(once, [] {
        addAppStateResetHook([] {
            gymName().reset();
            gymAddress().reset();
        });
    });
}

}  // namespace

std::optional<std::string>& gymAddress() {
    // A function-local static is built on the first call. Every call also makes sure the reset
    // hook is registered.
    static std::optional<std::string> address;
    forgetGymWithAppState();
    return address;
}

std::optional<std::string>& gymName() {
    static std::optional<std::string> name;
    forgetGymWithAppState();
    return name;
}

PartnerGymTableView::PartnerGymTableView()
    : LAGyms{{"Ironleaf Fitness Club", "1200 Ocean Ave, Santa Monica, CA 90401"},
             {"Sunset Strength Studio", "8400 Sunset Blvd, West Hollywood, CA 90069"}},
      NYGyms{{"Hudson Yard Athletics", "350 W 42nd St, New York, NY 10036"}} {
    defineAction("exit", [this](foundation::Object*) { exit(); });
}

void PartnerGymTableView::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // On narrow screens the section title font drops from 20 to 17.
    if (screenWidth() < 375) textSize = 17;
    setTitle("Partner Gyms");
    view()->setBackgroundColor(ui::Color::white());
    contactsTable->registerClass<ClassTypeCell>("cell");
    contactsTable->setDelegate(this);
    contactsTable->setDataSource(this);
    contactsTable->setAllowsMultipleSelection(true);
    contactsTable->setTranslatesAutoresizingMaskIntoConstraints(false);
    view()->addSubview(contactsTable);
    ui::setSize(*contactsTable, {screenWidth(), screenHeight()});
    ui::centerHorizontallyInParent(*contactsTable);
    ui::alignToParent(*contactsTable, ui::Edge::Top);
}

void PartnerGymTableView::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    installCloseItem(*this);
    // The table starts at the top of the view: an opaque bar keeps the first
    // rows from lying under it.
    if (auto* navigation = navigationController()) navigation->navigationBar()->setTranslucent(false);
}

void PartnerGymTableView::exit() { dismissViewControllerAnimated(true); }

int PartnerGymTableView::tableViewNumberOfRowsInSection(ui::TableView*, int section) {
    // Section 0 counts the LA list; section 1, or any other index, counts the NY list, e.g. 2 rows
    // and 1 row.
    return static_cast<int>(gyms(section).size());
}

ui::TableViewCellPtr PartnerGymTableView::tableViewCellForRowAtIndexPath(ui::TableView* table,
                                                                         const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ClassTypeCell>(table->dequeueReusableCell("cell", indexPath));
    const Gyms& list = gyms(indexPath.section);
    // A cell that is not a ClassTypeCell turns into null through the cast and is returned as null.
    // A row outside the list gets a cell with no text set.
    if (cell && indexPath.row >= 0 && indexPath.row < static_cast<int>(list.size()))
        cell->label->setText(list[indexPath.row].first);
    return cell;
}

void PartnerGymTableView::tableViewDidSelectRowAtIndexPath(ui::TableView*, const ui::IndexPath& indexPath) {
    const Gyms& list = gyms(indexPath.section);
    // A row outside the list does nothing: nothing is written, counted or dismissed.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(list.size())) return;
    // Name and address come from the same pair, so after the list closes the two slots describe
    // the same gym.
    gymAddress() = list[indexPath.row].second;
    gymName() = list[indexPath.row].first;
    ++choicesMade;
    dismissViewControllerAnimated(true);
}

ui::ViewPtr PartnerGymTableView::tableViewViewForHeaderInSection(ui::TableView*, int section) {
    auto label = std::make_shared<ui::Label>();
    // If the named font cannot be loaded, the label keeps its default font.
    if (auto font = ui::Font::named("SourceSansPro-Regular", textSize)) label->setFont(font);
    label->setTextColor(ui::Color::white());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(trevalyneBlue());
    // Any section other than 0 is titled New York, the same way gyms() picks its list.
    label->setText(section == 0 ? "Los Angeles" : "New York");
    return label;
}

}  // namespace trevalyne
