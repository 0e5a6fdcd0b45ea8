/*
 * Checks the rating star rows, the section headers and the check-mark table cells, each placed on
 * a kittest screen and measured after a layout pass. Star rows are driven by setting `rating` and
 * then calling `displayStars`. `starImages` reads their five image views back as asset names, left
 * to right. Header tests pin frames across every size in `kittest::phoneSizes`. Check-mark tests
 * reach the cell through a `TableView` fed by `PickList`, and expect selection styling only after
 * a later layout pass or a `reload`.
 */
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "ui/ClassTypeCell.h"
#include "ui/CollectionViewHeader.h"
#include "ui/ColorPalette.h"
#include "ui/Layout.h"
#include "ui/MyWorkoutsHeader.h"
#include "ui/Stars.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/TableView.h"
#include "ui/TrainerDetailsCellHeader.h"
#include "ui/headerStars.h"

using namespace trevalyne;

namespace {

// Empty fixture: `screen`, `layout`, `frameOf` and `driver` all come from `kittest::KitTest`.
class RowsAndHeadersTest : public kittest::KitTest {};

// Lets a whole row be compared as one vector. An image view with no image yields "", which is how
// a row that was never displayed shows up, as opposed to gray stars.
std::vector<std::string> starImages(const StarRow& row) {
    std::vector<std::string> names;
    for (const auto& star : {row.star1, row.star2, row.star3, row.star4, row.star5})
        names.push_back(star->image() ? star->image()->assetName() : "");
    return names;
}

// Star rows.

TEST_F(RowsAndHeadersTest, NewStarRowShowsNoStars) {
    screen({375, 667});
    Stars row;
    EXPECT_EQ(row.rating, 0);
    // A fresh row holds rating 0 and shows five empty images, not five gray ones.
    EXPECT_EQ(starImages(row), std::vector<std::string>(5, ""));
    EXPECT_EQ(row.backgroundColor(), ui::Color::white());
}

TEST_F(RowsAndHeadersTest, RatingShowsThatManyGoldStars) {
    screen({375, 667});
    // For rating r the first r stars are gold and the rest gray; for example, r = 2 gives gold,
    // gold, gray, gray, gray.
    for (int rating = 1; rating <= 5; ++rating) {
        SCOPED_TRACE(rating);
        headerStars row;
        row.rating = rating;
        row.displayStars();
        std::vector<std::string> expected(5, "star_gray");
        for (int i = 0; i < rating; ++i) expected[i] = "star_gold";
        EXPECT_EQ(starImages(row), expected);
    }
}

// Assigning `rating` alone changes nothing on screen; only `displayStars` copies it into the
// images.
TEST_F(RowsAndHeadersTest, RatingChangesShowOnlyThroughDisplayStars) {
    screen({375, 667});
    Stars row;
    row.rating = 3;
    row.displayStars();
    const auto three = starImages(row);
    EXPECT_EQ(three, (std::vector<std::string>{"star_gold", "star_gold", "star_gold", "star_gray", "star_gray"}));
    row.rating = 5;
    EXPECT_EQ(starImages(row), three);
    // Displaying 0 after 3 leaves the three gold stars in place, so a zero rating does not clear a
    // row that was shown before.
    row.rating = 0;
    row.displayStars();
    EXPECT_EQ(starImages(row), three);
}

TEST_F(RowsAndHeadersTest, AverageRatingsShowTheNearestWholeRating) {
    screen({375, 667});
    // Each pair is an average and its expected gold count: 4.5 rounds up to 5, 4.4 down to 4, 2.75
    // up to 3, and 7 is capped at 5.
    const std::pair<double, int> cases[] = {{4.5, 5}, {4.4, 4}, {1.2, 1}, {2.75, 3}, {7, 5}};
    for (auto [rating, gold] : cases) {
        SCOPED_TRACE(rating);
        headerStars row;
        row.rating = rating;
        row.displayStars();
        std::vector<std::string> expected(5, "star_gray");
        for (int i = 0; i < gold; ++i) expected[i] = "star_gold";
        EXPECT_EQ(starImages(row), expected);
    }
    // 0.3 rounds to zero, and a fresh row displayed with it keeps all five images empty rather
    // than gray.
    headerStars row;
    row.rating = 0.3;
    row.displayStars();
    EXPECT_EQ(starImages(row), std::vector<std::string>(5, ""));
}

TEST_F(RowsAndHeadersTest, StarsSitFlushLeftTwoPointsApartAndCentred) {
    ui::View& view = screen({375, 667});
    auto small = std::make_shared<Stars>();
    auto large = std::make_shared<headerStars>();
    view.addSubview(small);
    view.addSubview(large);
    ui::setSize(*small, {83, 40});
    ui::alignToParent(*small, ui::Edge::Left, 50);
    ui::alignToParent(*small, ui::Edge::Top, 100);
    ui::setSize(*large, {150, 30});
    ui::alignToParent(*large, ui::Edge::Left, 50);
    ui::alignToParent(*large, ui::Edge::Top, 200);
    layout();
    const ui::ImageViewPtr smallStars[] = {small->star1, small->star2, small->star3, small->star4, small->star5};
    const ui::ImageViewPtr largeStars[] = {large->star1, large->star2, large->star3, large->star4, large->star5};
    for (int i = 0; i < 5; ++i) {
        // Small stars are 15 wide at a 17-point pitch and large ones 20 wide at 22, so both leave
        // a 2-point gap. Each is centred vertically: 100 + (40 - 15) / 2 = 112.5 and 200 + (30 -
        // 20) / 2 = 205.
        kittest::expectRect(frameOf(*smallStars[i]), {50.0 + i * 17, 112.5, 15, 15});
        kittest::expectRect(frameOf(*largeStars[i]), {50.0 + i * 22, 205, 20, 20});
    }
    // The small row's last star ends at 50 + 4·17 + 15 = 133, exactly its 83-point width. The
    // large row ends at 50 + 4·22 + 20 = 158, only 108 into its 150 points, so stars stay flush
    // left rather than spreading.
    EXPECT_NEAR(frameOf(*small->star5).maxX() - 50, 83, 0.01);
    EXPECT_NEAR(frameOf(*large->star5).maxX() - 50, 108, 0.01);
}

// Section headers.

TEST_F(RowsAndHeadersTest, WorkoutsHeaderLabelAndDivider) {
    for (ui::Size size : kittest::phoneSizes) {
        // Packs both sides into one number, e.g. 375 × 667 traces as 375667.
        SCOPED_TRACE(size.width * 1000 + size.height);
        ui::View& view = screen(size);
        auto header = std::make_shared<MyWorkoutsHeader>();
        auto twin = std::make_shared<TrainerDetailsCellHeader>();
        view.addSubview(header);
        view.addSubview(twin);
        // Narrower than the screen: the divider still spans the screen width.
        ui::setSize(*header, {200, 50});
        ui::alignToParent(*header, ui::Edge::Left, 40);
        ui::alignToParent(*header, ui::Edge::Top, 100);
        ui::setSize(*twin, {size.width, 50});
        ui::alignToParent(*twin, ui::Edge::Left);
        ui::alignToParent(*twin, ui::Edge::Top, 200);
        layout();
        // The label sits 20 in and 10 down from the header's origin (40 + 20 = 60, 100 + 10 =
        // 110), is half the screen wide and 30 tall.
        kittest::expectRect(frameOf(*header->label), {60, 110, size.width / 2, 30});
        // The divider is the full screen width and centred on the header, whose midX is 40 + 200 /
        // 2 = 140. It occupies the header's last point row, 100 + 50 - 1 = 149.
        kittest::expectRect(frameOf(*header->line), {140 - size.width / 2, 149, size.width, 1});
        EXPECT_EQ(header->line->backgroundColor(), lightGrayLine());
        EXPECT_EQ(header->label->textColor(), trevalyneGreen());
        EXPECT_EQ(header->label->font()->name(), "SourceSansPro-Regular");
        EXPECT_EQ(header->label->font()->pointSize(), 14);
        kittest::expectRect(frameOf(*twin->line), {0, 249, size.width, 1});
        // `TrainerDetailsCellHeader` gets the same divider, but its label is never added to a
        // superview.
        EXPECT_EQ(twin->label->superview(), nullptr);
    }
}

TEST_F(RowsAndHeadersTest, ReusedWorkoutsHeaderKeepsItsText) {
    ui::View& view = screen({375, 667});
    auto collection = std::make_shared<ui::CollectionView>(ui::Rect{0, 0, 375, 667},
                                                           std::make_shared<ui::CollectionViewFlowLayout>());
    view.addSubview(collection);
    collection->registerClassForSupplementaryView<MyWorkoutsHeader>(ui::CollectionElementKindSectionHeader,
                                                                     "upcomingHeader");
    // The header comes back as the class registered for the "upcomingHeader" identifier. Text and
    // colour written after dequeue must not be overwritten by the header itself.
    auto header = std::dynamic_pointer_cast<MyWorkoutsHeader>(collection->dequeueReusableSupplementaryView(
        ui::CollectionElementKindSectionHeader, "upcomingHeader", ui::IndexPath::forRow(0, 0)));
    ASSERT_NE(header, nullptr);
    header->label->setText("Archived Workouts");
    header->label->setTextColor(trevalyneRed());
    EXPECT_EQ(header->label->text(), "Archived Workouts");
    EXPECT_EQ(header->label->textColor(), trevalyneRed());
}

TEST_F(RowsAndHeadersTest, ChoiceHeaderPhotoAndNameFollowTheScreenWidth) {
    for (ui::Size size : kittest::phoneSizes) {
        SCOPED_TRACE(size.width * 1000 + size.height);
        ui::View& view = screen(size);
        auto header = std::make_shared<CollectionViewHeader>();
        // Below 375 points wide the photo is 75 and the name font 16; from 375 up they are 86 and
        // 20. The corner radius is half the photo, which makes it round.
        const double photo = size.width < 375 ? 75 : 86;
        EXPECT_EQ(header->imageSize, photo);
        EXPECT_EQ(header->fontSizeName, size.width < 375 ? 16 : 20);
        EXPECT_EQ(header->label->font()->pointSize(), header->fontSizeName);
        EXPECT_EQ(header->label->text(), "Trevalyne's Choice");
        EXPECT_EQ(header->photo->layer().cornerRadius, photo / 2);
        view.addSubview(header);
        ui::setSize(*header, {size.width, 110});
        ui::alignToParent(*header, ui::Edge::Left);
        ui::alignToParent(*header, ui::Edge::Top, 100);
        layout();
        // With the header at y 100 and 110 tall, its middle is 155. The photo is centred there at
        // x 20, and the label starts 18 past the photo's right edge (20 + photo + 18).
        kittest::expectRect(frameOf(*header->photo), {20, 155 - photo / 2, photo, photo});
        kittest::expectRect(frameOf(*header->label), {38 + photo, 140, size.width / 2, 30});
        // The 20-point arrow ends 20 from the right edge and is centred on 155. The divider is the
        // header's bottom point row, 100 + 110 - 1 = 209.
        kittest::expectRect(frameOf(*header->arrow), {size.width - 40, 145, 20, 20});
        kittest::expectRect(frameOf(*header->line), {0, 209, size.width, 1});
        EXPECT_TRUE(header->arrow->drawsAsTemplate());
        EXPECT_EQ(header->arrow->tintColor(), trevalyneGreen());
    }
}

// Check-mark rows.

class PickList : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    std::vector<std::string> items{"Boxing", "Yoga", "Pilates"};
    // `PickList` serves as both data source and delegate for a single section of three names.
    int tableViewNumberOfRowsInSection(ui::TableView*, int) override { return static_cast<int>(items.size()); }
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView* table, const ui::IndexPath& path) override {
        // The cast assumes "cell" was registered to `ClassTypeCell`, which the test does before
        // setting the data source.
        auto cell = std::dynamic_pointer_cast<ClassTypeCell>(table->dequeueReusableCell("cell", path));
        cell->label->setText(items[path.row]);
        return cell;
    }
};

