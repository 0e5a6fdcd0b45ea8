/*
 * Implements a scrolling view that shows items in sections, placed by a layout object and filled
 * from a weakly held data source. Work is deferred to layoutSubviews: a pending reload re-reads
 * the section and item counts, then the layout is prepared again if it was invalidated or the
 * bounds size changed, and then the cells and supplementary views in the visible rect are matched
 * to that rect. Views leaving the rect go into per-identifier pools, and the data source's dequeue
 * calls take from those pools. Selection is a set of index paths; it is pushed onto visible cells
 * as they appear and is pruned against the counts on reload.
 */
#include "ui/CollectionView.h"

#include <algorithm>

#include "foundation/RunLoop.h"

namespace ui {

CollectionView::CollectionView(std::shared_ptr<CollectionViewLayout> layout) {
    setBackgroundColor(Color::black());
    setCollectionViewLayout(std::move(layout));
}

CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout) : ScrollView(frame) {
    setBackgroundColor(Color::black());
    setCollectionViewLayout(std::move(layout));
}

CollectionView::~CollectionView() {
    // Clears the layout's back pointer only if it still names this view, so a layout that has
    // since been given to another view keeps its link.
    if (layout_ && layout_->collectionView_.get() == this) layout_->collectionView_ = nullptr;
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
    if (layout_ && layout_->collectionView_.get() == this) layout_->collectionView_ = nullptr;
    layout_ = std::move(layout);
    // A null layout is never stored; it is replaced by a default flow layout, so later code can
    // use layout_ without null checks.
    if (!layout_) layout_ = std::make_shared<CollectionViewFlowLayout>();
    layout_->collectionView_ = this;
    // Marks the new layout unprepared, so the next layoutSubviews calls prepare() and sets the
    // content size even if the bounds are unchanged.
    layout_->valid_ = false;
    setNeedsLayout();
}

CollectionViewFlowLayout* CollectionView::flowLayout() const {
    return dynamic_cast<CollectionViewFlowLayout*>(layout_.get());
}

void CollectionView::setDataSource(CollectionViewDataSource* dataSource) {
    // Setting the same data source again returns early, so it does not trigger a full reload.
    if (dataSource_.get() == dataSource) return;
    dataSource_ = dataSource;
    needsReload_ = true;
    setNeedsLayout();
}

void CollectionView::setDelegate(CollectionViewDelegate* delegate) {
    if (collectionDelegate_.get() == delegate) return;
    collectionDelegate_ = delegate;
    ScrollView::setDelegate(delegate);
    // The layout is invalidated because a flow layout can take item sizes, insets and spacings
    // from the delegate.
    layout_->valid_ = false;
    setNeedsLayout();
}

// Registration and reuse ------------------------------------------------------------

void CollectionView::registerCell(const std::string& identifier, CellFactory factory) {
    // Registering an identifier again replaces its factory; cells already in the pool for that
    // identifier stay there and are handed out first.
    cellFactories_[identifier] = std::move(factory);
}

void CollectionView::registerSupplementaryView(const std::string& kind, const std::string& identifier,
                                               SupplementaryFactory factory) {
    supplementaryFactories_[{kind, identifier}] = std::move(factory);
}

