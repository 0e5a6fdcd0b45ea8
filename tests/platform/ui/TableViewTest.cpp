/*
 * Tests for TableView, each starting from a 320x480 window holding a 320x440 plain table. The
 * table has CheckCell registered under "cell" and one Lists object as both data source and
 * delegate, serving three rows. Lists answers from its rows and flags, which a test sets before
 * layout. It counts section queries and cell requests, and logs every will/did select and deselect
 * call so tests can check their order and refusals. Tests call layoutIfNeeded before reading cells
 * or sizes, because the table reads its data source only in a layout pass; reloadData just marks a
 * reload as pending.
 */
#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/Window.h"
#include "WindowFixture.h"

using namespace ui;

namespace {

// A pick-list row that restyles itself from its selection on layout.
class CheckCell : public TableViewCell {
public:
    CheckCell(TableViewCellStyle style, const std::string& id) : TableViewCell(style, id) {}
    // Runs the base layout first, then recolours from isSelected. A selection change therefore
    // shows only after the next layout pass, which CellsShowTheTablesSelectionFromTheirNextLayout
    // checks.
    void layoutSubviews() override {
        TableViewCell::layoutSubviews();
        ++layouts;
        contentView()->setBackgroundColor(isSelected() ? Color::green() : Color::white());
    }
    // Only counts reuses and resets nothing, so a recycled cell keeps its old text and colours;
    // ADequeuedCellComesBackExactlyAsItWasLeft relies on this.
    void prepareForReuse() override { ++reuses; }
    int layouts = 0, reuses = 0;
};

// The table holds raw pointers to this one object in both roles. Its fields are plain switches
// that tests flip to steer the answers and then read back.
class Lists : public foundation::Object, public TableViewDataSource, public TableViewDelegate {
public:
    // Counted so a test can prove nothing is asked before the first layout. There is one section
    // per inner vector of rows.
    int numberOfSectionsInTableView(TableView*) override {
        ++sectionQueries;
        return static_cast<int>(rows.size());
    }
    // Indexes rows without a bounds check, so the table must ask only for sections this object
    // reported.
    int tableViewNumberOfRowsInSection(TableView*, int s) override { return static_cast<int>(rows[s].size()); }
    // Fills the label only while it is empty, so a reused cell keeps the text of the row it last
    // showed.
    TableViewCellPtr tableViewCellForRowAtIndexPath(TableView* t, const IndexPath& ip) override {
        ++cellRequests;
        auto cell = t->dequeueReusableCell("cell", ip);
        if (cell->textLabel()->text().empty()) cell->textLabel()->setText(rows[ip.section][ip.row]);
        return cell;
    }
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView*, int s) override {
        return titles ? std::optional<std::string>("Section " + std::to_string(s)) : std::nullopt;
    }
    // An unset headerHeight returns nullopt. In the titles test, the first row then starts at the
    // table's own sectionHeaderHeight().
    std::optional<double> tableViewHeightForHeaderInSection(TableView*, int) override { return headerHeight; }
    // Section 0 gets one label and every other section the second, which lets a test tell the two
    // headers apart.
    ViewPtr tableViewViewForHeaderInSection(TableView*, int s) override {
        if (!headerViews) return nullptr;
        auto label = std::make_shared<Label>();
        label->setText(s == 0 ? "Los Angeles" : "New York");
        return label;
    }
    // tallRow of -1 matches no row, so every row keeps the table's 44-point height; the matching
    // row gets 100.
    std::optional<double> tableViewHeightForRowAtIndexPath(TableView*, const IndexPath& ip) override {
        return ip.row == tallRow ? std::optional<double>(100) : std::nullopt;
    }
    // Logs before deciding, so a refused tap still appears in the log. With limit 2, a third
    // choice logs willSelect and returns nullopt, so no didSelect follows.
    std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView*, const IndexPath& ip) override {
        log.push_back("willSelect " + ip.description());
        if (chosen >= limit) return std::nullopt;
        ++chosen;
        return ip;
    }
    void tableViewDidSelectRowAtIndexPath(TableView*, const IndexPath& ip) override {
        log.push_back("didSelect " + ip.description());
    }
    // Refuses when nothing is counted as chosen or when refuseDeselect is set; otherwise it
    // releases one from the count.
    std::optional<IndexPath> tableViewWillDeselectRowAtIndexPath(TableView*, const IndexPath& ip) override {
        log.push_back("willDeselect " + ip.description());
        if (chosen == 0 || refuseDeselect) return std::nullopt;
        --chosen;
        return ip;
    }
    void tableViewDidDeselectRowAtIndexPath(TableView*, const IndexPath& ip) override {
        log.push_back("didDeselect " + ip.description());
    }

    std::vector<std::vector<std::string>> rows;
    bool titles = false, headerViews = false, refuseDeselect = false;
    std::optional<double> headerHeight;
    int tallRow = -1;
    // chosen counts rows this delegate has let through, and limit caps it.
    int chosen = 0, limit = 100;
    int sectionQueries = 0, cellRequests = 0;
    std::vector<std::string> log;
};

