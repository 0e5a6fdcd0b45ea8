/*
 * Tests a collection view with a vertical flow layout of full-width rows, driven by a Workouts
 * object that is both its data source and its delegate and records what it is asked. The fixture
 * builds the view, registers one cell class and two header identifiers, wires Workouts in, and
 * sets touching 320 by 110 rows before any test lays out. Each test then edits the counts or
 * layout settings, calls layoutIfNeeded and checks frames, reuse and selection. IndexPath(a, b)
 * takes the row first and the section second, as the expected frames show.
 */
#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewController.h"
#include "ui/Label.h"
#include "ui/Window.h"
#include "WindowFixture.h"

using namespace ui;

namespace {

class TitledHeader : public CollectionReusableView {
public:
    // The caption label is a subview from construction, so every dequeued header already has one
    // for the data source to set.
    explicit TitledHeader(const Rect& frame) : CollectionReusableView(frame), label(std::make_shared<Label>()) {
        addSubview(label);
    }
    LabelPtr label;
};

class RowCell : public CollectionViewCell {
public:
    explicit RowCell(const Rect& frame) : CollectionViewCell(frame) {}
    // Filled by the data source with the index path's description on each request.
    std::string title;
};

class Workouts : public foundation::Object, public CollectionViewDataSource, public CollectionViewDelegate {
public:
    // One section per entry of counts, and the item count of section s is counts[s].
    int numberOfSectionsInCollectionView(CollectionView*) override { return static_cast<int>(counts.size()); }
    int collectionViewNumberOfItemsInSection(CollectionView*, int s) override { return counts[s]; }
    CollectionViewCellPtr collectionViewCellForItemAtIndexPath(CollectionView* cv, const IndexPath& ip) override {
        ++cellRequests;
        // The cast works because "cell" is registered to RowCell in the fixture; cellRequests lets
        // a test see whether a reload has asked for cells yet.
        auto cell = std::dynamic_pointer_cast<RowCell>(cv->dequeueReusableCell("cell", ip));
        cell->title = ip.description();
        return cell;
    }
    CollectionReusableViewPtr collectionViewViewForSupplementaryElementOfKind(CollectionView* cv, const std::string& kind,
                                                                              const IndexPath& ip) override {
        // Records each section asked for a header; an empty section should not appear here because
        // its reference size is zero.
        headerAsks.push_back(ip.section);
        // Every section dequeues the "upcomingHeader" identifier, so headers of both sections
        // share one reuse pool and report that identifier.
        auto header = std::dynamic_pointer_cast<TitledHeader>(
            cv->dequeueReusableSupplementaryView(kind, "upcomingHeader", ip));
        // The caption is set only for a section with items; a reused header otherwise keeps
        // whatever text its last section gave it.
        if (ip.section == 0 && counts[0] > 0) header->label->setText("Upcoming Workouts");
        if (ip.section == 1 && counts[1] > 0) header->label->setText("Archived Workouts");
        return header;
    }
    std::optional<Size> collectionViewLayoutReferenceSizeForHeaderInSection(CollectionView*, CollectionViewLayout*,
                                                                           int s) override {
        // A zero header size tells the layout to leave the section without a header, and the
        // collection then does not ask for the view.
        return counts[s] > 0 ? Size{320, 40} : Size{0, 0};
    }
    std::optional<Size> collectionViewLayoutSizeForItemAtIndexPath(CollectionView*, CollectionViewLayout*,
                                                                 const IndexPath& ip) override {
        // Only the first row of section 0, and only when tallFirst is set, overrides the layout's
        // itemSize; nullopt falls back to it.
        if (ip.section == 0 && ip.row == 0 && tallFirst) return Size{320, 140};
        return std::nullopt;
    }
    void collectionViewDidSelectItemAtIndexPath(CollectionView*, const IndexPath& ip) override {
        selected.push_back(ip);
    }
    // Two sections of two and three items by default; tests replace this before laying out or
    // before reloadData.
    std::vector<int> counts{2, 3};
    bool tallFirst = false;
    int cellRequests = 0;
    std::vector<int> headerAsks;
    std::vector<IndexPath> selected;
};

class CollectionViewTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        // The window's 320-point width matches the collection's frame, so full-width rows are 320
        // wide.
        openWindow({320, 568});
        layout = std::make_shared<CollectionViewFlowLayout>();
        list = std::make_shared<CollectionView>(Rect{0, 0, 320, 568}, layout);
        list->registerClass<RowCell>("cell");
        // Two identifiers map to the same class, but Workouts only ever dequeues the first.
        list->registerClassForSupplementaryView<TitledHeader>(CollectionElementKindSectionHeader, "upcomingHeader");
        list->registerClassForSupplementaryView<TitledHeader>(CollectionElementKindSectionHeader, "archivedHeader");
        // Workouts is a fixture member, so it lives as long as the collection that points to it
        // within a test.
        list->setDataSource(&workouts);
        list->setDelegate(&workouts);
        window->addSubview(list);
        // Full-width rows that touch, as a list screen sets them.
        layout->setItemSize({320, 110});
        layout->setSectionInset({});
        layout->setMinimumInteritemSpacing(0);
        layout->setMinimumLineSpacing(0);
    }
    // Resets the shared application so the next test does not start with this one's state.
    void TearDown() override { Application::shared().reset(); }
    Workouts workouts;
    std::shared_ptr<CollectionViewFlowLayout> layout;
    std::shared_ptr<CollectionView> list;
};

