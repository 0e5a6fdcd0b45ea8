/*
 * Builds a cell whose content view starts at the cell's frame size and is added as its subview.
 * Selection and highlight setters only store the flag and request layout.
 */
#include "ui/CollectionViewCell.h"

namespace ui {

CollectionViewCell::CollectionViewCell() { build(); }

CollectionViewCell::CollectionViewCell(const Rect& frame) : CollectionReusableView(frame) { build(); }

void CollectionViewCell::build() {
    contentView_ = std::make_shared<View>(Rect{0, 0, frame().width(), frame().height()});
    addSubview(contentView_);
}

void CollectionViewCell::setSelected(bool selected) {
    selected_ = selected;
    setNeedsLayout();
}

void CollectionViewCell::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setNeedsLayout();
}

void CollectionViewCell::layoutSubviews() {
    CollectionReusableView::layoutSubviews();
    // Only a content view still placed by its frame is stretched to the cell's bounds; one
    // positioned by constraints is left alone.
    if (contentView_->translatesAutoresizingMaskIntoConstraints()) contentView_->setFrame(bounds());
}

}  // namespace ui