// Builds labels "Row 0" to "Row n-1", so a test can check which row a cell shows.
std::vector<std::string> numbered(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("Row " + std::to_string(i));
    return out;
}

class TableViewTest : public uitest::WindowTest {
protected:
    // lists is a fixture member, so the pointers given to setDataSource and setDelegate stay valid
    // for the whole test.
    void SetUp() override {
        openWindow({320, 480});
        table = std::make_shared<TableView>(Rect{0, 0, 320, 440}, TableViewStyle::Plain);
        table->registerClass<CheckCell>("cell");
        lists.rows = {numbered(3)};
        table->setDataSource(&lists);
        table->setDelegate(&lists);
        window->addSubview(table);
    }
    // Resets the shared Application so windows and focus do not carry over to the next test.
    void TearDown() override { Application::shared().reset(); }
    // Returns nullptr for a row with no visible cell, and for a cell that is not a CheckCell.
    CheckCell* cell(int row, int section = 0) {
        return dynamic_cast<CheckCell*>(table->cellForRowAtIndexPath(IndexPath(row, section)).get());
    }
    Lists lists;
    std::shared_ptr<TableView> table;
};

TEST_F(TableViewTest, ReloadDataTakesEffectAtTheNextLayoutPass) {
    EXPECT_EQ(lists.sectionQueries, 0);  // nothing read before the first layout
    table->layoutIfNeeded();
    ASSERT_EQ(table->visibleCells().size(), 3u);
    EXPECT_EQ(cell(2)->textLabel()->text(), "Row 2");
    // Three rows of the default 44 points make the content 3 * 44 = 132 points high.
    EXPECT_EQ(table->contentSize(), (Size{320, 3 * 44}));

    lists.rows = {numbered(5)};
    // Until the next layout, the table still reports the old three rows and cells.
    table->reloadData();
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(table->visibleCells().size(), 3u);
    EXPECT_TRUE(table->hasPendingReload());
    table->layoutIfNeeded();
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    EXPECT_EQ(table->visibleCells().size(), 5u);
    // Row 4 starts after four 44-point rows: 4 * 44 = 176.
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath(4, 0)), (Rect{0, 176, 320, 44}));
}

TEST_F(TableViewTest, ADequeuedCellComesBackExactlyAsItWasLeft) {
    lists.rows = {numbered(30)};
    table->layoutIfNeeded();
    CheckCell* first = cell(0);
    ASSERT_NE(first, nullptr);
    first->setBackgroundColor(Color::red());
    ASSERT_EQ(first->textLabel()->text(), "Row 0");
    // Scroll row 0 out of sight; a row coming in reuses its cell untouched.
    table->setContentOffset({0, 44 * 12});
    table->layoutIfNeeded();
    EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath(0, 0)), nullptr);
    bool found = false;
    for (auto& c : table->visibleCells()) {
        if (c.get() != first) continue;
        found = true;
        EXPECT_EQ(first->textLabel()->text(), "Row 0");  // the data source only fills empty labels
        EXPECT_EQ(first->backgroundColor(), Color::red());
        // The cell went through prepareForReuse exactly once.
        EXPECT_EQ(first->reuses, 1);
    }
    EXPECT_TRUE(found);
}

TEST_F(TableViewTest, WillSelectMayRefuseAndMultipleSelectionToggles) {
    // With multiple selection on, each tap toggles its row. lists.limit = 2 lets the delegate
    // accept only two choices.
    table->setAllowsMultipleSelection(true);
    lists.limit = 2;
    table->layoutIfNeeded();
    table->userTapRow(IndexPath(0, 0));
    table->userTapRow(IndexPath(2, 0));
    table->userTapRow(IndexPath(1, 0));  // a third choice is refused
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{IndexPath(0, 0), IndexPath(2, 0)}));
    EXPECT_EQ(lists.log, (std::vector<std::string>{"willSelect [0, 0]", "didSelect [0, 0]", "willSelect [0, 2]",
                                                   "didSelect [0, 2]", "willSelect [0, 1]"}));
    lists.log.clear();
    table->userTapRow(IndexPath(0, 0));  // tapping a chosen row releases it
    EXPECT_EQ(lists.log, (std::vector<std::string>{"willDeselect [0, 0]", "didDeselect [0, 0]"}));
    // With deselection refused, tapping row 2 leaves it selected.
    lists.refuseDeselect = true;
    table->userTapRow(IndexPath(2, 0));
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{IndexPath(2, 0)}));
}

