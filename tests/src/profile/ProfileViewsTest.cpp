/*
 * Lays out the profile's parts one at a time at each phone size and compares frames and font sizes
 * with fixed numbers: the trainer header, a review row, the reviews section header, a text row and
 * the info view. It also drives the older TrainerDetails screen through scrolling and its Book
 * button. Each case calls start(size) before building a view, so place() attaches the view to that
 * size's host screen and lays it out.
 */
#include <gmock/gmock.h>

#include "ProfileFixture.h"
#include "backend/Search.h"
#include "backend/User.h"
#include "booking/ReviewDetails.h"
#include "payment/AddCreditCard.h"
#include "profile/TrainerDetails.h"
#include "profile/TrainerDetailsCell.h"
#include "profile/TrainerDetailsHeader.h"
#include "profile/TrainerInfoView.h"
#include "profile/TrainerReviewsCell.h"
#include "profile/TrainerReviewsHeader.h"
#include "ui/Image.h"
#include "ui/Layout.h"

using namespace trevalyne;
using ::testing::ElementsAre;

namespace profiletest {
namespace {

class ProfileViewsTest : public ProfileTest {
protected:
    // Adds `view` at the top left of the host screen and lays it out.
    void place(const ui::ViewPtr& view, std::optional<ui::Size> size = std::nullopt) {
        host->view()->addSubview(view);
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        ui::alignToParent(*view, ui::Edge::Left);
        ui::alignToParent(*view, ui::Edge::Top, 64);
        if (size) ui::setSize(*view, *size);
        driver->layout();
    }
    // Returns 0 for a label without a font, so the size check fails instead of dereferencing null.
    static double fontSize(const ui::Label& label) { return label.font() ? label.font()->pointSize() : 0; }
};

TEST_F(ProfileViewsTest, HeaderBySize) {
    struct Case {
        ui::Size screen;
        ui::Size header, photo;
        double nameSize, starsLeft, starsRight;
    };
    // The header height grows with the screen: for example 230 at 320×480, 268.5 at 375×667 and
    // 303 at 414×736. The name font steps from 16 to 20 on the wider phones.
    const Case cases[] = {
        {{320, 480}, {320, 230}, {320, 200}, 16, 192, 300},
        {{320, 568}, {320, 239}, {320, 200}, 16, 192, 300},
        {{375, 667}, {375, 268.5}, {375, 227.5}, 20, 247, 355},
        {{414, 736}, {414, 303}, {414, 247}, 20, 286, 394},
    };
    for (const auto& c : cases) {
        // Labels each case with one number, e.g. 375×667 traces as 375667.
        SCOPED_TRACE(c.screen.width * 1000 + c.screen.height);
        start(c.screen);
        auto header = std::make_shared<TrainerDetailsHeader>(ui::Rect{});
        place(header);
        EXPECT_EQ(header->frame().size, c.header);
        EXPECT_EQ(header->photo->frame().size, c.photo);
        EXPECT_EQ(header->photo->frame().y(), 0);
        EXPECT_EQ(fontSize(*header->name), c.nameSize);
        // The name sits 20 points in, half the screen wide, with its bottom on the header's
        // bottom. At 375×667 that is {20, 238.5, 187.5, 30}.
        EXPECT_EQ(header->name->frame(), (ui::Rect{20, c.header.height - 30, c.screen.width / 2, 30}));
        EXPECT_EQ(header->stars->star1->frame().x() + header->stars->frame().x(), c.starsLeft);
        EXPECT_EQ(header->stars->star5->frame().maxX() + header->stars->frame().x(), c.starsRight);
        // The stars' centre sits 18 points above the header's bottom: 250.5 at 375×667.
        EXPECT_EQ(header->stars->frame().y() + header->stars->star1->frame().midY(), c.header.height - 18);
        // A half-point line runs along the full width of the header's bottom edge.
        EXPECT_EQ(header->line->frame(), (ui::Rect{0, c.header.height - 0.5, c.screen.width, 0.5}));
        EXPECT_EQ(header->stars->star1->image(), nullptr);  // nobody filled it: no stars
    }
}

TEST_F(ProfileViewsTest, ReviewRowAndHeaderBySize) {
    struct Case {
        ui::Size screen;
        double name, comment;
        ui::Size stars;
    };
    // Name and comment fonts are 15/14 on the 320-wide phones and 18/17 on the wider ones; the
    // stars grow from 48×8 to 58×10.
    const Case cases[] = {{{320, 480}, 15, 14, {48, 8}}, {{320, 568}, 15, 14, {48, 8}},
                          {{375, 667}, 18, 17, {58, 10}}, {{414, 736}, 18, 17, {58, 10}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen.width * 1000 + c.screen.height);
        start(c.screen);
        auto row = std::make_shared<TrainerReviewsCell>(ui::Rect{});
        row->title->setText("Bo L.");
        row->info->setText("Great session");
        // Each case fixes the row at 100 points, so the 1-point line lands at y 99.
        place(row, ui::Size{c.screen.width, 100});
        EXPECT_EQ(fontSize(*row->title), c.name);
        EXPECT_EQ(fontSize(*row->info), c.comment);
        EXPECT_EQ(row->info->font()->name(), "SourceSansPro-Light");
        EXPECT_EQ(row->stars->frame().size, c.stars);
        // The stars follow the title 5 points to its right, with their centre 1 point above the
        // title's centre.
        EXPECT_EQ(row->stars->frame().x(), row->title->frame().maxX() + 5);
        EXPECT_EQ(row->stars->frame().midY(), row->title->frame().midY() - 1);
        EXPECT_EQ(row->title->frame().origin, (ui::Point{20, 10}));
        EXPECT_EQ(row->info->frame().origin, (ui::Point{20, 40}));
        EXPECT_EQ(row->info->frame().width(), c.screen.width - 40);
        EXPECT_EQ(row->line->frame(), (ui::Rect{0, 99, c.screen.width, 1}));

        auto header = std::make_shared<TrainerReviewsHeader>(ui::Rect{});
        place(header, ui::Size{c.screen.width, 20});
        EXPECT_EQ(fontSize(*header->label), 16);
        EXPECT_EQ(header->label->text(), "");
        // The label is 30 tall at y -15, so it is centred on the header's top edge, half above the
        // 20-point header.
        EXPECT_EQ(header->label->frame(), (ui::Rect{20, -15, c.screen.width / 2, 30}));
        EXPECT_EQ(header->bottomLine->frame(), (ui::Rect{0, 19, c.screen.width, 1}));

        auto text = std::make_shared<TrainerDetailsCell>(ui::Rect{});
        text->info->setText("one\ntwo\nthree\nfour");
        place(text, ui::Size{c.screen.width, 200});
        EXPECT_EQ(fontSize(*text->title), c.name);
        EXPECT_EQ(fontSize(*text->info), c.comment);
        EXPECT_EQ(text->title->frame(), (ui::Rect{20, 10, c.screen.width / 2, 30}));
        EXPECT_EQ(text->info->frame().origin, (ui::Point{20, 40}));
        // Four lines of text must give the info label more than 3.5 line heights, so a text row
        // does not clip to one line.
        EXPECT_GT(text->info->frame().height(), 3.5 * text->info->font()->lineHeight());
    }
}

TEST_F(ProfileViewsTest, SectionsViewBySize) {
    struct Case {
        ui::Size screen;
        double height, caption, value;
    };
    // Only the view's height changes with the screen (80 to 144); the captions keep the same y
    // positions at every size.
    const Case cases[] = {{{320, 480}, 80, 15, 14}, {{320, 568}, 102, 15, 14}, {{375, 667}, 126.75, 18, 17},
                          {{414, 736}, 144, 18, 17}};
    for (const auto& c : cases) {
        // The four heights differ, so the height alone names the case.
        SCOPED_TRACE(c.screen.height);
        start(c.screen);
        auto info = std::make_shared<TrainerInfoView>(ui::Rect{});
        place(info);
        EXPECT_EQ(info->frame().size, (ui::Size{c.screen.width, c.height}));
        EXPECT_EQ(info->specialitiesLabel->frame().y(), 10);
        EXPECT_EQ(info->aboutMeLabel->frame().y(), 50);
        EXPECT_EQ(info->experienceLabel->frame().y(), 90);
        EXPECT_EQ(info->pastCurrentLabel->frame().y(), 130);
        EXPECT_EQ(info->pastCurrentLabel->frame().maxY(), 160);
        EXPECT_EQ(info->aboutMeLabel->text(), "About Me");
        EXPECT_EQ(fontSize(*info->experienceLabel), c.caption);
        EXPECT_EQ(fontSize(*info->pastCurrent), c.value);
        EXPECT_EQ(info->aboutMe->frame().width(), c.screen.width - 40);
    }
}

// The older screen is shown at the fixture's default size. Its scroll content is checked against a
// fixed 375×830.5, and the info view must start where the header ends.
TEST_F(ProfileViewsTest, OlderProfileScrollsItsContentAndBooks) {
    auto older = std::make_shared<TrainerDetails>();
    older->trainerHeader->name->setText("Ana");
    older->trainerInfo->specialities->setText("Yoga\nBoxing");
    older->trainerID = "9";
    show(older);
    EXPECT_EQ(older->scrollView->contentSize(), (ui::Size{375, 830.5}));
    EXPECT_EQ(older->scrollView->frame(), older->view()->bounds());
    EXPECT_EQ(older->trainerInfo->frame().y(), older->trainerHeader->frame().maxY());
    EXPECT_TRUE(older->navigationItem().hidesBackButton());
    // Unlike TrainerDetailsScreen, this screen sends nothing to Analytics when it appears.
    EXPECT_TRUE(calls("Analytics").empty());
    gallery("TrainerDetails-with-card");

    // No card on file: the card-only screen, presented.
    user()->stripeCustomer = "";
    driver->tapText("Book");
    driver->settle();
    EXPECT_EQ(top(), older.get());
    ASSERT_TRUE(older->presentedViewController());
    EXPECT_TRUE(dynamic_cast<AddCreditCard*>(driver->topViewController()));
    // The card screen is dismissed first, so the next tap reaches the older screen's Book again.
    older->dismissViewControllerAnimated(false);
    driver->settle();

    // A card on file: the booking review with the two class types.
    user()->stripeCustomer = "c1";
    search()->location = "1 Main St";
    driver->tapText("Book");
    driver->settle();
    auto* review = dynamic_cast<ReviewDetails*>(top());
    ASSERT_TRUE(review);
    // The specialities text "Yoga\nBoxing" reaches the booking review split on its line breaks.
    EXPECT_THAT(review->trainerSpecialties, ElementsAre("Yoga", "Boxing"));
    EXPECT_EQ(review->trainerID, "9");
    EXPECT_EQ(review->reviewHeader->name->text(), "Ana");
    EXPECT_EQ(review->reviewInfo->location->text(), "1 Main St");
    // The class type shows the placeholder "Class Type" here, not a searched type.
    EXPECT_EQ(review->reviewInfo->classType->text(), "Class Type");
}

TEST_F(ProfileViewsTest, OlderProfileWithoutSpecialtiesHandsNoClassTypes) {
    user()->stripeCustomer = "c1";
    auto older = show(std::make_shared<TrainerDetails>());
    // Calls bookTrainer directly. With the specialities label never set, the booking review gets
    // an empty list.
    older->bookTrainer();
    driver->settle();
    auto* review = dynamic_cast<ReviewDetails*>(top());
    ASSERT_TRUE(review);
    EXPECT_TRUE(review->trainerSpecialties.empty());
}

TEST_F(ProfileViewsTest, OlderProfileGallery) {
    // Each phone size gets a fully filled older screen, with stars for rating 4 and two
    // specialities, before gallery records it.
    for (const auto& size : phoneSizes) {
        start(size);
        auto older = std::make_shared<TrainerDetails>();
        older->trainerHeader->name->setText("Ana");
        older->trainerHeader->stars->rating = 4;
        older->trainerHeader->stars->displayStars();
        older->trainerInfo->specialities->setText("Yoga\nBoxing");
        older->trainerInfo->aboutMe->setText("Ten years of coaching.");
        show(older);
        gallery("TrainerDetails");
    }
}

}  // namespace
}  // namespace profiletest