CollectionViewCellPtr CollectionView::dequeueReusableCell(const std::string& identifier, const IndexPath&) {
    // The pool works last in, first out, and a pooled cell is returned with its old content, only
    // after prepareForReuse().
    auto& pool = cellPool_[identifier];
    if (!pool.empty()) {
        CollectionViewCellPtr cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto it = cellFactories_.find(identifier);
    CollectionViewCellPtr cell = (it != cellFactories_.end() && it->second) ? it->second() : nullptr;
    if (!cell) {
        foundation::print("CollectionView: no cell class registered for identifier \"" + identifier + "\"");
        return nullptr;
    }
    // Only new cells need the identifier set; pooled cells already carry the one they were
    // recycled under.
    cell->setReuseIdentifier(identifier);
    return cell;
}

CollectionReusableViewPtr CollectionView::dequeueReusableSupplementaryView(const std::string& kind,
                                                                           const std::string& identifier,
                                                                           const IndexPath&) {
    auto& pool = supplementaryPool_[{kind, identifier}];
    if (!pool.empty()) {
        CollectionReusableViewPtr view = pool.back();
        pool.pop_back();
        view->prepareForReuse();
        return view;
    }
    auto it = supplementaryFactories_.find({kind, identifier});
    CollectionReusableViewPtr view = (it != supplementaryFactories_.end() && it->second) ? it->second() : nullptr;
    if (!view) {
        foundation::print("CollectionView: no " + kind + " view registered for identifier \"" + identifier + "\"");
        return nullptr;
    }
    view->setReuseIdentifier(identifier);
    return view;
}

void CollectionView::recycleCell(IndexPath indexPath) {
    auto it = visibleCells_.find(indexPath);
    if (it == visibleCells_.end()) return;
    CollectionViewCellPtr cell = it->second;
    visibleCells_.erase(it);
    cell->removeFromSuperview();
    // The pool is chosen by the cell's own reuse identifier, so a cell the data source made
    // without dequeueing (empty identifier) still lands in a pool.
    cellPool_[cell->reuseIdentifier()].push_back(cell);
}

void CollectionView::recycleSupplementary(SupplementaryKey key) {
    auto it = visibleSupplementary_.find(key);
    if (it == visibleSupplementary_.end()) return;
    CollectionReusableViewPtr view = it->second;
    visibleSupplementary_.erase(it);
    view->removeFromSuperview();
    // The pool key pairs the element kind with the view's identifier, matching the key
    // dequeueReusableSupplementaryView reads.
    supplementaryPool_[{key.first, view->reuseIdentifier()}].push_back(view);
}

// Loading ------------------------------------------------------------------------------

void CollectionView::reloadData() {
    needsReload_ = true;
    // Selection is cleared at once, but counts and cells are updated only in the next layout pass.
    selected_.clear();
    setNeedsLayout();
}

void CollectionView::layoutDidInvalidate() { setNeedsLayout(); }

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // The reload comes before prepare() because the layout reads the new counts when it prepares.
    if (needsReload_) reloadNow();
    // laidOutSize_ starts at -1 by -1, so the first pass always prepares; afterwards only
    // invalidation or a new bounds size does.
    if (!layout_->isValid() || laidOutSize_ != bounds().size) {
        laidOutSize_ = bounds().size;
        layout_->prepare();
        layout_->valid_ = true;
        setContentSize(layout_->contentSize());
    }
    layoutVisible();
}

void CollectionView::reloadNow() {
    needsReload_ = false;
    // Holds a strong reference while views are recycled and the data source is called, so those
    // calls cannot free this view mid-loop.
    auto keep = weak_from_this().lock();
    // The iterator is advanced before recycleCell erases the entry it pointed to, which keeps the
    // loop valid.
    for (auto it = visibleCells_.begin(); it != visibleCells_.end();) recycleCell((it++)->first);
    for (auto it = visibleSupplementary_.begin(); it != visibleSupplementary_.end();) recycleSupplementary((it++)->first);
    counts_.clear();
    if (CollectionViewDataSource* ds = dataSource()) {
        const int sections = std::max(0, ds->numberOfSectionsInCollectionView(this));
        // Negative answers become zero: a source reporting -2 sections gives none, and -5 items
        // gives an empty section.
        for (int s = 0; s < sections; ++s) counts_.push_back(std::max(0, ds->collectionViewNumberOfItemsInSection(this, s)));
    }
    // Selected paths beyond the new counts are dropped without any delegate call.
    std::erase_if(selected_, [&](const IndexPath& ip) { return !isValid(ip); });
    layout_->valid_ = false;
}

