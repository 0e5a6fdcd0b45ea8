/*
 * Marks the layout invalid and tells its collection view, if it still has one, to lay out again.
 * attributesInRect returns the prepared attributes whose frames are non-empty and intersect the
 * rect.
 */
#include "ui/CollectionViewLayout.h"

#include "ui/CollectionView.h"

namespace ui {

void CollectionViewLayout::invalidateLayout() {
    valid_ = false;
    if (CollectionView* cv = collectionView()) cv->layoutDidInvalidate();
}

std::vector<CollectionViewLayoutAttributes> CollectionViewLayout::attributesInRect(const Rect& rect) const {
    std::vector<CollectionViewLayoutAttributes> out;
    for (const auto& a : allAttributes())
        if (!a.frame.isEmpty() && a.frame.intersects(rect)) out.push_back(a);
    return out;
}

}  // namespace ui