TEST_F(TableViewTest, SingleSelectionReleasesThePreviousRow) {
    table->layoutIfNeeded();
    table->userTapRow(IndexPath(0, 0));
    lists.log.clear();
    table->userTapRow(IndexPath(1, 0));
    // In single selection, willSelect for the new row comes first, then the old row's deselect
    // pair, and didSelect for the new row last.
    EXPECT_EQ(lists.log, (std::vector<std::string>{"willSelect [0, 1]", "willDeselect [0, 0]", "didDeselect [0, 0]",
                                                   "didSelect [0, 1]"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(1, 0));
    lists.log.clear();
    table->userTapRow(IndexPath(1, 0));  // the chosen row again: chosen again
    EXPECT_EQ(lists.log, (std::vector<std::string>{"willSelect [0, 1]", "didSelect [0, 1]"}));
}

TEST_F(TableViewTest, CellsShowTheTablesSelectionFromTheirNextLayout) {
    table->setAllowsMultipleSelection(true);
    table->layoutIfNeeded();
    CheckCell* row1 = cell(1);
    // The cell's selected flag changes at once, but its colour changes only at the next layout.
    table->userTapRow(IndexPath(1, 0));
    EXPECT_TRUE(row1->isSelected());
    table->layoutIfNeeded();
    EXPECT_EQ(row1->contentView()->backgroundColor(), Color::green());
    table->deselectRow(IndexPath(1, 0), true);  // code: no delegate calls
    EXPECT_FALSE(row1->isSelected());
    table->layoutIfNeeded();
    EXPECT_EQ(row1->contentView()->backgroundColor(), Color::white());
    // Only the tap's willSelect and didSelect were logged; deselectRow in code reached no delegate
    // method.
    EXPECT_EQ(lists.log.size(), 2u);
}

TEST_F(TableViewTest, ATouchOnARowsLabelSelectsTheRow) {
    table->layoutIfNeeded();
    // Window point (40, 64) falls in row 1, which spans y 44 to 88, and lands on its label rather
    // than the bare row.
    tap({40, 44 + 20});
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(1, 0));
    EXPECT_EQ(lists.log.back(), "didSelect [0, 1]");
    // With selection off, a tap asks no one and leaves row 1 selected.
    table->setAllowsSelection(false);
    table->userTapRow(IndexPath(2, 0));
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(1, 0));
}

// Layout trace for this test. The banner keeps its 140-point height and is stretched to the
// table's width. Header 0 runs 140-180, row 0 180-224, tall row 1 224-324, and header 1 starts at
// 324. Total height is 140 + 2 * (40 + 44 + 100) = 508.
TEST_F(TableViewTest, HeadersRowHeightsAndTheTableHeaderViewPlaceTheRows) {
    lists.rows = {numbered(2), numbered(2)};
    lists.headerViews = true;
    lists.headerHeight = 40;
    lists.tallRow = 1;
    auto banner = std::make_shared<View>(Rect{0, 0, 10, 140});
    table->setTableHeaderView(banner);
    table->layoutIfNeeded();
    EXPECT_EQ(banner->frame(), (Rect{0, 0, 320, 140}));
    auto header0 = std::dynamic_pointer_cast<Label>(table->headerViewForSection(0));
    auto header1 = std::dynamic_pointer_cast<Label>(table->headerViewForSection(1));
    ASSERT_TRUE(header0 && header1);
    EXPECT_EQ(header0->text(), "Los Angeles");
    EXPECT_EQ(header0->frame(), (Rect{0, 140, 320, 40}));
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath(0, 0)), (Rect{0, 180, 320, 44}));
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath(1, 0)), (Rect{0, 224, 320, 100}));
    EXPECT_EQ(header1->frame(), (Rect{0, 324, 320, 40}));
    EXPECT_EQ(table->contentSize().height, 140 + 2 * (40 + 44 + 100));
}

TEST_F(TableViewTest, TitlesMakeHeadersAndReloadDropsTheSelection) {
    // A title alone, with no header view and no height, still makes the table build a header view.
    lists.titles = true;
    table->layoutIfNeeded();
    ASSERT_NE(table->headerViewForSection(0), nullptr);
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath(0, 0)).y(), table->sectionHeaderHeight());
    table->userTapRow(IndexPath(0, 0));
    // The reload drops the selected row once the next layout applies it.
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_TRUE(table->indexPathsForSelectedRows().empty());
}

TEST_F(TableViewTest, DequeueWithoutRegistrationGivesNothing) {
    // No class is registered for "other", and this call without an index path returns nullptr. The
    // registered "cell" with an index path yields a fresh cell carrying its identifier.
    EXPECT_EQ(table->dequeueReusableCell("other"), nullptr);
    auto made = table->dequeueReusableCell("cell", IndexPath(0, 0));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->reuseIdentifier(), "cell");
}

}  // namespace
