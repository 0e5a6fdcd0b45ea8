#pragma once
// The client's booked workouts: upcoming (section 0) with "Cancel", past
// (section 1) with "Rebook"; pull to refresh, details on a tap. It reads the
// global lists each time the collection asks and hosts the side menu.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/SideMenuHost.h"
#include "net/Transport.h"
#include "ui/AlertController.h"
#include "ui/CollectionViewController.h"
#include "ui/Label.h"
#include "ui/RefreshControl.h"
#include "ui/SmallRectangleButton.h"

namespace trevalyne {

class Workouts;

inline constexpr const char* upcomingWorkoutsReuseIdentifier = "upcomingCell";
inline constexpr const char* archivedWorkoutsReuseIdentifier = "archivedCell";
inline constexpr const char* kCellsection1headerReuse = "upcomingHeader";
inline constexpr const char* kCellsection2headerReuse = "archivedHeader";

class MyWorkouts : public ui::CollectionViewController {
public:
    MyWorkouts();
    ~MyWorkouts() override;

    SideMenuHost sideMenu{*this};
    std::shared_ptr<ui::RefreshControl> refreshControl;
    // "No Workout History", shown while both lists are empty and the last
    // read of them succeeded.
    std::shared_ptr<ui::Label> noHistoryLabel = std::make_shared<ui::Label>();
    // Shown instead while both lists are empty because their read failed:
    // the pull reads them again.
    std::shared_ptr<ui::Label> readFailedLabel = std::make_shared<ui::Label>();
    static constexpr const char* readFailedText = "Your workouts could not be read. Pull down to try again.";

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    void refresh(foundation::Object* sender);

    int numberOfSectionsInCollectionView(ui::CollectionView*) override { return 2; }
    int collectionViewNumberOfItemsInSection(ui::CollectionView*, int section) override;
    ui::CollectionViewCellPtr collectionViewCellForItemAtIndexPath(ui::CollectionView* collection,
                                                                   const ui::IndexPath& indexPath) override;
    ui::CollectionReusableViewPtr collectionViewViewForSupplementaryElementOfKind(ui::CollectionView* collection,
                                                                                 const std::string& kind,
                                                                                 const ui::IndexPath& indexPath) override;
    std::optional<ui::Size> collectionViewLayoutReferenceSizeForHeaderInSection(ui::CollectionView*,
                                                                               ui::CollectionViewLayout*,
                                                                               int section) override;
    void collectionViewDidSelectItemAtIndexPath(ui::CollectionView*, const ui::IndexPath& indexPath) override;

    void rebookWorkout(SmallRectangleButton* sender);
    // True while a rebooking's free times are being fetched: the rows take
    // no tap meanwhile.
    bool isRebooking() const { return rebooking_; }
    void cancelWorkoutAlert(SmallRectangleButton* sender);
    void cancelWorkout(SmallRectangleButton* sender);

    // The workout's date and start, read as UTC wall-clock time and written
    // with the device locale's full date and short time styles; "" when
    // they do not parse.
    static std::string timeText(const Workouts& workout);
    // timeText with " at " turned into a second line "Time: ...".
    static std::string rowTimeText(const Workouts& workout);
    // rowTimeText, then the same with the date's names abbreviated: the
    // forms a row may show, longest first.
    static std::vector<std::string> rowTimeForms(const Workouts& workout);
    // The shortest decimal with at least one fractional digit ("4.0", "4.5").
    static std::string ratingText(double rating);

private:
    struct Cancelling {
        std::string sessionId;
        std::string workoutTime;
    };
    void confirmCancel(const std::shared_ptr<SmallRectangleButton>& button, const Cancelling& what, bool forced);
    void sendCancel(std::shared_ptr<SmallRectangleButton> button, Cancelling what, bool forced);
    // What a cancel the backend made must do, whatever is on screen: the
    // team's notice, and within its session the lists and the account.
    static void cancelDone(const std::string& sessionId, const std::string& notice, std::uint64_t session);
    // The team's notice of a cancel the backend made.
    static void postCancelNotice(const std::string& notice);
    void cancelReply(const std::shared_ptr<SmallRectangleButton>& button, const Cancelling& what, bool forced,
                     const std::optional<std::string>& result, const std::optional<std::string>& message,
                     const std::optional<net::Error>& error);
    void cancelSucceeded(const Cancelling& what, bool forced);
    void releaseButton(const std::shared_ptr<SmallRectangleButton>& button, const std::string& sessionId);
    // Presents the alert, or holds it until the one up now is answered.
    void presentAlert(std::shared_ptr<ui::AlertController> alert);
    void presentHeld();
    // An action of this screen's alerts: runs `then`, then the next held alert.
    std::shared_ptr<ui::AlertAction> alertAction(const std::string& title, std::function<void()> then);
    std::shared_ptr<ui::AlertController> okAlert(const std::string& title, const std::string& message);
    void updateNoHistory();
    // The lists were reloaded (here or by another screen).
    void showRefill();
    std::shared_ptr<MyWorkouts> self();

    // Sessions whose cancel request is on its way: their rows' buttons stay off.
    std::multiset<std::string> cancelling_;
    // Sessions whose cancel was told "Not Confirmed" here and waits for a
    // read, with that alert (shown or held).
    std::map<std::string, std::weak_ptr<ui::AlertController>> awaiting_;
    // A waiting cancel settled: its alert takes the place of its "Not
    // Confirmed", where that waits or, shown, at once.
    void tellSettled(const std::string& sessionId, std::shared_ptr<ui::AlertController> told);
    bool rebooking_ = false;
    std::deque<std::shared_ptr<ui::AlertController>> heldAlerts_;
};

}  // namespace trevalyne
