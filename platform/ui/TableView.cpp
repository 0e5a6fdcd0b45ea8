/*
 * A table that lays rows out from cached geometry for each section and keeps views only for the
 * rows in view. reloadData and the height setters set needsReload_. The next layoutSubviews then
 * runs reloadNow, which recycles every cell and asks the data source and delegate for counts,
 * heights, headers and footers. computeGeometry turns these into tops and a content size.
 * layoutVisible finds the rows that meet the bounds, pools the cells that left view under their
 * identifier and asks the data source for new cells, which dequeueReusableCell serves from those
 * pools. The selection is kept by index path in selected_ and copied onto whichever cells are
 * visible.
 */
#include "ui/TableView.h"

#include <algorithm>

#include "foundation/RunLoop.h"
#include "ui/Draw.h"
#include "ui/Label.h"

namespace ui {

namespace {
// The header or footer a table makes for a section title.
class TitleView : public View {
public:
    // Grouped tables get a clear background with small grey text; plain ones get a light band with
    // bold black text.
    TitleView(const std::string& title, bool grouped) : label_(std::make_shared<Label>()) {
        setBackgroundColor(grouped ? Color::clear() : Color::rgba(0.97, 0.97, 0.97, 1));
        label_->setText(title);
        label_->setFont(grouped ? Font::systemFont(13) : Font::boldSystemFont(15));
        label_->setTextColor(grouped ? Color::rgba(0.43, 0.43, 0.45, 1) : Color::black());
        addSubview(label_);
    }
    void layoutSubviews() override {
        View::layoutSubviews();
        label_->setFrame({15, 0, std::max(0.0, bounds().width() - 30), bounds().height()});
    }
    std::string className() const override { return "TableViewHeaderFooterView"; }

private:
    LabelPtr label_;
};
}  // namespace

// A section ends at the end of its last row plus its footer. With no rows it ends right after the
// header: top 0, header 18 and footer 18 give 36.
double TableView::SectionInfo::bottom() const {
    const double rowsEnd = rows > 0 ? rowTop(rows - 1) + rowHeight(rows - 1) : top + headerHeight;
    return rowsEnd + footerHeight;
}

TableView::TableView(TableViewStyle style) : style_(style) { build(); }

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) { build(); }

TableView::~TableView() = default;

// Grouped tables set header and footer heights to 18; plain tables keep the members' starting
// values. alwaysBounceVertical lets even a short table bounce.
void TableView::build() {
    separatorColor_ = Color::rgba(0.78, 0.78, 0.8, 1);
    setBackgroundColor(style_ == TableViewStyle::Plain ? Color::white() : Color::rgba(0.94, 0.94, 0.96, 1));
    alwaysBounceVertical = true;
    if (style_ == TableViewStyle::Grouped) sectionHeaderHeight_ = sectionFooterHeight_ = 18;
}