TEST_F(CollectionViewTest, FullWidthRowsStackUnderTheirHeaders) {
    list->layoutIfNeeded();
    // Rows start under section 0's 40-point header and touch: 40, then 40 + 110 = 150; section 1's
    // header follows at 40 + 2 × 110 = 260, so its first row is at 300.
    EXPECT_EQ(list->frameForItemAtIndexPath(IndexPath(0, 0)), (Rect{0, 40, 320, 110}));
    EXPECT_EQ(list->frameForItemAtIndexPath(IndexPath(1, 0)), (Rect{0, 150, 320, 110}));
    EXPECT_EQ(list->frameForItemAtIndexPath(IndexPath(0, 1)), (Rect{0, 300, 320, 110}));
    // Two headers give 80 and five rows give 550, so the content is 630 tall.
    EXPECT_EQ(list->contentSize(), (Size{320, 2 * 40 + 5 * 110}));
    auto header1 = std::dynamic_pointer_cast<TitledHeader>(
        list->supplementaryViewForElementKind(CollectionElementKindSectionHeader, IndexPath(0, 1)));
    ASSERT_NE(header1, nullptr);
    EXPECT_EQ(header1->frame(), (Rect{0, 260, 320, 40}));
    EXPECT_EQ(header1->label->text(), "Archived Workouts");
    // Section 1's header carries section 0's identifier because the data source dequeues that one
    // for every section.
    EXPECT_EQ(header1->reuseIdentifier(), "upcomingHeader");
}

TEST_F(CollectionViewTest, AnEmptySectionShowsNoHeaderAndIsNotAskedForOne) {
    workouts.counts = {0, 2};
    list->layoutIfNeeded();
    // Only section 1 was asked, and its header takes the top 40 points, so its first row starts at
    // y 40.
    EXPECT_EQ(workouts.headerAsks, (std::vector<int>{1}));
    EXPECT_EQ(list->supplementaryViewForElementKind(CollectionElementKindSectionHeader, IndexPath(0, 0)), nullptr);
    EXPECT_EQ(list->frameForItemAtIndexPath(IndexPath(0, 1)), (Rect{0, 40, 320, 110}));
}

TEST_F(CollectionViewTest, ReloadWaitsForTheLayoutPassAndReusesViewsAsLeft) {
    list->layoutIfNeeded();
    auto header0 = list->supplementaryViewForElementKind(CollectionElementKindSectionHeader, IndexPath(0, 0));
    auto firstCell = list->cellForItemAtIndexPath(IndexPath(0, 0));
    ASSERT_TRUE(header0 && firstCell);
    const int asked = workouts.cellRequests;

    workouts.counts = {0, 1};
    // reloadData only marks the data stale: counts and cells stay as they were, and no cell is
    // requested, until the next layout pass.
    list->reloadData();
    EXPECT_EQ(list->numberOfItemsInSection(1), 3);
    EXPECT_EQ(workouts.cellRequests, asked);
    list->layoutIfNeeded();
    EXPECT_EQ(list->numberOfItemsInSection(1), 1);
    // With section 0 empty and one row in section 1, a single cell remains visible.
    EXPECT_EQ(list->visibleCells().size(), 1u);

    // Section 1's header is the reused section 0 header, caption as left
    // until the data source sets it again.
    workouts.counts = {1, 0};
    list->reloadData();
    list->layoutIfNeeded();
    auto again = std::dynamic_pointer_cast<TitledHeader>(
        list->supplementaryViewForElementKind(CollectionElementKindSectionHeader, IndexPath(0, 0)));
    ASSERT_NE(again, nullptr);
    // The data source sets the caption again because section 0 now has items.
    EXPECT_EQ(again->label->text(), "Upcoming Workouts");
}

TEST_F(CollectionViewTest, FlowLayoutWrapsSpreadsAndCentresItems) {
    layout->setItemSize({90, 40});
    // Insets are top 5, left 10, bottom 5, right 10, leaving 300 of the 320 points for items.
    layout->setSectionInset({5, 10, 5, 10});
    layout->setMinimumInteritemSpacing(10);
    layout->setMinimumLineSpacing(10);
    workouts.counts = {4};
    list->layoutIfNeeded();
    // 300 points of room: three items a line, spread evenly; the fourth alone, centred.
    EXPECT_EQ(list->frameForItemAtIndexPath(IndexPath(0, 0)), (Rect{10, 45, 90, 40}));
    // Three 90-point items take 270 of 300 and the 30 left is split over two gaps, so x = 10, 10 +
    // 90 + 15 = 115 and 220; the line starts at 40 + 5 = 45, below the header and inset.
    EXPECT_EQ(list->frameForItemAtIndexPath(IndexPath(1, 0)), (Rect{115, 45, 90, 40}));
    EXPECT_EQ(list->frameForItemAtIndexPath(IndexPath(2, 0)), (Rect{220, 45, 90, 40}));
    // The second line starts at 45 + 40 + 10 = 95, and a lone item centres at (320 − 90) / 2 =
    // 115.
    EXPECT_EQ(list->frameForItemAtIndexPath(IndexPath(3, 0)), (Rect{115, 95, 90, 40}));
    EXPECT_EQ(list->contentSize().height, 40 + 5 + 40 + 10 + 40 + 5);
}

