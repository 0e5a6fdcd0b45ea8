#pragma once
// Items in sections placed by a layout object (usually a flow layout). Items
// and supplementary views come from the data source when the view lays out
// (reloadData takes effect at the next layout pass); cells and supplementary
// views are registered by reuse identifier and handed out as they were left.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ui/CollectionReusableView.h"
#include "ui/CollectionViewCell.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/CollectionViewLayout.h"
#include "ui/IndexPath.h"
#include "ui/ScrollView.h"

namespace ui {

class CollectionView;

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSectionsInCollectionView(CollectionView*) { return 1; }
    virtual int collectionViewNumberOfItemsInSection(CollectionView*, int section) = 0;
    virtual CollectionViewCellPtr collectionViewCellForItemAtIndexPath(CollectionView*, const IndexPath&) = 0;
    virtual CollectionReusableViewPtr collectionViewViewForSupplementaryElementOfKind(CollectionView*,
                                                                                     const std::string& /*kind*/,
                                                                                     const IndexPath&) {
        return nullptr;
    }
};

// The delegate, including the flow layout's per-item questions. Every method
// is optional; nullopt means "not answered" (the layout's own value holds).
class CollectionViewDelegate : public virtual ScrollViewDelegate {
public:
    virtual bool collectionViewShouldSelectItemAtIndexPath(CollectionView*, const IndexPath&) { return true; }
    virtual void collectionViewDidSelectItemAtIndexPath(CollectionView*, const IndexPath&) {}
    virtual void collectionViewDidDeselectItemAtIndexPath(CollectionView*, const IndexPath&) {}

    virtual std::optional<Size> collectionViewLayoutSizeForItemAtIndexPath(CollectionView*, CollectionViewLayout*,
                                                                         const IndexPath&) {
        return std::nullopt;
    }
    virtual std::optional<EdgeInsets> collectionViewLayoutInsetForSectionAtIndex(CollectionView*,
                                                                                CollectionViewLayout*, int) {
        return std::nullopt;
    }
    virtual std::optional<double> collectionViewLayoutMinimumLineSpacingForSectionAtIndex(CollectionView*,
                                                                                         CollectionViewLayout*, int) {
        return std::nullopt;
    }
    virtual std::optional<double> collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
        CollectionView*, CollectionViewLayout*, int) {
        return std::nullopt;
    }
    virtual std::optional<Size> collectionViewLayoutReferenceSizeForHeaderInSection(CollectionView*,
                                                                                  CollectionViewLayout*, int) {
        return std::nullopt;
    }
    virtual std::optional<Size> collectionViewLayoutReferenceSizeForFooterInSection(CollectionView*,
                                                                                  CollectionViewLayout*, int) {
        return std::nullopt;
    }
};
using CollectionViewDelegateFlowLayout = CollectionViewDelegate;

