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

class Prefetches;
class Search;

inline constexpr const char* reuseIdentifier = "Cell";
inline constexpr const char* kCellheaderReuse = "Header";

class Trainers : public ui::CollectionViewController {
public:
    Trainers();
    ~Trainers() override;

    SideMenuHost sideMenu{*this};
    // The question whose reply this list shows (place, day and time, class
    // types, size); the profile and the booking carry it on. The search
    // screen hands it over; by default the booking form as it is when made.
    std::shared_ptr<Search> question;
    // The searched class types, as they were when the search was sent.
    std::shared_ptr<std::vector<std::string>> specialties = std::make_shared<std::vector<std::string>>();
    std::string string;
    std::shared_ptr<ui::BarButtonItem> cancelButton;
    double cellHeight = 124;
    // What the list asks ahead of need (its rows' photos, the ratings of its
    // trainers): dropped, where still waiting, once the list is left.
    std::shared_ptr<Prefetches> prefetches;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void cancel();

    int collectionViewNumberOfItemsInSection(ui::CollectionView*, int) override;
    ui::CollectionViewCellPtr collectionViewCellForItemAtIndexPath(ui::CollectionView*,
                                                                   const ui::IndexPath& indexPath) override;
    void collectionViewDidSelectItemAtIndexPath(ui::CollectionView*, const ui::IndexPath& indexPath) override;

    // Off its navigation stack (popped, or the stack replaced).
    bool isLeaving();

    // The searched types the trainer offers (case-sensitive substrings of
    // its specialities), in the search's order, joined with ","; "" for none.
    static std::string skillsText(const std::vector<std::string>& searched, const std::string& specialities);
};

}  // namespace trevalyne
