// The class-size switch, the trainer list with its rows, and the side menu
// on both search screens.
#include <gtest/gtest.h>

#include "SearchFixture.h"
#include "app/FAQ.h"
#include "profile/TrainerDetailsScreen.h"
#include "search/CustomSwitch.h"
#include "search/Trainers.h"
#include "search/TrainersCell.h"
#include "ui/ColorPalette.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"
#include "workouts/MyWorkouts.h"

using namespace trevalyne;

namespace {

// Adds nothing to SearchTest, so the switch runs with the search state and window that the shared
// set-up prepares.
class SwitchTest : public searchtest::SearchTest {};

TEST_F(SwitchTest, GeometryTapsColoursAndClassSize) {
    // Starts from a non-default size so the check below shows that building the switch overwrites
    // it with "1-On-1".
    search()->classSize = "small-group";
    auto s = std::make_shared<CustomSwitch>();
    EXPECT_EQ(search()->classSize, "1-On-1");
    EXPECT_EQ(s->frame().size, (ui::Size{335, 50}));
    // The window fills half the inner width: (335 - 2·5 - 10) / 2 = 157.5, inset 5 on each side.
    EXPECT_EQ(s->buttonWindow->frame(), ui::Rect(5, 5, 157.5, 40));
    EXPECT_EQ(s->onLabel->textColor(), ui::Color::white());
    EXPECT_EQ(s->offLabel->textColor(), mediumGray());
    EXPECT_FALSE(s->onButton->isEnabled());
    EXPECT_TRUE(s->offButton->isEnabled());
    EXPECT_EQ(s->backgroundView->layer().borderColor, trevalyneGreen());
    EXPECT_EQ(s->backgroundView->layer().cornerRadius, 25);

    // Mounts the switch on a root screen, centred and 200 from the top, and lays it out so that
    // taps have a frame to land on.
    auto screen = std::make_shared<ui::ViewController>();
    driver->setRoot(screen);
    screen->view()->addSubview(s);
    ui::centerHorizontallyInParent(*s);
    ui::alignToParent(*s, ui::Edge::Top, 200);
    driver->layout();
    driver->tap(*s->onButton);  // the chosen side: nothing
    EXPECT_FALSE(s->isOff);
    driver->tap(*s->offButton);
    // Half a second is enough for the slide to end, so the frame and colours checked after it are
    // the final ones.
    driver->advance(0.5);
    EXPECT_TRUE(s->isOff);
    // The off position sits against the right inset: 335 - 5 - 157.5 = 172.5.
    EXPECT_EQ(s->buttonWindow->frame().minX(), 172.5);
    EXPECT_EQ(s->offLabel->textColor(), ui::Color::white());
    EXPECT_EQ(s->onLabel->textColor(), mediumGray());
    EXPECT_EQ(search()->classSize, "small-group");
    // Two quick taps: back where it started.
    driver->tap(*s->onButton);
    // No time passes between these taps, so each starts while the previous slide is still running.
    // The end state must follow the last tap, an on.
    driver->tap(*s->offButton);
    driver->tap(*s->onButton);
    driver->advance(0.5);
    EXPECT_FALSE(s->isOff);
    EXPECT_EQ(s->buttonWindow->frame().minX(), 5);
    EXPECT_EQ(search()->classSize, "1-On-1");
    EXPECT_EQ(s->onLabel->textColor(), ui::Color::white());
}

class ResultListTest : public searchtest::SearchTest {
protected:
    // Sets only the id, first name and specialities, and every other field keeps its default.
    std::shared_ptr<Trainer> trainer(const std::string& id, const std::string& name, const std::string& skills) {
        auto t = std::make_shared<Trainer>();
        t->host_id = id;
        t->firstname = name;
        t->specialities = skills;
        return t;
    }
    // Needs start() to have run. The searched types are written before the push, so the first
    // layout already sees them.
    void showList(std::vector<std::string> searched) {
        showHome();
        list = std::make_shared<Trainers>();
        *list->specialties = std::move(searched);
        nav->pushViewController(list, false);
        driver->settle();
    }
    // The result screen from the latest showList, null until one runs.
    std::shared_ptr<Trainers> list;
};

TEST_F(ResultListTest, SkillsTextTable) {
    // Set even though skillsText takes its inputs as arguments. The rows with no match still
    // expect an empty string, so it does not fall back to this.
    search()->classType = "Yoga,Boxing,Pilates";
    struct Case {
        std::vector<std::string> searched;
        std::string specialities, text;
    } cases[] = {
        {{"Yoga", "Boxing", "Pilates"}, "Pilates,Power Yoga", "Yoga,Pilates"},
        {{"Yoga", "Boxing", "Pilates"}, "HIIT,Running", ""},
        {{"Yoga"}, "yoga", ""},
        {{}, "Yoga", ""},
        {{"Boxing", "Yoga"}, "Yoga,Boxing", "Boxing,Yoga"},
    };
    // The specialities are streamed into a failure message to tell which case broke.
    for (const auto& c : cases) EXPECT_EQ(Trainers::skillsText(c.searched, c.specialities), c.text) << c.specialities;
}

TEST_F(ResultListTest, RowsShowTheTrainersAndTheirHeightsBySize) {
    // Runs once below and once at width 375, calling start again for each size, because row, photo
    // and font sizes switch at that width.
    for (ui::Size size : {ui::Size{320, 568}, ui::Size{375, 667}}) {
        start(size);
        search()->classType = "Yoga,Boxing";
        // Bo's HIIT matches neither searched type. The third trainer has no specialities at all.
        trainers() = {trainer("1", "Ann", "Yoga"), trainer("2", "Bo", "HIIT"), trainer("9", "Trevalyne's Choice", "")};
        showList({"Yoga", "Boxing"});
        driver->layout();
        auto cells = driver->findViews<TrainersCell>();
        ASSERT_EQ(cells.size(), 3u);
        const double height = size.width < 375 ? 100 : 124;
        EXPECT_EQ(cells[0]->frame().size, (ui::Size{size.width, height}));
        EXPECT_TRUE(driver->showsText("Ann"));
        EXPECT_TRUE(driver->showsText("Trevalyne's Choice"));
        EXPECT_EQ(cells[1]->trainerSkills->text(), "Yoga,Boxing");  // none matched: the searched types
        const double photo = size.width < 375 ? 75 : 86;
        // The photo is centred vertically. At 320 wide, (100 - 75) / 2 = 12.5 from the top, and
        // the name then starts at 20 + 75 + 18 = 113.
        EXPECT_EQ(cells[0]->trainerPhoto->frame(), ui::Rect(20, (height - photo) / 2, photo, photo));
        EXPECT_EQ(cells[0]->trainerName->font()->pointSize(), size.width < 375 ? 16 : 20);
        EXPECT_EQ(cells[0]->trainerName->frame().minX(), 20 + photo + 18);
        // At 320 wide the arrow sits at x 280, with 20 points clear of the right edge.
        EXPECT_EQ(cells[0]->arrow->frame(), ui::Rect(size.width - 40, (height - 20) / 2, 20, 20));
        EXPECT_EQ(cells[0]->line->frame(), ui::Rect(0, height - 1, size.width, 1));
        ASSERT_TRUE(list->navigationItem().rightBarButtonItem());
        EXPECT_EQ(list->navigationItem().rightBarButtonItem()->title(), "Cancel");
    }
}

TEST_F(ResultListTest, ATapFillsTheProfile) {
    auto t = trainer("42", "Ann", "Yoga,Boxing,HIIT");
    t->rating = 4;
    t->image = ui::Image::named("trevalyne_trainerPhoto");
    // The first row may lie under the bar; the tap goes to the second.
    trainers() = {trainer("1", "Bo", "HIIT"), t};
    // A stale review, so the emptiness check below shows that opening a profile clears earlier
    // reviews.
    trainerReviews().push_back(nullptr);
    showList({"Yoga"});
    driver->layout();
    driver->tapText("Ann");
    driver->settle();
    auto* profile = dynamic_cast<TrainerDetailsScreen*>(nav->viewControllers().back().get());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->trainerData, t);
    EXPECT_EQ(profile->trainerID, "42");
    // Three comma-separated specialities give a count of 3.
    EXPECT_EQ(profile->specialtiesCount, 3);
    EXPECT_EQ(profile->trainerHeader->name->text(), "Ann");
    EXPECT_EQ(profile->trainerHeader->photo->image(), t->image);
    EXPECT_EQ(profile->trainerHeader->stars->rating, 4);
    EXPECT_TRUE(trainerReviews().empty());
    EXPECT_TRUE(list->collectionView()->isUserInteractionEnabled());
    // The reviews fetch is asynchronous, so this waits until the fake backend has recorded exactly
    // one GET for reviews.
    EXPECT_TRUE(pump([&] { return backend->requests("GET", "reviews").size() == 1; }));
}

