/*
 * Creates, in loadView, a collection view sized to the main screen's bounds that uses the
 * controller's layout and has the controller as both data source and delegate. A private
 * ControllerCollectionView subclass brackets each of its layout passes with the controller's
 * hooks: layoutContainer and viewWillLayoutSubviews run before the collection lays out, and
 * viewDidLayoutSubviews runs after.
 */
#include "ui/CollectionViewController.h"

#include "ui/Screen.h"

namespace ui {

// The root collection view runs the controller's layout hooks around its own
// layout pass, as the plain root view does.
class ControllerCollectionView : public CollectionView {
public:
    ControllerCollectionView(CollectionViewController* controller, const Rect& frame,
                             std::shared_ptr<CollectionViewLayout> layout)
        : CollectionView(frame, std::move(layout)), controller_(controller) {}
    void layoutSubviews() override {
        if (auto* c = controller_.get()) c->runLayoutHooks(true);
        CollectionView::layoutSubviews();
        if (auto* c = controller_.get()) c->runLayoutHooks(false);
    }

private:
    // Held weakly, so a layout pass that runs after the controller is gone skips the hooks.
    foundation::Weak<CollectionViewController> controller_;
};

CollectionViewController::CollectionViewController(std::shared_ptr<CollectionViewLayout> layout)
    : layout_(std::move(layout)) {}

CollectionViewController::~CollectionViewController() = default;

void CollectionViewController::loadView() {
    auto collection = std::make_shared<ControllerCollectionView>(this, Screen::main().bounds(), layout_);
    collection->setDataSource(this);
    collection->setDelegate(this);
    setView(collection);
}

CollectionView* CollectionViewController::collectionView() { return static_cast<CollectionView*>(view().get()); }

void CollectionViewController::runLayoutHooks(bool before) {
    if (before) {
        layoutContainer();
        viewWillLayoutSubviews();
    } else {
        viewDidLayoutSubviews();
    }
}

}  // namespace ui
