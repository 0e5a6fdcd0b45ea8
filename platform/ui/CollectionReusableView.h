#pragma once
// A view a collection view hands out again after it left the screen:
// section headers and footers, and (as the base of cells) items.
#include <memory>
#include <string>

#include "ui/View.h"

namespace ui {

inline const char* const CollectionElementKindSectionHeader = "UICollectionElementKindSectionHeader";
inline const char* const CollectionElementKindSectionFooter = "UICollectionElementKindSectionFooter";

class CollectionReusableView : public View {
public:
    CollectionReusableView() = default;
    explicit CollectionReusableView(const Rect& frame) : View(frame) {}

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(const std::string& identifier) { reuseIdentifier_ = identifier; }
    // Called just before the view is handed out again; it keeps everything
    // else as it was left.
    virtual void prepareForReuse() {}

    std::string className() const override { return "CollectionReusableView"; }

private:
    std::string reuseIdentifier_;
};

using CollectionReusableViewPtr = std::shared_ptr<CollectionReusableView>;

}  // namespace ui
