// Renders each kit view to a PNG under the build folder for a person to look
// at; checks only that each picture was written and is not blank.
#include "BuildPaths.h"
#include <gtest/gtest.h>

#include <filesystem>

#include "KitTestSupport.h"
#include "render/Renderer.h"
#include "ui/AddCommentsButton.h"
#include "ui/ClassTypeCell.h"
#include "ui/CollectionViewHeader.h"
#include "ui/ColorPalette.h"
#include "ui/DateTimePicker.h"
#include "ui/ExitButton.h"
#include "ui/FilterButton.h"
#include "ui/Image.h"
#include "ui/InfoTextField.h"
#include "ui/Layout.h"
#include "ui/MapView.h"
#include "ui/MenuButton.h"
#include "ui/MyWorkoutsHeader.h"
#include "ui/NextButton.h"
#include "ui/PassportButton.h"
#include "ui/PhotoOptionsMenu.h"
#include "ui/RoundedRectangleButton.h"
#include "ui/SmallRectangleButton.h"
#include "ui/StarButton.h"
#include "ui/Stars.h"
#include "ui/SweetAlert.h"
#include "ui/TextButton.h"
#include "ui/headerStars.h"

using namespace trevalyne;

namespace {

// Each test builds kit views on a plain screen and passes the window to write. write saves a
// picture and checks that something was drawn.
class KitGalleryTest : public kittest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // The trailing slash lets write form a path by plain concatenation of folder, name and
        // ".png".
        folder = std::string(TREVALYNE_BUILD_DIR) + "/gallery/";
        // create_directories returns without error when the folder already exists, so repeated
        // runs reuse it.
        std::filesystem::create_directories(folder);
    }
    // Lays the screen out and writes the view (or the whole window).
    void write(const ui::View& view, const std::string& name) {
        // Layout runs first, so both the file and the pixel check reflect the resolved
        // constraints.
        layout();
        const std::string path = folder + name + ".png";
        // An ASSERT inside this helper returns only from write; the calling test carries on.
        ASSERT_TRUE(render::writePNG(view, path)) << path;
        // The view is rendered again in memory, so the blank check does not depend on reading the
        // file back.
        const render::Surface surface = render::renderView(view);
        bool drawn = false;
        const ui::Rect b = view.bounds();
        // Every second point in x and y is sampled, stopping at the first pixel with nonzero
        // alpha. A fully transparent picture fails.
        for (double y = 0; y < b.height() && !drawn; y += 2)
            for (double x = 0; x < b.width() && !drawn; x += 2)
                drawn = render::pixelAtPoint(surface, {x, y}).a != 0;
        EXPECT_TRUE(drawn) << name;
    }
    std::string folder;
};

TEST_F(KitGalleryTest, Buttons) {
    ui::View& view = screen({375, 667});
    view.setBackgroundColor(navigationColor());
    auto rounded = std::make_shared<RoundedRectangleButton>();
    rounded->setBackgroundColor(trevalyneGreen());
    rounded->setTitle("Log In", ui::ControlState::Normal);
    auto filter = std::make_shared<FilterButton>();
    filter->setTitle("Select Date & Time", ui::ControlState::Normal);
    filter->icon->setImage(ui::Image::named("time_icon"));
    auto menu = std::make_shared<MenuButton>();
    menu->setTitle("My Workouts", ui::ControlState::Normal);
    auto comments = std::make_shared<AddCommentsButton>();
    auto small = std::make_shared<SmallRectangleButton>();
    small->setTitle("Apply", ui::ControlState::Normal);
    auto text = std::make_shared<TextButton>();
    text->setTitle("Change", ui::ControlState::Normal);
    auto star = std::make_shared<StarButton>();
    auto exit = std::make_shared<ExitButton>();
    auto next = std::make_shared<NextButton>();
    // Seven buttons are stacked from y 20, 70 apart, so the star lands at 20 + 6 × 70 = 440.
    std::vector<ui::ViewPtr> column{rounded, filter, menu, comments, small, text, star};
    double top = 20;
    for (const auto& v : column) {
        view.addSubview(v);
        ui::alignToParent(*v, ui::Edge::Top, top);
        ui::centerHorizontallyInParent(*v);
        top += 70;
    }
    // Only the rounded button gets an explicit size; the rest of the column has no size constraint
    // here.
    ui::setSize(*rounded, {345, 50});
    view.addSubview(exit);
    ui::alignToParent(*exit, ui::Edge::Top, 20);
    ui::alignToParent(*exit, ui::Edge::Left, 10);
    view.addSubview(next);
    ui::setSize(*next, {375, 60});
    ui::alignToParent(*next, ui::Edge::Bottom);
    ui::centerHorizontallyInParent(*next);
    // The whole window is written, so the exit and next buttons appear in the same picture as the
    // column.
    write(driver->window(), "buttons-375x667");
}

TEST_F(KitGalleryTest, PlanCards) {
    for (ui::Size size : {ui::Size{320, 480}, ui::Size{375, 667}}) {
        ui::View& view = screen(size);
        view.setBackgroundColor(navigationColor());
        auto plain = std::make_shared<PassportButton>();
        auto veiled = std::make_shared<PassportButton>();
        // Both cards get identical content, so the overlay is the only difference between them.
        for (const auto& card : {plain, veiled}) {
            card->topBar->setText("Gold Passport");
            card->setTitle("$199 / month", ui::ControlState::Normal);
            card->setTitleColor(trevalyneGreen(), ui::ControlState::Normal);
            card->info->setText("4 sessions a month, renews monthly, cancel any time");
            view.addSubview(card);
            ui::centerHorizontallyInParent(*card);
        }
        ui::alignToParent(*plain, ui::Edge::Top, 20);
        // The veiled card sits 20 below the plain one, which is itself 20 from the top.
        ui::placeBelow(*veiled, *plain, 20);
        // The overlay is created after the constraints are set, and write then runs the layout.
        veiled->createOverlay();
        // The file name carries the size, e.g. plan-cards-320x480, so each size's picture is kept.
        write(driver->window(), "plan-cards-" + std::to_string(int(size.width)) + "x" +
                                    std::to_string(int(size.height)));
    }
}