void CollectionView::layoutVisible() {
    auto keep = weak_from_this().lock();
    const auto attributes = layout_->attributesInRect(bounds());
    std::map<IndexPath, Rect> cells;
    std::map<SupplementaryKey, Rect> supplementary;
    for (const auto& a : attributes) {
        if (a.category == CollectionViewLayoutAttributes::Category::Cell) cells[a.indexPath] = a.frame;
        else supplementary[{a.kind, a.indexPath}] = a.frame;
    }
    // Leaving views are recycled before new ones are asked for, so the data source can dequeue
    // them in this same pass; if item (0,3) scrolls off as (0,9) scrolls on, (0,9) can get (0,3)'s
    // cell.
    std::vector<IndexPath> goneCells;
    for (auto& [ip, cell] : visibleCells_)
        if (!cells.count(ip)) goneCells.push_back(ip);
    for (auto& ip : goneCells) recycleCell(ip);
    std::vector<SupplementaryKey> goneViews;
    for (auto& [key, view] : visibleSupplementary_)
        if (!supplementary.count(key)) goneViews.push_back(key);
    for (auto& key : goneViews) recycleSupplementary(key);

    for (auto& [ip, frame] : cells) {
        if (auto it = visibleCells_.find(ip); it != visibleCells_.end()) {
            it->second->setFrame(frame);
            continue;
        }
        CollectionViewDataSource* ds = dataSource();
        CollectionViewCellPtr cell = ds ? ds->collectionViewCellForItemAtIndexPath(this, ip) : nullptr;
        // A null cell from the data source is replaced by a plain cell, so every laid-out item has
        // a view.
        if (!cell) cell = std::make_shared<CollectionViewCell>();
        // If a data source callback called reloadData, the pass stops here; the reload's
        // setNeedsLayout runs it again with fresh counts.
        if (needsReload_) return;  // the data source asked for a reload meanwhile
        cell->setFrame(frame);
        // Cells go to the bottom of the subview order, and supplementary views are added on top,
        // so headers and footers cover cells.
        if (cell->superview() != this) insertSubview(cell, 0);
        visibleCells_[ip] = cell;
        const bool selected = selected_.count(ip) != 0;
        // A newly shown cell takes its selection from selected_, whatever state it had in the
        // pool.
        if (cell->isSelected() != selected) cell->setSelected(selected);
    }
    for (auto& [key, frame] : supplementary) {
        if (auto it = visibleSupplementary_.find(key); it != visibleSupplementary_.end()) {
            it->second->setFrame(frame);
            continue;
        }
        CollectionViewDataSource* ds = dataSource();
        CollectionReusableViewPtr view =
            ds ? ds->collectionViewViewForSupplementaryElementOfKind(this, key.first, key.second) : nullptr;
        if (needsReload_) return;
        // A null supplementary view is skipped; nothing is shown for that element.
        if (!view) continue;
        view->setFrame(frame);
        if (view->superview() != this) addSubview(view);
        visibleSupplementary_[key] = view;
    }
}

// Scrolling reveals a new rect, so a layout pass is requested to fill it and recycle what left.
void CollectionView::contentOffsetDidChange() { setNeedsLayout(); }

// Selection ---------------------------------------------------------------------------------

int CollectionView::numberOfItemsInSection(int section) const {
    // A section outside the current counts reports zero items instead of failing.
    return section >= 0 && section < numberOfSections() ? counts_[section] : 0;
}

bool CollectionView::isValid(const IndexPath& ip) const {
    return ip.section >= 0 && ip.section < numberOfSections() && ip.row >= 0 && ip.row < counts_[ip.section];
}

void CollectionView::applySelection(const IndexPath& ip, bool selected) {
    if (selected) selected_.insert(ip);
    else selected_.erase(ip);
    // Only a visible cell whose state differs is updated; off-screen items change just the set.
    if (auto it = visibleCells_.find(ip); it != visibleCells_.end() && it->second->isSelected() != selected)
        it->second->setSelected(selected);
}

void CollectionView::setAllowsMultipleSelection(bool on) {
    if (on == allowsMultiple_) return;
    allowsMultiple_ = on;
    // Any switch of the mode clears the whole selection; the set is copied first because
    // applySelection erases from it.
    for (const IndexPath& ip : std::vector<IndexPath>(selected_.begin(), selected_.end())) applySelection(ip, false);
}

