/*
 * Declares the flow layout's tunable defaults and the results that prepare() fills in. Per-section
 * and per-item delegate answers override these defaults during prepare(). By default items are 50
 * by 50, line and interitem spacing are 10, there are no insets, scrolling is vertical, and there
 * is no header or footer, because a zero along size is skipped.
 */
#pragma once
// Lines of items that wrap at the collection view's edge, with section
// insets, spacings and header/footer sizes; the delegate may answer any of
// them per item or section.
#include <memory>
#include <vector>

#include "ui/CollectionViewLayout.h"

namespace ui {

enum class CollectionViewScrollDirection { Vertical, Horizontal };

class CollectionViewFlowLayout : public CollectionViewLayout {
public:
    CollectionViewFlowLayout() = default;

    Size itemSize() const { return itemSize_; }
    void setItemSize(Size size);
    EdgeInsets sectionInset() const { return sectionInset_; }
    void setSectionInset(const EdgeInsets& inset);
    double minimumLineSpacing() const { return lineSpacing_; }
    void setMinimumLineSpacing(double spacing);
    double minimumInteritemSpacing() const { return interitemSpacing_; }
    void setMinimumInteritemSpacing(double spacing);
    CollectionViewScrollDirection scrollDirection() const { return direction_; }
    void setScrollDirection(CollectionViewScrollDirection direction);
    Size headerReferenceSize() const { return headerSize_; }
    void setHeaderReferenceSize(Size size);
    Size footerReferenceSize() const { return footerSize_; }
    void setFooterReferenceSize(Size size);

    void prepare() override;
    Size contentSize() const override { return contentSize_; }
    const std::vector<CollectionViewLayoutAttributes>& allAttributes() const override { return attributes_; }

private:
    Size itemSize_{50, 50};
    EdgeInsets sectionInset_;
    double lineSpacing_ = 10;
    double interitemSpacing_ = 10;
    CollectionViewScrollDirection direction_ = CollectionViewScrollDirection::Vertical;
    Size headerSize_;
    Size footerSize_;
    // Outputs of prepare(), read through contentSize() and allAttributes(); they stay as computed
    // until prepare() runs again.
    Size contentSize_;
    std::vector<CollectionViewLayoutAttributes> attributes_;
};

using CollectionViewFlowLayoutPtr = std::shared_ptr<CollectionViewFlowLayout>;

}  // namespace ui