class CollectionView : public ScrollView {
public:
    explicit CollectionView(std::shared_ptr<CollectionViewLayout> layout);
    CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout);
    ~CollectionView() override;

    const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);
    // The layout as a flow layout, when it is one.
    CollectionViewFlowLayout* flowLayout() const;

    CollectionViewDataSource* dataSource() const { return dataSource_.get(); }
    void setDataSource(CollectionViewDataSource* dataSource);
    CollectionViewDelegate* delegate() const { return collectionDelegate_.get(); }
    void setDelegate(CollectionViewDelegate* delegate);

    // Registration and reuse.
    using CellFactory = std::function<CollectionViewCellPtr()>;
    using SupplementaryFactory = std::function<CollectionReusableViewPtr()>;
    void registerCell(const std::string& identifier, CellFactory factory);
    template <class T>
    void registerClass(const std::string& identifier) {
        registerCell(identifier, []() -> CollectionViewCellPtr { return make<T>(); });
    }
    void registerSupplementaryView(const std::string& kind, const std::string& identifier,
                                   SupplementaryFactory factory);
    template <class T>
    void registerClassForSupplementaryView(const std::string& kind, const std::string& identifier) {
        registerSupplementaryView(kind, identifier, []() -> CollectionReusableViewPtr { return make<T>(); });
    }
    // A cell that left the screen, unchanged, or a new one of the registered
    // class; null (with a console warning) when nothing is registered.
    CollectionViewCellPtr dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath);
    CollectionReusableViewPtr dequeueReusableSupplementaryView(const std::string& kind, const std::string& identifier,
                                                               const IndexPath& indexPath);

    // Reloading happens at the next layout pass (or layoutIfNeeded()).
    void reloadData();
    bool hasPendingReload() const { return needsReload_; }
    // Called by the layout when it is invalidated.
    void layoutDidInvalidate();

    int numberOfSections() const { return static_cast<int>(counts_.size()); }
    int numberOfItemsInSection(int section) const;

    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool on) { allowsSelection_ = on; }
    bool allowsMultipleSelection() const { return allowsMultiple_; }
    void setAllowsMultipleSelection(bool on);
    void selectItem(const std::optional<IndexPath>& indexPath, bool animated);
    void deselectItem(const IndexPath& indexPath, bool animated);
    std::vector<IndexPath> indexPathsForSelectedItems() const;
    // A user's tap on an item: shouldSelect, then select and didSelect (a
    // tap on a selected item of a multiple-selection view deselects it).
    void userTapItem(const IndexPath& indexPath);

    // Visible cells only (null for an item off screen or not laid out yet).
    CollectionViewCellPtr cellForItemAtIndexPath(const IndexPath& indexPath) const;
    std::vector<CollectionViewCellPtr> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell) const;
    std::optional<IndexPath> indexPathForItemAtPoint(Point point) const;  // content coordinates
    // The supplementary view on show for (kind, section), if any.
    CollectionReusableViewPtr supplementaryViewForElementKind(const std::string& kind, const IndexPath& indexPath) const;
    std::optional<Rect> frameForItemAtIndexPath(const IndexPath& indexPath) const;

    void layoutSubviews() override;
    std::string className() const override { return "CollectionView"; }

protected:
    void contentOffsetDidChange() override;
    void tapAt(Point point) override;

private:
    template <class T>
    static std::shared_ptr<T> make() {
        if constexpr (std::is_constructible_v<T, Rect>)
            return std::make_shared<T>(Rect{});
        else
            return std::make_shared<T>();
    }
    using SupplementaryKey = std::pair<std::string, IndexPath>;
    void reloadNow();
    void layoutVisible();
    void recycleCell(IndexPath indexPath);
    void recycleSupplementary(SupplementaryKey key);
    void applySelection(const IndexPath& indexPath, bool selected);
    bool isValid(const IndexPath& indexPath) const;

    std::shared_ptr<CollectionViewLayout> layout_;
    foundation::Weak<CollectionViewDataSource> dataSource_;
    foundation::Weak<CollectionViewDelegate> collectionDelegate_;
    std::map<std::string, CellFactory> cellFactories_;
    std::map<std::pair<std::string, std::string>, SupplementaryFactory> supplementaryFactories_;
    std::map<std::string, std::vector<CollectionViewCellPtr>> cellPool_;
    std::map<std::pair<std::string, std::string>, std::vector<CollectionReusableViewPtr>> supplementaryPool_;
    std::map<IndexPath, CollectionViewCellPtr> visibleCells_;
    std::map<SupplementaryKey, CollectionReusableViewPtr> visibleSupplementary_;
    std::set<IndexPath> selected_;
    std::vector<int> counts_;
    bool needsReload_ = true;
    bool allowsSelection_ = true;
    bool allowsMultiple_ = false;
    Size laidOutSize_{-1, -1};
};

using CollectionViewPtr = std::shared_ptr<CollectionView>;

}  // namespace ui