void CollectionView::selectItem(const std::optional<IndexPath>& indexPath, bool) {
    // Passing nullopt deselects everything, with no delegate calls.
    if (!indexPath) {
        for (const IndexPath& ip : std::vector<IndexPath>(selected_.begin(), selected_.end())) applySelection(ip, false);
        return;
    }
    // While a reload is pending the counts are stale, so validity is not checked; reloadNow later
    // prunes anything out of range.
    if (!allowsSelection_ || (!needsReload_ && !isValid(*indexPath))) return;
    // In single selection, other items are deselected silently before the new one is selected.
    if (!allowsMultiple_)
        for (const IndexPath& ip : std::vector<IndexPath>(selected_.begin(), selected_.end()))
            if (ip != *indexPath) applySelection(ip, false);
    applySelection(*indexPath, true);
}

// Deselection ignores allowsSelection and validity, and calls no delegate.
void CollectionView::deselectItem(const IndexPath& indexPath, bool) { applySelection(indexPath, false); }

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const { return {selected_.begin(), selected_.end()}; }

void CollectionView::userTapItem(const IndexPath& indexPath) {
    if (!allowsSelection_ || !isValid(indexPath)) return;
    auto keep = weak_from_this().lock();
    // The delegate is read again after each callback, because a callback may release or replace
    // it.
    CollectionViewDelegate* d = delegate();
    // A tap on a selected item in multiple selection deselects it without asking shouldSelect.
    if (allowsMultiple_ && selected_.count(indexPath)) {
        applySelection(indexPath, false);
        if ((d = delegate())) d->collectionViewDidDeselectItemAtIndexPath(this, indexPath);
        return;
    }
    // A tap on the item already selected in single selection still asks shouldSelect and reports
    // didSelect again.
    if (d && !d->collectionViewShouldSelectItemAtIndexPath(this, indexPath)) return;
    if (!allowsMultiple_) {
        for (const IndexPath& old : std::vector<IndexPath>(selected_.begin(), selected_.end())) {
            if (old == indexPath) continue;
            applySelection(old, false);
            if ((d = delegate())) d->collectionViewDidDeselectItemAtIndexPath(this, old);
        }
    }
    applySelection(indexPath, true);
    if ((d = delegate())) d->collectionViewDidSelectItemAtIndexPath(this, indexPath);
}

void CollectionView::tapAt(Point point) {
    // Taps outside every item's frame do nothing.
    if (auto ip = indexPathForItemAtPoint(point)) userTapItem(*ip);
}

// Queries ---------------------------------------------------------------------------------

CollectionViewCellPtr CollectionView::cellForItemAtIndexPath(const IndexPath& indexPath) const {
    auto it = visibleCells_.find(indexPath);
    return it == visibleCells_.end() ? nullptr : it->second;
}

std::vector<CollectionViewCellPtr> CollectionView::visibleCells() const {
    std::vector<CollectionViewCellPtr> out;
    for (auto& [ip, cell] : visibleCells_) out.push_back(cell);
    return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    std::vector<IndexPath> out;
    for (auto& [ip, cell] : visibleCells_) out.push_back(ip);
    return out;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) const {
    for (auto& [ip, c] : visibleCells_)
        if (c.get() == cell) return ip;
    return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point point) const {
    // Searches all layout attributes, not just visible ones, and returns the first cell frame
    // containing the point in the layout's order.
    for (const auto& a : layout_->allAttributes())
        if (a.category == CollectionViewLayoutAttributes::Category::Cell && a.frame.contains(point)) return a.indexPath;
    return std::nullopt;
}

CollectionReusableViewPtr CollectionView::supplementaryViewForElementKind(const std::string& kind,
                                                                          const IndexPath& indexPath) const {
    // Only the section of indexPath is used; the lookup key is always built as IndexPath(0,
    // section) with the given kind.
    auto it = visibleSupplementary_.find({kind, IndexPath(0, indexPath.section)});
    return it == visibleSupplementary_.end() ? nullptr : it->second;
}

std::optional<Rect> CollectionView::frameForItemAtIndexPath(const IndexPath& indexPath) const {
    // Reads the layout, so it answers for off-screen items too, but only after the layout has been
    // prepared.
    for (const auto& a : layout_->allAttributes())
        if (a.category == CollectionViewLayoutAttributes::Category::Cell && a.indexPath == indexPath) return a.frame;
    return std::nullopt;
}

}  // namespace ui
