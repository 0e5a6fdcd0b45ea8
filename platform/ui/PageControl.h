#pragma once
// A row of dots, one per page, the current one highlighted. A tap on either
// side of the current dot moves one page and sends ValueChanged.
#include <memory>
#include <optional>

#include "ui/Control.h"

namespace ui {

class PageControl : public Control {
public:
    PageControl();
    explicit PageControl(const Rect& frame);

    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int pages);
    int currentPage() const { return current_; }
    // Clamped to the pages; no event.
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides) { hidesForSinglePage_ = hides; }
    Color pageIndicatorTintColor() const;
    void setPageIndicatorTintColor(std::optional<Color> color) { pageTint_ = color; }
    Color currentPageIndicatorTintColor() const;
    void setCurrentPageIndicatorTintColor(std::optional<Color> color) { currentTint_ = color; }

    Size sizeForNumberOfPages(int pages) const;
    // The user taps beside the current dot: forward (right) or back.
    void userTap(bool forward);

    void touchesEnded(Point p) override;
    void draw(DrawContext& context) const override;
    std::string className() const override { return "PageControl"; }

private:
    Rect dotRect(int page) const;
    int pages_ = 0;
    int current_ = 0;
    bool hidesForSinglePage_ = false;
    std::optional<Color> pageTint_;
    std::optional<Color> currentTint_;
};

using PageControlPtr = std::shared_ptr<PageControl>;

}  // namespace ui