TEST_F(ResultListTest, CancelEmptiesTheResultsAndGoesBack) {
    trainers() = {trainer("1", "Ann", "Yoga")};
    trevalyneTrainer() = {trainer("9", "Let Us Choose", "")};
    showList({"Yoga"});
    driver->tapBarButton(*list->cancelButton);
    driver->settle();
    EXPECT_TRUE(trainers().empty());
    EXPECT_TRUE(trevalyneTrainer().empty());
    // Only the home screen is left on the stack.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(ResultListTest, APhotoArrivingForAnotherTrainerStaysOut) {
    trainers() = {trainer("1", "Ann", "Yoga")};
    // The photo URL points at the fake backend, whose body is not an image, so the download is
    // still pending when the row is reused.
    trainers()[0]->avatarUrl = backend->origin() + "/slow.png";
    backend->servePhoto("/slow.png", "not an image");
    showList({"Yoga"});
    driver->layout();
    auto cells = driver->findViews<TrainersCell>();
    ASSERT_EQ(cells.size(), 1u);
    TrainersCell* cell = cells[0];
    // The cell records the trainer it was last filled with as a raw pointer, and a late photo is
    // compared against it.
    EXPECT_EQ(cell->shownTrainer, trainers()[0].get());
    // The row is reused for another trainer before the photo comes.
    auto other = trainer("2", "Bo", "Yoga");
    other->thumbnailImage = ui::Image::named("check_green");
    trainers()[0] = other;
    list->collectionView()->reloadData();
    driver->layout();
    EXPECT_EQ(cell->trainerPhoto->image(), other->thumbnailImage);
    // Lets the pending download finish. The row must still show the newer trainer's thumbnail.
    drain();
    EXPECT_EQ(cell->trainerPhoto->image(), other->thumbnailImage);
}