TEST_F(KitGalleryTest, FormsStarsHeadersAndRows) {
    ui::View& view = screen({375, 667});
    auto field = std::make_shared<InfoTextField>();
    field->setPlaceholder("Email");
    auto filled = std::make_shared<InfoTextField>();
    filled->setText("kim@example.com");
    auto stars = std::make_shared<Stars>();
    stars->rating = 3;
    // The rating is set before displayStars, so the drawn stars reflect 3 (and 4 for the header
    // stars).
    stars->displayStars();
    auto bigStars = std::make_shared<headerStars>();
    bigStars->rating = 4;
    bigStars->displayStars();
    auto header = std::make_shared<MyWorkoutsHeader>();
    header->label->setText("Upcoming Workouts");
    auto choice = std::make_shared<CollectionViewHeader>();
    auto plain = std::make_shared<ClassTypeCell>(ui::TableViewCellStyle::Default, "cell");
    plain->label->setText("Boxing");
    auto picked = std::make_shared<ClassTypeCell>(ui::TableViewCellStyle::Default, "cell");
    picked->label->setText("Yoga");
    // One cell is selected, so the picture shows a selected and an unselected cell side by side.
    picked->setSelected(true, false);

    // Each view is paired with its size and stacked with a 14-point gap. Field at 20, filled at
    // 74, stars at 128, big stars at 162, header at 200, choice at 264, then the cells at 388 and
    // 452.
    std::vector<std::pair<ui::ViewPtr, ui::Size>> column{
        {field, {335, 40}}, {filled, {335, 40}}, {stars, {83, 20}},   {bigStars, {108, 24}},
        {header, {375, 50}}, {choice, {375, 110}}, {plain, {375, 50}}, {picked, {375, 50}},
    };
    double top = 20;
    for (const auto& [v, s] : column) {
        view.addSubview(v);
        // The table cells are placed with setFrame at x 0; every other view is placed by
        // constraints.
        if (v == plain || v == picked) {
            v->setFrame({0, top, s.width, s.height});
        } else {
            ui::setSize(*v, s);
            ui::alignToParent(*v, ui::Edge::Top, top);
            // Centring uses a left margin of half the leftover width, e.g. (375 - 335) / 2 = 20
            // for a field and 146 for the stars.
            ui::alignToParent(*v, ui::Edge::Left, (375 - s.width) / 2);
        }
        top += s.height + 14;
    }
    write(driver->window(), "forms-rows-375x667");
}

TEST_F(KitGalleryTest, MapPickerAndPhotoPanel) {
    ui::View& view = screen({320, 568});
    auto mapView = std::make_shared<MapView>();
    view.addSubview(mapView);
    ui::fillParent(*mapView);
    // The map is set to a 2000 by 2000 region around the given centre, and the annotation lies
    // inside it.
    mapView->map->setRegion(maps::regionMakeWithDistance({40.7128, -74.006}, 2000, 2000));
    auto gym = std::make_shared<maps::PointAnnotation>();
    gym->coordinate = {40.715, -74.004};
    gym->title = "Partner Gym";
    mapView->map->addAnnotation(gym);
    write(driver->window(), "map-view-320x568");

    // screen() replaces the driver and root, so the map picture must already be written before
    // this call.
    ui::View& second = screen({320, 568});
    // A manual clock fixes the picker's earliest time, so the picture is the same on every run.
    foundation::clock().setManual(1500027000);  // 10:10 UTC
    auto picker = std::make_shared<DateTimePicker>();
    second.addSubview(picker);
    ui::alignToParent(*picker, ui::Edge::Top, 40);
    ui::alignToParent(*picker, ui::Edge::Left);
    auto menu = std::make_shared<PhotoOptionsMenu>();
    second.addSubview(menu);
    ui::setSize(*menu, {320, 240});
    ui::alignToParent(*menu, ui::Edge::Bottom);
    ui::alignToParent(*menu, ui::Edge::Left);
    second.setBackgroundColor(trevalyneBlue());
    write(driver->window(), "picker-photo-panel-320x568");
}

TEST_F(KitGalleryTest, PurchaseConfirmationAlert) {
    // The alert is drawn once for every phone size, each on a new screen.
    for (ui::Size size : kittest::phoneSizes) {
        ui::View& view = screen(size);
        view.setBackgroundColor(navigationColor());
        auto alert = std::make_shared<SweetAlert>();
        alert->showAlert("Here's a message!", "It's pretty, isn't it?", AlertStyle::None());
        alert->confirmationScreen->passportTitle->setText("4 Sessions");
        alert->confirmationScreen->passportPrice->setText("$119");
        alert->confirmationScreen->paymentTotal->setText("$119");
        for (const auto& label : {alert->confirmationScreen->passportPrice, alert->confirmationScreen->paymentTotal})
            label->invalidateIntrinsicContentSize();
        driver->advance(0.6);  // past the spring
        write(driver->window(), "purchase-alert-" + std::to_string(int(size.width)) + "x" +
                                    std::to_string(int(size.height)));
        // The alert is released before the next size's screen replaces this one.
        alert.reset();
    }
}

}  // namespace