TEST_F(RowsAndHeadersTest, CheckMarkRowFollowsTheTablesSelection) {
    for (ui::Size size : kittest::phoneSizes) {
        SCOPED_TRACE(size.width * 1000 + size.height);
        ui::View& view = screen(size);
        auto table = std::make_shared<ui::TableView>(ui::Rect{0, 100, size.width, 300}, ui::TableViewStyle::Plain);
        PickList list;
        table->registerClass<ClassTypeCell>("cell");
        table->setDataSource(&list);
        table->setDelegate(&list);
        // The test expects a second tap on the same row to deselect it, which it gets with
        // multiple selection turned on.
        table->setAllowsMultipleSelection(true);
        table->setRowHeight(50);
        view.addSubview(table);
        layout();
        // Row 1 is "Yoga". `cellForRowAtIndexPath` returns the visible cell created by the
        // preceding layout pass.
        auto row = std::dynamic_pointer_cast<ClassTypeCell>(table->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->backgroundColor(), ui::Color::white());
        EXPECT_TRUE(row->check->isHidden());
        EXPECT_EQ(row->label->textColor(), mediumGray());
        EXPECT_EQ(row->label->font()->name(), "SourceSansPro-Light");
        const ui::Rect r = frameOf(*row);
        // The label is inset 30 on each side and is 30 tall, centred on the row. The 20-point
        // check sits 40 in from the content view's right edge, on the same centre line.
        kittest::expectRect(frameOf(*row->label), {r.x() + 30, r.midY() - 15, size.width - 60, 30});
        const ui::Rect content = frameOf(*row->contentView());
        kittest::expectRect(frameOf(*row->check), {content.maxX() - 40, r.midY() - 10, 20, 20});

        // Each tap is followed by `layout()` because, as the last test shows, selection styling is
        // applied on the next pass, not by the selection call.
        driver->tap(*row->label);
        layout();
        EXPECT_TRUE(row->isSelected());
        EXPECT_EQ(row->contentView()->backgroundColor(), trevalyneLightGreen());
        EXPECT_EQ(row->label->textColor(), trevalyneGreen());
        EXPECT_EQ(row->label->font()->name(), "SourceSansPro-Regular");
        EXPECT_EQ(row->label->font()->pointSize(), 18);
        EXPECT_FALSE(row->check->isHidden());
        ASSERT_NE(row->check->image(), nullptr);
        EXPECT_EQ(row->check->image()->assetName(), "check_green");

        driver->tap(*row->label);
        layout();
        EXPECT_FALSE(row->isSelected());
        EXPECT_EQ(row->contentView()->backgroundColor(), ui::Color::white());
        EXPECT_EQ(row->label->textColor(), mediumGray());
        EXPECT_EQ(row->label->font()->name(), "SourceSansPro-Light");
        EXPECT_TRUE(row->check->isHidden());
        // Repeated passes keep one set of placement rules.
        kittest::expectRect(frameOf(*row->label), {r.x() + 30, r.midY() - 15, size.width - 60, 30});
    }
}

TEST_F(RowsAndHeadersTest, SelectionShowsFromTheNextPassOrReload) {
    screen({375, 667});
    ClassTypeCell row(ui::TableViewCellStyle::Default, "cell");
    // The frame is set and laid out first, so the later `reload` or layout is the one that has to
    // pick up the selection.
    row.setFrame({0, 0, 375, 50});
    row.layoutIfNeeded();
    row.setSelected(true, false);
    EXPECT_TRUE(row.check->isHidden());  // the call itself only records it
    row.reload();
    EXPECT_FALSE(row.check->isHidden());
    row.setSelected(false, false);
    row.layoutIfNeeded();
    EXPECT_TRUE(row.check->isHidden());
}

}  // namespace