void TableView::setDataSource(TableViewDataSource* dataSource) {
    // Setting the same data source again does nothing, so it does not force a reload.
    if (dataSource_.get() == dataSource) return;
    dataSource_ = dataSource;
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setDelegate(TableViewDelegate* delegate) {
    if (tableDelegate_.get() == delegate) return;
    tableDelegate_ = delegate;
    // The same object also receives the scroll view's callbacks.
    ScrollView::setDelegate(delegate);
    needsReload_ = true;
    setNeedsLayout();
}

// Registration and reuse --------------------------------------------------------

void TableView::registerCell(const std::string& identifier, CellFactory factory) {
    // Registering an identifier again replaces its factory.
    factories_[identifier] = std::move(factory);
}

TableViewCellPtr TableView::dequeueReusableCell(const std::string& identifier) {
    // Pooled cells are handed out last in, first out, and reset with prepareForReuse. The factory
    // runs only when the pool is empty. It tags each new cell with the identifier, so recycle
    // later files the cell back into the same pool. The result is null when no factory is
    // registered.
    auto& pool = reusePool_[identifier];
    if (!pool.empty()) {
        TableViewCellPtr cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto it = factories_.find(identifier);
    if (it == factories_.end() || !it->second) return nullptr;
    TableViewCellPtr cell = it->second();
    if (cell) cell->setReuseIdentifier(identifier);
    return cell;
}

// Same as the one-argument form, but logs when no cell can be made; the index path is not used.
TableViewCellPtr TableView::dequeueReusableCell(const std::string& identifier, const IndexPath&) {
    TableViewCellPtr cell = dequeueReusableCell(identifier);
    if (!cell) foundation::print("TableView: no cell class registered for identifier \"" + identifier + "\"");
    return cell;
}

// Detaches the cell and pools it under its own reuse identifier. Index paths that have no visible
// cell are ignored.
void TableView::recycle(IndexPath indexPath) {
    auto it = visible_.find(indexPath);
    if (it == visible_.end()) return;
    TableViewCellPtr cell = it->second;
    visible_.erase(it);
    cell->removeFromSuperview();
    reusePool_[cell->reuseIdentifier()].push_back(cell);
}

// Loading ---------------------------------------------------------------------------

void TableView::reloadData() {
    // The selection is cleared at once, but the data is only fetched again in the next layout
    // pass.
    needsReload_ = true;
    selected_.clear();
    setNeedsLayout();
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // A reload recomputes geometry itself. Otherwise geometry is redone only when flagged or when
    // the width changed, because rows span the full width.
    if (needsReload_) reloadNow();
    else if (needsGeometry_ || laidOutWidth_ != bounds().width()) computeGeometry();
    layoutVisible();
}

void TableView::reloadNow() {
    needsReload_ = false;
    // Holds the table alive while data-source and delegate code runs during the reload.
    auto keep = weak_from_this().lock();
    // The iterator moves on before recycle erases its entry, so the loop never touches an erased
    // node.
    for (auto it = visible_.begin(); it != visible_.end();) {
        const IndexPath ip = (it++)->first;
        recycle(ip);
    }
    for (auto& s : sections_) {
        // Old header and footer views are removed only if they are still in this table; they may
        // already have been moved elsewhere.
        if (s.header && s.header->superview() == this) s.header->removeFromSuperview();
        if (s.footer && s.footer->superview() == this) s.footer->removeFromSuperview();
    }
    sections_.clear();

    TableViewDataSource* ds = dataSource();
    TableViewDelegate* d = delegate();
    // Negative section and row counts are treated as 0.
    const int count = ds ? std::max(0, ds->numberOfSectionsInTableView(this)) : 0;
    sections_.resize(count);
    for (int s = 0; s < count; ++s) {
        SectionInfo& info = sections_[s];
        const int rows = std::max(0, ds->tableViewNumberOfRowsInSection(this, s));
        info.rows = rows;
        // Without a delegate, every row in a section has rowHeight_ and no per-row arrays are
        // built. With one, each row is asked for its height; nullopt falls back to rowHeight_ and
        // negative heights become 0.
        info.uniform = d == nullptr;
        info.uniformHeight = std::max(0.0, rowHeight_);
        if (!info.uniform) {
            info.rowHeights.reserve(static_cast<std::size_t>(rows));
            for (int r = 0; r < rows; ++r) {
                const auto h = d->tableViewHeightForRowAtIndexPath(this, IndexPath(r, s));
                info.rowHeights.push_back(std::max(0.0, h.value_or(rowHeight_)));
            }
        }
        // Headers and footers: the delegate's view, else one for the title.
        info.header = d ? d->tableViewViewForHeaderInSection(this, s) : nullptr;
        // A section title is used only when the delegate supplies no view for it.
        if (!info.header)
            if (auto title = ds->tableViewTitleForHeaderInSection(this, s))
                info.header = std::make_shared<TitleView>(*title, style_ == TableViewStyle::Grouped);
        info.footer = d ? d->tableViewViewForFooterInSection(this, s) : nullptr;
        if (!info.footer)
            if (auto title = ds->tableViewTitleForFooterInSection(this, s))
                info.footer = std::make_shared<TitleView>(*title, style_ == TableViewStyle::Grouped);
        const auto hh = d ? d->tableViewHeightForHeaderInSection(this, s) : std::nullopt;
        // A height from the delegate wins even when there is no header view. Otherwise a section
        // with a header gets sectionHeaderHeight_ and one without gets 0.
        info.headerHeight = std::max(0.0, hh.value_or(info.header ? sectionHeaderHeight_ : 0));
        const auto fh = d ? d->tableViewHeightForFooterInSection(this, s) : std::nullopt;
        info.footerHeight = std::max(0.0, fh.value_or(info.footer ? sectionFooterHeight_ : 0));
    }
    // A selection made after reloadData() survives where its row still exists.
    std::erase_if(selected_, [&](const IndexPath& ip) { return !isValid(ip); });
    computeGeometry();
}

// Stacks everything down from y = 0: the table header at its own frame height, then each section's
// header, rows and footer, then the table footer. For example, a 50-high table header and one
// section with an 18 header, three 44 rows and no footer give a section top of 50, rowsTop 68 and
// a content height of 200.
void TableView::computeGeometry() {
    needsGeometry_ = false;
    const double width = bounds().width();
    laidOutWidth_ = width;
    double y = 0;
    if (tableHeaderView_) {
        const double h = tableHeaderView_->frame().height();
        tableHeaderView_->setFrame({0, 0, width, h});
        if (tableHeaderView_->superview() != this) addSubview(tableHeaderView_);
        y = h;
    }
    for (auto& s : sections_) {
        s.top = y;
        y += s.headerHeight;
        s.rowsTop = y;
        s.rowTops.clear();
        if (s.uniform) {
            // Uniform sections store no row tops, only their total height.
            y += s.rows * s.uniformHeight;
        } else {
            s.rowTops.reserve(s.rowHeights.size());
            for (double h : s.rowHeights) {
                s.rowTops.push_back(y);
                y += h;
            }
        }
        y += s.footerHeight;
    }
    if (tableFooterView_) {
        const double h = tableFooterView_->frame().height();
        tableFooterView_->setFrame({0, y, width, h});
        if (tableFooterView_->superview() != this) addSubview(tableFooterView_);
        y += h;
    }
    setContentSize({width, y});
}

// Uniform example: rowsTop 100, row height 44 and y 200 give floor(100 / 44) = 2. Otherwise
// upper_bound finds the first top below y, so one less is the last row starting at or above y.
// With tops {0, 10, 10, 30} and y 15 that is row 2, and stepping back over the equal top gives row
// 1.
int TableView::firstRowReaching(const SectionInfo& info, double y) {
    // The last row starting at or above y (rows of no height included), or 0.
    if (info.uniform) {
        // A uniform section whose rows have no height, or a y above its rows, starts at row 0.
        if (info.uniformHeight <= 0 || y < info.rowsTop) return 0;
        return std::clamp(static_cast<int>(std::floor((y - info.rowsTop) / info.uniformHeight)), 0,
                          std::max(0, info.rows - 1));
    }
    auto it = std::upper_bound(info.rowTops.begin(), info.rowTops.end(), y);
    int r = static_cast<int>(it - info.rowTops.begin()) - 1;
    while (r > 0 && info.rowTops[r - 1] == info.rowTops[r]) --r;
    return std::max(0, r);
}

void TableView::layoutVisible() {
    auto keep = weak_from_this().lock();
    const Rect visible = bounds();
    const double width = bounds().width();
    std::vector<IndexPath> wanted;
    for (int s = 0; s < numberOfSections(); ++s) {
        const SectionInfo& info = sections_[s];
        // Rows lie in order: only those from the first one reaching into
        // the visible rectangle on are looked at, however long the table.
        const int first = firstRowReaching(info, visible.minY());
        for (int r = first; r < info.rows; ++r) {
            // Stops at the first row that starts at or below the bottom of the bounds.
            if (info.rowTop(r) >= visible.maxY()) break;
            const Rect rect{0, info.rowTop(r), width, info.rowHeight(r)};
            // Rows of zero height get no cell.
            if (rect.height() > 0 && rect.intersects(visible)) wanted.emplace_back(r, s);
        }
    }
    std::vector<IndexPath> gone;
    for (auto& [ip, cell] : visible_)
        if (!std::binary_search(wanted.begin(), wanted.end(), ip)) gone.push_back(ip);
    // Cells that left view are recycled before new ones are requested, so the data source can
    // dequeue them in this same pass.
    for (const IndexPath& ip : gone) recycle(ip);

    for (const IndexPath& ip : wanted) {
        const Rect rect = rectForRowAtIndexPath(ip);
        auto it = visible_.find(ip);
        if (it != visible_.end()) {
            // A row that already has a cell keeps it and only gets a new frame.
            it->second->setFrame(rect);
            continue;
        }
        TableViewDataSource* ds = dataSource();
        TableViewCellPtr cell = ds ? ds->tableViewCellForRowAtIndexPath(this, ip) : nullptr;
        // A plain cell is used when there is no data source or it returns none.
        if (!cell) cell = std::make_shared<TableViewCell>();
        // If the data source called reloadData while making a cell, this pass stops; reloadData
        // asked for layout, so the reload happens in the next one.
        if (needsReload_) return;  // the data source asked for a reload meanwhile
        cell->setFrame(rect);
        cell->showsSeparator = separatorStyle_ != TableViewCellSeparatorStyle::None;
        cell->separatorColor = separatorColor_;
        // Cells go in at index 0, so they stay beneath headers, footers and the other subviews.
        if (cell->superview() != this) insertSubview(cell, 0);
        visible_[ip] = cell;
        const bool selected = selected_.count(ip) != 0;
        // A cell taken from the pool may carry an old selection state; this matches it to
        // selected_ without animation.
        if (cell->isSelected() != selected) cell->setSelected(selected, false);
        cell->setNeedsLayout();
        if (TableViewDelegate* d = delegate()) d->tableViewWillDisplayCell(this, cell.get(), ip);
    }

    // Section headers float at the top of a plain table while their rows show.
    const double floor = contentOffset().y + contentInset().top;
    // Headers of a plain table stick to the top of the visible area until their rows run out. For
    // example, top 100, header 20 and rows ending at 400 put the header at max(100, min(250, 380))
    // = 250 for an offset of 250, and at 380 for an offset of 390.
    for (int s = 0; s < numberOfSections(); ++s) {
        const SectionInfo& info = sections_[s];
        if (info.header) {
            double y = info.top;
            if (style_ == TableViewStyle::Plain) {
                const double rowsBottom = info.bottom() - info.footerHeight;
                y = std::max(y, std::min(floor, rowsBottom - info.headerHeight));
            }
            info.header->setFrame({0, y, width, info.headerHeight});
            info.header->setHidden(info.headerHeight <= 0);
            // Headers already added are brought to the front on every pass, so a floating header
            // covers the rows scrolling under it.
            if (info.header->superview() != this) addSubview(info.header);
            else bringSubviewToFront(info.header.get());
        }
        if (info.footer) {
            info.footer->setFrame({0, info.bottom() - info.footerHeight, width, info.footerHeight});
            info.footer->setHidden(info.footerHeight <= 0);
            if (info.footer->superview() != this) addSubview(info.footer);
        }
    }
}

// Scrolling only marks layout as needed; visible rows are refreshed in the next layoutSubviews.
void TableView::contentOffsetDidChange() { setNeedsLayout(); }

// Settings ----------------------------------------------------------------------------

void TableView::setRowHeight(double height) {
    // Heights are read in reloadNow, so changing one needs a full reload.
    rowHeight_ = height;
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height) {
    sectionHeaderHeight_ = height;
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setSectionFooterHeight(double height) {
    sectionFooterHeight_ = height;
    needsReload_ = true;
    setNeedsLayout();
}

void TableView::setTableHeaderView(ViewPtr view) {
    if (tableHeaderView_ && tableHeaderView_->superview() == this) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    // A new table header needs only new geometry, not new data.
    needsGeometry_ = true;
    setNeedsLayout();
}

void TableView::setTableFooterView(ViewPtr view) {
    if (tableFooterView_ && tableFooterView_->superview() == this) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    needsGeometry_ = true;
    setNeedsLayout();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    // Visible cells are updated here; cells made later get the setting in layoutVisible.
    for (auto& [ip, cell] : visible_) {
        cell->showsSeparator = style != TableViewCellSeparatorStyle::None;
        cell->setNeedsLayout();
    }
}

void TableView::setSeparatorColor(std::optional<Color> color) {
    // nullopt brings back the default separator colour.
    separatorColor_ = color.value_or(Color::rgba(0.78, 0.78, 0.8, 1));
    for (auto& [ip, cell] : visible_) {
        cell->separatorColor = separatorColor_;
        cell->setNeedsLayout();
    }
}

void TableView::setAllowsMultipleSelection(bool on) {
    if (on == allowsMultiple_) return;
    // Every selected row is deselected without animation and without delegate calls.
    allowsMultiple_ = on;
    // Switching the mode drops the selection, as on the phone.
    for (const IndexPath& ip : std::vector<IndexPath>(selected_.begin(), selected_.end())) applySelection(ip, false, false);
}

// Selection -------------------------------------------------------------------------------

bool TableView::isValid(const IndexPath& ip) const {
    // Checks against the cached section info, so it reflects the last reload, not the data source
    // now.
    return ip.section >= 0 && ip.section < numberOfSections() && ip.row >= 0 && ip.row < numberOfRowsInSection(ip.section);
}

// Updates selected_ and, if the row's visible cell shows a different state, the cell.
void TableView::applySelection(const IndexPath& ip, bool selected, bool animated) {
    if (selected) selected_.insert(ip);
    else selected_.erase(ip);
    if (auto it = visible_.find(ip); it != visible_.end() && it->second->isSelected() != selected)
        it->second->setSelected(selected, animated);
}

void TableView::selectRow(const std::optional<IndexPath>& indexPath, bool animated, TableViewScrollPosition position) {
    // nullopt deselects everything. A real index path is ignored while selection is turned off.
    if (!indexPath || !allowsSelection_) {
        if (!indexPath)
            for (const IndexPath& ip : std::vector<IndexPath>(selected_.begin(), selected_.end()))
                applySelection(ip, false, animated);
        return;
    }
    // While a reload is pending, the path is accepted unchecked; reloadNow's erase_if drops it if
    // the row no longer exists.
    if (!needsReload_ && !isValid(*indexPath)) return;
    // In single-selection mode every other row is deselected, with no delegate calls.
    if (!allowsMultiple_)
        for (const IndexPath& ip : std::vector<IndexPath>(selected_.begin(), selected_.end()))
            if (ip != *indexPath) applySelection(ip, false, animated);
    applySelection(*indexPath, true, animated);
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*indexPath, position, animated);
}

void TableView::deselectRow(const IndexPath& indexPath, bool animated) { applySelection(indexPath, false, animated); }

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }

// A tap goes through the delegate's will and did callbacks, which may redirect it or cancel it;
// selectRow calls none of them.
void TableView::userTapRow(const IndexPath& indexPath) {
    if (!allowsSelection_ || !isValid(indexPath)) return;
    auto keep = weak_from_this().lock();
    TableViewDelegate* d = delegate();
    // In multiple-selection mode, tapping a row that is already selected deselects it.
    if (allowsMultiple_ && selected_.count(indexPath)) {
        const auto target = d ? d->tableViewWillDeselectRowAtIndexPath(this, indexPath) : indexPath;
        if (!target) return;
        applySelection(*target, false, false);
        // The delegate is read again after each callback, because a callback may change or clear
        // it.
        if ((d = delegate())) d->tableViewDidDeselectRowAtIndexPath(this, *target);
        return;
    }
    const auto target = d ? d->tableViewWillSelectRowAtIndexPath(this, indexPath) : indexPath;
    // A redirected target must still be a valid row.
    if (!target || !isValid(*target)) return;
    if (!allowsMultiple_) {
        // Iterates over a copy, because applySelection changes selected_.
        for (const IndexPath& old : std::vector<IndexPath>(selected_.begin(), selected_.end())) {
            if (old == *target) continue;
            d = delegate();
            // Each old selection may be refused on its own; a refused one stays selected.
            const auto gone = d ? d->tableViewWillDeselectRowAtIndexPath(this, old) : old;
            if (!gone) continue;
            applySelection(*gone, false, false);
            if ((d = delegate())) d->tableViewDidDeselectRowAtIndexPath(this, *gone);
        }
    }
    applySelection(*target, true, false);
    if ((d = delegate())) d->tableViewDidSelectRowAtIndexPath(this, *target);
}

void TableView::tapAt(Point point) {
    // Taps outside any row, such as on headers, footers or empty space, do nothing.
    if (auto ip = indexPathForRowAtPoint(point)) userTapRow(*ip);
}

// Queries ----------------------------------------------------------------------------------

int TableView::numberOfRowsInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return sections_[section].rows;
}