TEST_F(ResultListTest, SideMenuLabelsAndHomeOnEachHost) {
    // A fractional count of 2.5 appears as 3 in the menu, and three upcoming entries give "( 3 )".
    user()->remainingWorkouts = 2.5;
    upcomingWorkouts() = {nullptr, nullptr, nullptr};
    trainers() = {trainer("1", "Ann", "Yoga")};
    showList({"Yoga"});
    driver->tapBarButton(*list->navigationItem().leftBarButtonItem());
    // Lets the menu finish opening before its labels are read or tapped.
    driver->advance(0.6);
    EXPECT_EQ(list->sideMenu.menu->numberOfWorkouts->text(), "( 3 )");
    EXPECT_EQ(list->sideMenu.menu->remainingSessions->text(), "3 session(s) remaining");
    driver->tapText("Home");
    driver->settle();
    // Home from the result list empties the results and lands on a home screen.
    EXPECT_TRUE(trainers().empty());
    ASSERT_TRUE(dynamic_cast<TrainerFilter*>(nav->viewControllers().back().get()));

    // Home from the home screen keeps the results.
    trainers() = {trainer("1", "Ann", "Yoga")};
    auto* newHome = dynamic_cast<TrainerFilter*>(nav->viewControllers().back().get());
    driver->tapBarButton(*newHome->navigationItem().leftBarButtonItem());
    driver->advance(0.6);
    driver->tapText("Home");
    driver->settle();
    EXPECT_EQ(trainers().size(), 1u);
    // The stack held two screens after showList and holds four after the two Home taps.
    EXPECT_EQ(nav->viewControllers().size(), 4u);
}

TEST_F(ResultListTest, TheMenuComesDownOverAScrolledList) {
    // Twenty rows make the content tall enough to scroll 600 points down.
    for (int i = 0; i < 20; ++i) trainers().push_back(trainer(std::to_string(i), "T" + std::to_string(i), "Yoga"));
    showList({"Yoga"});
    driver->layout();
    auto* collection = list->collectionView();
    // The resting offset can be nonzero because of the content inset, so the scroll is made
    // relative to it.
    const double rest = collection->contentOffset().y;
    collection->setContentOffset({0, rest + 600});
    driver->layout();
    driver->tapBarButton(*list->navigationItem().leftBarButtonItem());
    driver->advance(0.6);
    const ui::Rect menu = list->sideMenu.menu->convertRect(list->sideMenu.menu->bounds(), nullptr);
    const ui::Rect fade = list->sideMenu.backgroundFade->convertRect(list->sideMenu.backgroundFade->bounds(), nullptr);
    // Where an unscrolled list shows them: the panel under the bar, the backdrop over the screen.
    EXPECT_NEAR(menu.minY(), 64 + collection->contentInset().top, 1);
    EXPECT_NEAR(fade.minY(), collection->contentInset().top, 1);
    EXPECT_TRUE(driver->showsText("My Workouts"));
}

}  // namespace