TEST_F(CollectionViewTest, DelegateSizesWinOverTheLayouts) {
    workouts.tallFirst = true;
    list->layoutIfNeeded();
    // The delegate's 140-point height replaces the layout's 110, pushing the next row to 40 + 140
    // = 180.
    EXPECT_EQ(list->frameForItemAtIndexPath(IndexPath(0, 0)), (Rect{0, 40, 320, 140}));
    EXPECT_EQ(list->frameForItemAtIndexPath(IndexPath(1, 0)), (Rect{0, 180, 320, 110}));
}

TEST_F(CollectionViewTest, HorizontalFlowPlacesItemsInColumns) {
    layout->setScrollDirection(CollectionViewScrollDirection::Horizontal);
    layout->setItemSize({100, 284});
    workouts.counts = {3};
    list->layoutIfNeeded();
    // The section header's 320-point width from the delegate comes first, so the first column
    // starts at x 320; two 284-point items fill the 568-point height.
    EXPECT_EQ(list->frameForItemAtIndexPath(IndexPath(0, 0)), (Rect{320, 0, 100, 284}));
    EXPECT_EQ(list->frameForItemAtIndexPath(IndexPath(1, 0)), (Rect{320, 284, 100, 284}));
    // The third item starts a new column at 320 + 100 = 420 and sits at (568 − 284) / 2 = 142.
    EXPECT_EQ(list->frameForItemAtIndexPath(IndexPath(2, 0)), (Rect{420, 142, 100, 284}));  // alone: centred
}

TEST_F(CollectionViewTest, TapsSelectItems) {
    list->layoutIfNeeded();
    // y 200 falls in section 0's second row, which spans 150 to 260.
    tap({100, 200});
    EXPECT_EQ(workouts.selected, (std::vector<IndexPath>{IndexPath(1, 0)}));
    list->setUserInteractionEnabled(false);
    // With interaction disabled, this tap on the first row (y 40 to 150) selects nothing.
    tap({100, 60});
    EXPECT_EQ(workouts.selected.size(), 1u);
    // userTapItem selects even with interaction disabled, and afterwards only that item is listed
    // as selected.
    list->userTapItem(IndexPath(2, 1));
    EXPECT_EQ(workouts.selected.back(), IndexPath(2, 1));
    EXPECT_EQ(list->indexPathsForSelectedItems(), (std::vector<IndexPath>{IndexPath(2, 1)}));
}

}  // namespace

namespace {

// A screen whose root is its collection: the controller answers the
// collection's questions and hears its own layout hooks.
class RowsScreen : public CollectionViewController {
public:
    // Registration happens in viewDidLoad, once the controller's collection exists and before it
    // asks for cells.
    void viewDidLoad() override { collectionView()->registerClass<RowCell>("cell"); }
    // Answers 3 for any section; numberOfSectionsInCollectionView is not overridden here.
    int collectionViewNumberOfItemsInSection(CollectionView*, int) override { return 3; }
    CollectionViewCellPtr collectionViewCellForItemAtIndexPath(CollectionView* cv, const IndexPath& ip) override {
        return cv->dequeueReusableCell("cell", ip);
    }
    std::optional<Size> collectionViewLayoutSizeForItemAtIndexPath(CollectionView*, CollectionViewLayout*,
                                                                 const IndexPath&) override {
        // Every row is 50 tall, whatever the layout's item size.
        return Size{320, 50};
    }
    void collectionViewDidSelectItemAtIndexPath(CollectionView*, const IndexPath& ip) override {
        selected.push_back(ip.row);
    }
    // Counted so the test can see the collection's layout pass reached the controller's hook.
    void viewWillLayoutSubviews() override { ++layouts; }
    std::vector<int> selected;
    int layouts = 0;
};

TEST_F(CollectionViewTest, ControllerRootIsItsCollectionAndAnswersForIt) {
    auto screen = std::make_shared<RowsScreen>();
    screen->setAsRootOf(*window);
    // The controller's root view is the collection itself, not a container holding it.
    ASSERT_EQ(screen->view().get(), screen->collectionView());
    window->layoutIfNeeded();
    EXPECT_GT(screen->layouts, 0);
    EXPECT_EQ(screen->collectionView()->visibleCells().size(), 3u);
    // Rows are 50 tall from the top, so y 75 lands in row 1.
    tap({100, 75});
    EXPECT_EQ(screen->selected, (std::vector<int>{1}));
}

}  // namespace