TableViewCellPtr TableView::cellForRowAtIndexPath(const IndexPath& indexPath) const {
    auto it = visible_.find(indexPath);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<TableViewCellPtr> TableView::visibleCells() const {
    std::vector<TableViewCellPtr> out;
    for (auto& [ip, cell] : visible_) out.push_back(cell);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (auto& [ip, cell] : visible_) out.push_back(ip);
    return out;
}

// Searches the visible cells one by one; a cell that is not on screen gives nullopt.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    for (auto& [ip, c] : visible_)
        if (c.get() == cell) return ip;
    return std::nullopt;
}

// Scans each section from the last row starting at or above the point. A point in a header, a
// footer or empty space gives nullopt.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const {
    for (int s = 0; s < numberOfSections(); ++s) {
        const SectionInfo& info = sections_[s];
        for (int r = firstRowReaching(info, point.y); r < info.rows; ++r) {
            if (info.rowTop(r) > point.y) break;
            if (point.y >= info.rowTop(r) && point.y < info.rowTop(r) + info.rowHeight(r)) return IndexPath(r, s);
        }
    }
    return std::nullopt;
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) const {
    // An invalid index path gives an empty rectangle.
    if (!isValid(ip)) return {};
    const SectionInfo& info = sections_[ip.section];
    return {0, info.rowTop(ip.row), bounds().width(), info.rowHeight(ip.row)};
}

