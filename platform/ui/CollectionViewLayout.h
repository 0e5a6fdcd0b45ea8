#pragma once
// Places a collection view's items and supplementary views in content
// coordinates. Subclasses answer from what prepare() computed.
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "ui/Geometry.h"
#include "ui/IndexPath.h"

namespace ui {

class CollectionView;

struct CollectionViewLayoutAttributes {
    enum class Category { Cell, Supplementary };
    Category category = Category::Cell;
    std::string kind;  // supplementary views only
    IndexPath indexPath;
    Rect frame;
};

class CollectionViewLayout : public foundation::Object {
public:
    ~CollectionViewLayout() override = default;

    CollectionView* collectionView() const { return collectionView_.get(); }
    // Marks the layout stale; the collection view lays out again.
    void invalidateLayout();
    bool isValid() const { return valid_; }

    // Computes every frame from the collection view's counts and size.
    virtual void prepare() = 0;
    virtual Size contentSize() const = 0;
    virtual const std::vector<CollectionViewLayoutAttributes>& allAttributes() const = 0;
    std::vector<CollectionViewLayoutAttributes> attributesInRect(const Rect& rect) const;

private:
    friend class CollectionView;
    foundation::Weak<CollectionView> collectionView_;
    bool valid_ = false;
};

}  // namespace ui
