#pragma once
// A vertical list of rows in sections. Rows come from the data source when
// the table lays out (reloadData takes effect at the next layout pass); cells
// are registered by reuse identifier and handed out again as they were left.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "ui/IndexPath.h"
#include "ui/ScrollView.h"
#include "ui/TableViewCell.h"

namespace ui {

class TableView;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView*) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView*, int section) = 0;
    virtual TableViewCellPtr tableViewCellForRowAtIndexPath(TableView*, const IndexPath& indexPath) = 0;
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(TableView*, int) { return std::nullopt; }
    virtual std::optional<std::string> tableViewTitleForFooterInSection(TableView*, int) { return std::nullopt; }
};

// Every method is optional; nullopt / null means "not answered".
class TableViewDelegate : public virtual ScrollViewDelegate {
public:
    virtual std::optional<double> tableViewHeightForRowAtIndexPath(TableView*, const IndexPath&) { return std::nullopt; }
    virtual std::optional<double> tableViewHeightForHeaderInSection(TableView*, int) { return std::nullopt; }
    virtual std::optional<double> tableViewHeightForFooterInSection(TableView*, int) { return std::nullopt; }
    virtual ViewPtr tableViewViewForHeaderInSection(TableView*, int) { return nullptr; }
    virtual ViewPtr tableViewViewForFooterInSection(TableView*, int) { return nullptr; }
    // Return another index path to select that one, nullopt to refuse.
    virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView*, const IndexPath& indexPath) {
        return indexPath;
    }
    virtual void tableViewDidSelectRowAtIndexPath(TableView*, const IndexPath&) {}
    virtual std::optional<IndexPath> tableViewWillDeselectRowAtIndexPath(TableView*, const IndexPath& indexPath) {
        return indexPath;
    }
    virtual void tableViewDidDeselectRowAtIndexPath(TableView*, const IndexPath&) {}
    virtual void tableViewWillDisplayCell(TableView*, TableViewCell*, const IndexPath&) {}
};

enum class TableViewStyle { Plain, Grouped };
enum class TableViewCellSeparatorStyle { None, SingleLine, SingleLineEtched };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };

class TableView : public ScrollView {
public:
    static constexpr double defaultRowHeight = 44;

    explicit TableView(TableViewStyle style = TableViewStyle::Plain);
    TableView(const Rect& frame, TableViewStyle style);
    ~TableView() override;

    TableViewStyle style() const { return style_; }

    TableViewDataSource* dataSource() const { return dataSource_.get(); }
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDelegate* delegate() const { return tableDelegate_.get(); }
    void setDelegate(TableViewDelegate* delegate);

    // Registration and reuse.
    using CellFactory = std::function<TableViewCellPtr()>;
    void registerCell(const std::string& identifier, CellFactory factory);
    template <class T>
    void registerClass(const std::string& identifier) {
        registerCell(identifier, [identifier]() -> TableViewCellPtr {
            if constexpr (std::is_constructible_v<T, TableViewCellStyle, std::string>)
                return std::make_shared<T>(TableViewCellStyle::Default, identifier);
            else
                return std::make_shared<T>();
        });
    }
    // A cell that left the screen, unchanged, or a new one of the registered
    // class; null (with a console warning) when nothing is registered.
    TableViewCellPtr dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath);
    // Without an index path: null when no cell waits and none is registered.
    TableViewCellPtr dequeueReusableCell(const std::string& identifier);

    // Reloading happens at the next layout pass (or layoutIfNeeded()).
    void reloadData();
    bool hasPendingReload() const { return needsReload_; }

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double height);
    const ViewPtr& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(ViewPtr view);
    const ViewPtr& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(ViewPtr view);
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    Color separatorColor() const { return separatorColor_; }
    void setSeparatorColor(std::optional<Color> color);

    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool on) { allowsSelection_ = on; }
    bool allowsMultipleSelection() const { return allowsMultiple_; }
    void setAllowsMultipleSelection(bool on);

    // Programmatic selection: no delegate calls.
    void selectRow(const std::optional<IndexPath>& indexPath, bool animated,
                   TableViewScrollPosition position = TableViewScrollPosition::None);
    void deselectRow(const IndexPath& indexPath, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;

    // A user's tap on a row: will/did deselect and select by the rules of
    // single or multiple selection.
    void userTapRow(const IndexPath& indexPath);

    // What the last reload read (data source counts).
    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRowsInSection(int section) const;
    // Visible cells only (null for a row off screen or not laid out yet).
    TableViewCellPtr cellForRowAtIndexPath(const IndexPath& indexPath) const;
    std::vector<TableViewCellPtr> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;  // content coordinates
    Rect rectForRowAtIndexPath(const IndexPath& indexPath) const;
    Rect rectForHeaderInSection(int section) const;
    // The header or footer view on show for a section (delegate's or title's).
    ViewPtr headerViewForSection(int section) const;
    ViewPtr footerViewForSection(int section) const;
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

    void layoutSubviews() override;
    void draw(DrawContext& context) const override;
    std::string className() const override { return "TableView"; }

protected:
    void contentOffsetDidChange() override;
    void tapAt(Point point) override;

private:
    struct SectionInfo {
        double top = 0;           // content y of the header
        double headerHeight = 0;
        double footerHeight = 0;
        int rows = 0;
        // Without a delegate every row has the table's row height: the rows'
        // places follow from it, with nothing kept per row.
        bool uniform = false;
        double uniformHeight = 0;
        double rowsTop = 0;  // content y of the first row
        std::vector<double> rowTops;
        std::vector<double> rowHeights;
        double rowTop(int r) const { return uniform ? rowsTop + r * uniformHeight : rowTops[r]; }
        double rowHeight(int r) const { return uniform ? uniformHeight : rowHeights[r]; }
        ViewPtr header, footer;
        double bottom() const;
    };
    void build();
    void reloadNow();
    void computeGeometry();
    void layoutVisible();
    static int firstRowReaching(const SectionInfo& info, double y);
    void recycle(IndexPath indexPath);
    void applySelection(const IndexPath& indexPath, bool selected, bool animated);
    bool isValid(const IndexPath& indexPath) const;
    ViewPtr makeTitleView(const std::string& title, bool header) const;
    double rowContentTop() const;

    TableViewStyle style_;
    foundation::Weak<TableViewDataSource> dataSource_;
    foundation::Weak<TableViewDelegate> tableDelegate_;
    std::map<std::string, CellFactory> factories_;
    std::map<std::string, std::vector<TableViewCellPtr>> reusePool_;
    std::map<IndexPath, TableViewCellPtr> visible_;
    std::set<IndexPath> selected_;
    std::vector<SectionInfo> sections_;
    bool needsReload_ = true;
    bool needsGeometry_ = true;
    double rowHeight_ = defaultRowHeight;
    double sectionHeaderHeight_ = 28;
    double sectionFooterHeight_ = 28;
    ViewPtr tableHeaderView_, tableFooterView_;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor_;
    bool allowsSelection_ = true;
    bool allowsMultiple_ = false;
    double laidOutWidth_ = -1;
};

using TableViewPtr = std::shared_ptr<TableView>;

}  // namespace ui
