/*
 * Declares a collection item that owns a content view, created by build() in both constructors,
 * plus selected and highlighted flags that start false. Their setters are virtual so subclasses
 * can react to a change.
 */
#pragma once
// An item of a collection view: a content view and a selection state.
#include <memory>

#include "ui/CollectionReusableView.h"

namespace ui {

class CollectionViewCell : public CollectionReusableView {
public:
    CollectionViewCell();
    explicit CollectionViewCell(const Rect& frame);

    const ViewPtr& contentView() const { return contentView_; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);

    void layoutSubviews() override;
    std::string className() const override { return "CollectionViewCell"; }

private:
    void build();
    ViewPtr contentView_;
    bool selected_ = false;
    bool highlighted_ = false;
};

using CollectionViewCellPtr = std::shared_ptr<CollectionViewCell>;

}  // namespace ui