Rect TableView::rectForHeaderInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return {};
    return {0, sections_[section].top, bounds().width(), sections_[section].headerHeight};
}

ViewPtr TableView::headerViewForSection(int section) const {
    return section >= 0 && section < numberOfSections() ? sections_[section].header : nullptr;
}

ViewPtr TableView::footerViewForSection(int section) const {
    return section >= 0 && section < numberOfSections() ? sections_[section].footer : nullptr;
}

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated) {
    const Rect r = rectForRowAtIndexPath(indexPath);
    // The visible height leaves out the top and bottom insets.
    const double visibleHeight = bounds().height() - contentInset().top - contentInset().bottom;
    double y = contentOffset().y;
    switch (position) {
        case TableViewScrollPosition::Top: y = r.minY() - contentInset().top; break;
        // Example: a row from 440 to 484, no insets and 600 of visible height give 462 - 300 =
        // 162.
        case TableViewScrollPosition::Middle: y = r.midY() - contentInset().top - visibleHeight / 2; break;
        case TableViewScrollPosition::Bottom: y = r.maxY() - contentInset().top - visibleHeight; break;
        // Scrolls only as far as needed to show the whole row, and not at all if it is already
        // fully in view.
        case TableViewScrollPosition::None:
            if (r.minY() < y + contentInset().top) y = r.minY() - contentInset().top;
            else if (r.maxY() > y + contentInset().top + visibleHeight) y = r.maxY() - contentInset().top - visibleHeight;
            break;
    }
    // Clamped to the range a user could scroll to, since setContentOffset does not clamp.
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

// The table draws nothing of its own; its background and subviews supply what is seen.
void TableView::draw(DrawContext&) const {}

}  // namespace ui
