#pragma once
// The trainers a search found, one full-width row each, in the order of
// trainers() (the backend's pick last). A tap opens the trainer's profile;
// Cancel empties the results and goes back to the search; the bar's left
// button opens the side menu.
#include <memory>
#include <string>
#include <vector>

#include "app/SideMenuHost.h"
#include "ui/BarButtonItem.h"
#include "ui/CollectionViewController.h"

namespace trevalyne {

inline constexpr const char* reuseIdentifier = "Cell";
inline constexpr const char* kCellheaderReuse = "Header";

class Trainers : public ui::CollectionViewController {
public:
    Trainers();

    SideMenuHost sideMenu{*this};
    // The searched class types; the search screen hands over its own list.
    std::shared_ptr<std::vector<std::string>> specialties = std::make_shared<std::vector<std::string>>();
    std::string string;
    std::shared_ptr<ui::BarButtonItem> cancelButton;
    double cellHeight = 124;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void cancel();

    int collectionViewNumberOfItemsInSection(ui::CollectionView*, int) override;
    ui::CollectionViewCellPtr collectionViewCellForItemAtIndexPath(ui::CollectionView*,
                                                                   const ui::IndexPath& indexPath) override;
    void collectionViewDidSelectItemAtIndexPath(ui::CollectionView*, const ui::IndexPath& indexPath) override;

    // The searched types the trainer offers (case-sensitive substrings of
    // its specialities), in the search's order, joined with ","; "" for none.
    static std::string skillsText(const std::vector<std::string>& searched, const std::string& specialities);
};

}  // namespace trevalyne
