#pragma once
// A screen whose root view is a collection view. The controller is the
// collection's data source and delegate; subclasses answer their questions.
#include <memory>

#include "ui/CollectionView.h"
#include "ui/ViewController.h"

namespace ui {

class CollectionViewController : public ViewController,
                                 public CollectionViewDataSource,
                                 public CollectionViewDelegate {
public:
    explicit CollectionViewController(std::shared_ptr<CollectionViewLayout> layout =
                                          std::make_shared<CollectionViewFlowLayout>());
    ~CollectionViewController() override;

    // The root view (loads it on first use).
    CollectionView* collectionView();
    const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return layout_; }

    void loadView() override;

    int collectionViewNumberOfItemsInSection(CollectionView*, int) override { return 0; }
    CollectionViewCellPtr collectionViewCellForItemAtIndexPath(CollectionView*, const IndexPath&) override {
        return nullptr;
    }

private:
    friend class ControllerCollectionView;
    void runLayoutHooks(bool before);

    std::shared_ptr<CollectionViewLayout> layout_;
};

}  // namespace ui
