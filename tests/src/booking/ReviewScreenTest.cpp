// The booking review screen: payment checks and row, appearances, the
// class-type chooser, promo code and comments.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "BookingFixture.h"
#include "auth/AuthSupport.h"
#include "payment/AddCreditCard.h"
#include "payment/PaymentOptions.h"
#include "support/DrawnLines.h"
#include "ui/Animation.h"
#include "ui/ClassTypeCell.h"
#include "ui/ColorPalette.h"
#include "ui/Presentation.h"

using namespace trevalyne;

namespace bookingtest {
namespace {

// Review screen tests. The cart and book endpoints answer with success for every test in this
// fixture.
class ReviewScreenTest : public BookingTest {
protected:
    void beforeWindow() override {
        BookingTest::beforeWindow();
        backend->on("POST", "cart", FakeBackend::json({{"result", "success"}}));
        backend->on("POST", "book", FakeBackend::json({{"result", "success"}}));
    }
    // Dismisses whatever the stack currently presents, without animation. It settles even when
    // nothing is presented, so callers can use it unconditionally.
    void dismissPresented() {
        if (auto* shown = presentedByStack()) shown->dismissViewControllerAnimated(false);
        driver->settle();
    }
    // Counts how often a name occurs in a list, for example how many times one screen view was
    // sent.
    int count(const std::vector<std::string>& names, const std::string& name) {
        return static_cast<int>(std::count(names.begin(), names.end(), name));
    }
};

// One payment scenario. card decides whether the user has a Stripe customer ID; passport sets both
// passport and remaining workouts. The flags say whether the payment chooser should be up after
// load and after Confirm, and whether a cart request should go out.
struct PaymentCase {
    const char* name;
    bool card;
    double passport;
    bool selected, dismissed;
    bool chooserAtLoad, chooserAtConfirm, cart;
};

// The table shows the rules. With a card, Confirm always sends the cart and never brings the
// chooser. Without a card, no cart is sent, and the chooser appears at load and again at Confirm
// unless it was dismissed earlier. With a card, the chooser at load appears only when there is no
// plan and no single session has been chosen.
TEST_F(ReviewScreenTest, PaymentChecksAtLoadAndAtConfirm) {
    const PaymentCase cases[] = {
        {"card and plan", true, 4, false, false, false, false, true},
        {"card, no plan", true, 0, false, false, true, false, true},
        {"card, single session chosen", true, 0, true, false, false, false, true},
        {"card, chooser dismissed", true, 0, false, true, false, false, true},
        {"card, plan 8", true, 8, false, false, false, false, true},
        {"no card", false, 0, false, false, true, true, false},
        {"no card, plan", false, 4, false, false, true, true, false},
        {"no card, single session chosen", false, 0, true, false, true, true, false},
        {"no card, chooser dismissed", false, 0, false, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts a fresh window, and clearRequests keeps the cart count to this case
        // alone.
        start({375, 667});
        backend->clearRequests();
        user()->stripeCustomer = c.card ? "cus_1" : "";
        // No card read either.
        if (!c.card) user()->ccLast4.clear(), user()->ccBrand.clear();
        user()->passport = c.passport;
        user()->remainingWorkouts = c.passport;
        // paymentSelected() and paymentDismissed() return references, so assigning to them sets
        // the flags the review reads at load.
        paymentSelected() = c.selected;
        paymentDismissed() = c.dismissed;
        auto review = openReview();
        EXPECT_EQ(presentedScreen<PaymentOptions>() != nullptr, c.chooserAtLoad);
        dismissPresented();
        driver->tap(*review->confirmButton);
        driver->settle();
        EXPECT_EQ(presentedScreen<PaymentOptions>() != nullptr, c.chooserAtConfirm);
        // Only when a cart is expected does the test wait for the booking to end before drain()
        // runs the remaining work.
        if (c.cart) pump([&] { return !review->isBooking(); });
        drain();
        EXPECT_EQ(backend->requests("POST", "cart").size(), c.cart ? 1u : 0u);
        // The load check does not run again at a later appearance.
        dismissPresented();
        // Any alert left over from the Confirm is closed with OK, so the next case starts without
        // one.
        if (auto alert = driver->alertController()) alert->tapAction("OK"), driver->settle();
    }
}

// A positive remaining-workout count, even 0.5, shows "Passport" and hides the promo link. Zero or
// a negative count shows the card as "<brand> ending in <last4>" and shows the link.
TEST_F(ReviewScreenTest, PaymentRowShowsPassportOrTheCard) {
    struct Case {
        double remaining;
        std::string brand, last4, row;
        bool promoShown;
    };
    const Case cases[] = {
        {2, "Visa", "4242", "Passport", false},
        {0.5, "Visa", "4242", "Passport", false},
        {0, "Visa", "4242", "Visa ending in 4242", true},
        {-1, "Amex", "0005", "Amex ending in 0005", true},
        // No card known: an empty row, never " ending in ".
        {0, "", "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        user()->remainingWorkouts = c.remaining;
        user()->passport = 4;
        user()->ccBrand = c.brand;
        user()->ccLast4 = c.last4;
        auto review = openReview();
        EXPECT_EQ(review->reviewInfo->payment->text(), c.row);
        EXPECT_EQ(driver->showsText("+ Promo Code?"), c.promoShown);
        // Each case pops its review, so the next openReview pushes a new screen that reads the
        // user again.
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
    // A card stored while the screen is open shows at its next appearance.
    user()->remainingWorkouts = 0;
    auto review = openReview();
    user()->ccBrand = "MasterCard";
    user()->ccLast4 = "4444";
    // A card set on the user while the review is open is not shown until the review appears again.
    // Presenting and dismissing the payment screen causes that new appearance.
    EXPECT_EQ(review->reviewInfo->payment->text(), "");
    driver->tap(*review->reviewInfo->paymentButton);
    driver->settle();
    dismissPresented();
    EXPECT_EQ(review->reviewInfo->payment->text(), "MasterCard ending in 4444");
}

// A card stored through the chooser's card form just before the review
// shows again is not known to the app yet: the row asks for it and names it,
// on both review screens; a reply after the screen left changes nothing.
TEST_F(ReviewScreenTest, PaymentRowNamesACardNotKnownYetOnceTheBackendAnswers) {
    // The cards endpoint answers with a Visa ending in 4242.
    backend->on("GET", "cards", FakeBackend::json({{"result", "success"}, {"data", {{"brand", "Visa"}, {"last4", "4242"}}}}));
    // Runs once for the plain booking review and once for the rebooking review. Both must fetch
    // and show the card.
    for (bool rebooking : {false, true}) {
        SCOPED_TRACE(rebooking ? "rebooking" : "booking");
        backend->clearRequests();
        user()->remainingWorkouts = 0;
        user()->ccBrand.clear();
        user()->ccLast4.clear();
        std::shared_ptr<BookingReview> review;
        if (rebooking) review = openRebookReview();
        else review = openReview();
        EXPECT_TRUE(pump([&] { return review->reviewInfo->payment->text() == "Visa ending in 4242"; }))
            << review->reviewInfo->payment->text();
        EXPECT_EQ(backend->requests("GET", "cards").size(), 1u);
        // Known now: the next appearance asks nothing.
        driver->tap(*review->reviewInfo->paymentButton);
        driver->settle();
        dismissPresented();
        drain();
        // The card is now stored on the user, so the later appearance sends no second cards
        // request.
        EXPECT_EQ(backend->requests("GET", "cards").size(), 1u);
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
    // The screen is gone before the answer: nothing to name, no crash.
    user()->ccBrand.clear();
    user()->ccLast4.clear();
    {
        auto review = openReview();
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
    // The reply is still stored on the user even though no screen is left to show it.
    EXPECT_TRUE(pump([] { return user()->ccLast4 == "4242"; }));
}

// A client without a card meets the chooser, opens the card form and
// closes it: back on the review the payment row names no card, and nothing
// ("+ Promo Code?" nor the lower rows) draws over the "Payment" caption.
TEST_F(ReviewScreenTest, AfterTheCardFormIsClosedNothingDrawsOverPayment) {
    // Runs on the 320x480 and 375x667 screens; each size starts its own window.
    for (ui::Size size : {ui::Size{320, 480}, ui::Size{375, 667}}) {
        SCOPED_TRACE(sizeName(size));
        start(size);
        auto& client = *user();
        client.stripeCustomer = "";
        client.ccBrand = "";
        client.ccLast4 = "";
        paymentSelected() = false;
        // The cards reply holds no brand or last four digits, so after the card form closes there
        // is still no card to show.
        backend->on("GET", "cards", FakeBackend::json({{"result", "success"}, {"data", ordered_json::object()}}));
        auto review = openReview();
        ASSERT_TRUE(presentedScreen<PaymentOptions>());
        // "Quick Start" in the chooser leads to the card form. Its right bar item closes the form
        // without storing anything.
        driver->tapText("Quick Start");
        driver->settle();
        auto* form = dynamic_cast<AddCreditCard*>(driver->topViewController());
        ASSERT_TRUE(form);
        driver->tapBarButton(*form->navigationItem().rightBarButtonItem());
        driver->settle();
        drain();
        ASSERT_EQ(driver->topViewController(), review.get());
        ReviewInfoView& info = *review->reviewInfo;
        EXPECT_EQ(info.payment->text(), "");
        ASSERT_TRUE(driver->showsText("+ Promo Code?"));
        gallery("ReviewDetails-after-card-form-closed");

        // The caption's line (its line gap included) and the button's text
        // lie one under the other; nothing else draws on the caption's line.
        const ui::Rect caption = screentest::labelLines(*info.paymentLabel).front();
        const ui::Rect title = frameInWindow(*info.paymentButton->titleLabel());
        EXPECT_GE(title.minY(), caption.maxY() - 1) << "\"+ Promo Code?\" from " << title.minY();
        // inkIn counts the pixels each view draws inside the caption band, and each count must be
        // 0.
        for (ui::View* other : std::initializer_list<ui::View*>{info.paymentButton.get(), info.payment.get(),
                                                                info.classSizeLabel.get(), info.classSize.get()})
            EXPECT_EQ(screentest::inkIn(driver->window(), *other, caption), 0) << other->accessibilityText();
        // The button's text stays above the next row.
        EXPECT_LE(title.maxY(), screentest::labelLines(*info.classSizeLabel).front().minY() + 1);
    }
}

TEST_F(ReviewScreenTest, EveryAppearanceSendsOneScreenViewAndKeepsOneOfEachButton) {
    user()->stripeCustomer = "cus_1";
    user()->passport = 0;
    paymentSelected() = false;
    // The user has a card but no plan and no payment choice, so the chooser is presented at load.
    auto review = openReview();  // the plan chooser comes up at load
    ASSERT_TRUE(presentedScreen<PaymentOptions>());
    dismissPresented();
    // Two screen views: one at load, and one when the review appears again after the chooser is
    // dismissed.
    EXPECT_EQ(count(screenViews(), "screenName=Review Session Details"), 2);
    EXPECT_FALSE(presentedByStack());  // not again at the later appearance

    driver->tap(*review->reviewInfo->paymentButton);
    driver->settle();
    ASSERT_TRUE(presentedScreen<AddPromoCode>());
    dismissPresented();
    driver->tapText("Additional Comments");
    driver->settle();
    ASSERT_TRUE(presentedScreen<AdditionalComments>());
    dismissPresented();
    // Every presented screen sends its own view, and each return sends "Review Session Details"
    // once more, never twice.
    EXPECT_EQ(screenViews(), (std::vector<std::string>{
                                 "screenName=Review Session Details", "screenName=Payment Options",
                                 "screenName=Review Session Details", "screenName=Add Promo Code", "screenName=Review Session Details",
                                 "screenName=Additional Comments", "screenName=Review Session Details"}));

    // Each appearance must not add another target action. Confirm and the comments link keep
    // exactly one action each.
    EXPECT_EQ(review->confirmButton->actionsForTarget(review.get(), ui::ControlEvents::AllEvents),
              std::vector<std::string>{"doubleCheckPayment"});
    EXPECT_EQ(review->addCommentsButton->actionsForTarget(review.get(), ui::ControlEvents::AllEvents),
              std::vector<std::string>{"addCommentsToWorkout"});
    const auto& subviews = review->view()->subviews();
    // Only one confirm button among the view's subviews and one NextButton in the window, whatever
    // the number of appearances.
    EXPECT_EQ(std::count(subviews.begin(), subviews.end(), review->confirmButton), 1);
    // The link scrolls with the rows.
    const auto& scrolled = review->scrollView->content()->subviews();
    EXPECT_EQ(std::count(scrolled.begin(), scrolled.end(), review->addCommentsButton), 1);
    EXPECT_EQ(driver->findViews<NextButton>().size(), 1u);
    auto back = review->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(back);
    auto* arrow = dynamic_cast<ui::Button*>(back->customView().get());
    ASSERT_TRUE(arrow);
    // The custom back arrow is 10x20, calls goBack, and replaces the hidden system back button.
    EXPECT_EQ(arrow->frame().size, (ui::Size{10, 20}));
    EXPECT_EQ(arrow->actionsForTarget(review.get(), ui::ControlEvents::AllEvents), std::vector<std::string>{"goBack"});
    EXPECT_TRUE(review->navigationItem().hidesBackButton());
    EXPECT_EQ(navigation->navigationBar()->barTintColor(), navigationColor());

    driver->layout();
    const ui::Rect confirm = frameInWindow(*review->confirmButton);
    // Confirm is 60 points tall at the bottom of the 667-point screen, so its top is at 607. The
    // comments link ends 20 points above it, at 587.
    EXPECT_EQ(confirm, (ui::Rect{0, 667 - 60, 375, 60}));
    EXPECT_DOUBLE_EQ(frameInWindow(*review->addCommentsButton).maxY(), confirm.minY() - 20);
    EXPECT_EQ(review->confirmButton->titleForState(ui::ControlState::Normal), "Confirm Booking");

    driver->tapBarButton(*back);
    driver->settle();
    EXPECT_EQ(top(), host.get());
}

// Expected values for one screen size: open is how far the lower rows slide down, and list is the
// class-type table's height.
struct ChooserCase {
    ui::Size screen;
    double open, list;
};

// The table gives the expected heights. At 320x480 the rows move 160 and the list is 150 tall.
// Taller screens use a third of the height: at 568, 568/3 (about 189.3) with the list 10 less.
// From 667 up, add 70 for the shift and 60 for the list, so 667/3+70 is about 292.3 and the list
// about 282.3.
TEST_F(ReviewScreenTest, ChooserSlidesTheLowerRowsDownAndChoosesAClassType) {
    const ChooserCase cases[] = {
        {{320, 480}, 160, 150},
        {{320, 568}, 568.0 / 3, 568.0 / 3 - 10},
        {{375, 667}, 667.0 / 3 + 70, 667.0 / 3 + 60},
        {{414, 736}, 736.0 / 3 + 70, 736.0 / 3 + 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(sizeName(c.screen));
        start(c.screen);
        // No single class, and two classes in the search form, so the review starts on its "Class
        // Type" placeholder.
        search()->singleClassSelected = "";
        search()->classType = "Yoga,Boxing";
        auto review = openReview({"Yoga", "Boxing", "Pilates"});
        EXPECT_EQ(review->reviewInfo->classType->text(), "Class Type");
        driver->tapText("Edit Class Type");
        EXPECT_TRUE(review->classIsOpen);
        EXPECT_EQ(review->reviewInfo->classType->text(), "");
        // Halfway through the spring the rows and the list are on their way.
        driver->advance(0.1);
        const double t = foundation::clock().now();
        const double midShift = ui::presentationTransform(*review->reviewInfo->dateLabel, t).ty;
        EXPECT_GT(midShift, 0);
        EXPECT_LT(midShift, c.open);
        const double midAlpha = ui::presentationAlpha(*review->classTypesTable, t);
        EXPECT_GT(midAlpha, 0);
        EXPECT_LT(midAlpha, 1);
        // The rest of the animation is run and laid out before the final frames are measured.
        driver->advance(0.5);
        driver->layout();
        const ui::Rect list = frameInWindow(*review->classTypesTable);
        EXPECT_NEAR(list.height(), c.list, 1e-9);
        EXPECT_DOUBLE_EQ(list.width(), c.screen.width);
        // The list starts directly under the class-type caption and spans the full screen width.
        EXPECT_DOUBLE_EQ(list.minY(), frameInWindow(*review->reviewInfo->classTypeLabel).maxY());
        for (const ui::View* moved : {static_cast<ui::View*>(review->reviewInfo->dateLabel.get()),
                                      static_cast<ui::View*>(review->reviewInfo->paymentButton.get()),
                                      static_cast<ui::View*>(review->reviewInfo->comments.get())})
            EXPECT_NEAR(moved->transform().ty, c.open, 1e-9);
        EXPECT_EQ(review->addCommentsButton->alpha(), 0);
        EXPECT_EQ(review->classTypesTable->alpha(), 1);
        // The class-type button stays in place while the rows below it move.
        EXPECT_EQ(review->reviewInfo->classTypeButton->transform().ty, 0);

        driver->tapText("Boxing");
        driver->advance(0.6);
        EXPECT_FALSE(review->classIsOpen);
        EXPECT_EQ(review->reviewInfo->classType->text(), "Boxing");
        EXPECT_EQ(review->question->classType, "Boxing");
        // Choosing Boxing sets the row and the question, leaves the search form's "Yoga,Boxing"
        // untouched, and sends no request.
        EXPECT_EQ(search()->classType, "Yoga,Boxing");  // the form is not the booking's
        EXPECT_EQ(review->reviewInfo->dateLabel->transform().ty, 0);
        EXPECT_EQ(review->classTypesTable->alpha(), 0);
        EXPECT_EQ(review->addCommentsButton->alpha(), 1);
        EXPECT_EQ(backend->requestCount(), 0u);
    }
}

// The shortest phone is shorter than the review was placed for: the rows
// keep their places, "Additional Comments" lies under them, clear of the
// class-size line, and the review scrolls until the link, and then a long
// comment taken over, shows whole above "Confirm Booking".
TEST_F(ReviewScreenTest, OnTheShortestPhoneTheReviewScrollsToAllItShows) {
    // The 320x480 screen, where the rows run past the height the layout was made for.
    start({320, 480});
    auto review = openReview();
    driver->layout();
    const auto& info = *review->reviewInfo;
    const ui::Label* rows[] = {info.classTypeLabel.get(), info.classType.get(), info.dateLabel.get(),
                               info.date.get(),           info.locationLabel.get(), info.location.get(),
                               info.paymentLabel.get(),   info.payment.get(),      info.classSizeLabel.get(),
                               info.classSize.get()};
    const ui::Rect link = frameInWindow(*review->addCommentsButton);
    // The comments link overlaps none of the ten caption and value labels and starts below the
    // class-size value.
    for (const ui::Label* row : rows) EXPECT_FALSE(link.intersects(frameInWindow(*row))) << row->text();
    EXPECT_GE(link.minY(), frameInWindow(*info.classSize).maxY());

    // What a swipe moves: the review's own scroll view.
    auto scrolling = driver->findViews<ui::ScrollView>();
    // Exactly one scroll view in the window, so it is the review's own.
    ASSERT_EQ(scrolling.size(), 1u);
    ui::ScrollView& scroll = *scrolling.front();
    const ui::Rect confirm = frameInWindow(*review->confirmButton);
    // Confirm sits at 480 - 60 = 420, 60 points tall.
    EXPECT_EQ(confirm, (ui::Rect{0, 420, 320, 60}));
    // At the maximum content offset, the link must end at or above Confirm's top edge.
    scroll.userScroll(scroll.maximumContentOffset());
    driver->layout();
    EXPECT_LE(frameInWindow(*review->addCommentsButton).maxY(), confirm.minY());
    driver->tapText("Additional Comments");
    driver->settle();
    auto* editor = presentedScreen<AdditionalComments>();
    ASSERT_TRUE(editor);
    driver->tap(*editor->comments);
    const std::string comment =
        "Please bring resistance bands and a mat; I have a sore left knee, so no jumping, and I would like to "
        "finish with ten minutes of stretching.";
    // The comment is long enough to wrap over several lines in the comments row.
    driver->typeText(comment);
    driver->tapText("Done");
    driver->settle();
    EXPECT_FALSE(presentedByStack());
    EXPECT_EQ(info.comments->text(), comment);

    // Scrolled to its end, the whole comment shows between the bar and
    // "Confirm Booking", and a finger on it does not confirm.
    scroll.userScroll(scroll.maximumContentOffset());
    driver->layout();
    const ui::Rect shown = frameInWindow(*info.comments);
    EXPECT_GT(shown.height(), 30);  // several lines
    // The comments caption stays at or below 64 points, under the navigation bar, and the value
    // ends at or above Confirm.
    EXPECT_GE(frameInWindow(*info.commentsLabel).minY(), 64);
    EXPECT_LE(shown.maxY(), confirm.minY());
    // A touch 2 points above the comment's bottom edge lands on something other than Confirm or
    // any view inside it.
    ui::View* touched = driver->window().hitTest({shown.midX(), shown.maxY() - 2});
    ASSERT_TRUE(touched);
    EXPECT_FALSE(touched == review->confirmButton.get() || touched->isDescendantOf(review->confirmButton.get()));
    EXPECT_TRUE(driver->showsText(comment));
    gallery("booking-review-comment-scrolled");
}

// The review's scroll area ends above "Confirm Booking": at rest nothing of
// it lies under the button, so that a finger (or a screen reader) on
// "Additional Comments" never books; where the review is taller than the
// screen its indicator shows as it appears.
TEST_F(ReviewScreenTest, AtRestNothingLiesUnderConfirmBookingAndATallReviewSaysItScrolls) {
    // Each size in phoneSizes gets a fresh window. Confirm always takes the bottom 60 points at
    // full width.
    for (ui::Size size : phoneSizes) {
        SCOPED_TRACE(sizeName(size));
        start(size);
        auto review = openReview();
        driver->layout();
        const ui::Rect confirm = frameInWindow(*review->confirmButton);
        EXPECT_EQ(confirm, (ui::Rect{0, size.height - 60, size.width, 60}));
        // contentUnder lists the scroll content that lies under Confirm's frame. At rest, it must
        // be empty.
        EXPECT_TRUE(screentest::contentUnder(*driver, *review->scrollView, confirm).empty())
            << ::testing::PrintToString(screentest::contentUnder(*driver, *review->scrollView, confirm));
        // The screen reader element of the comments link is hit-tested at its centre, and that
        // point must not reach Confirm.
        for (const auto& item : driver->accessibilityElements()) {
            if (item.view != review->addCommentsButton.get()) continue;
            ui::View* reached = driver->window().hitTest({item.element.frame.midX(), item.element.frame.midY()});
            ASSERT_TRUE(reached);
            EXPECT_FALSE(reached == review->confirmButton.get() || reached->isDescendantOf(review->confirmButton.get()));
        }
        // Only screens shorter than 568 points count as tall here. They flash the scroll
        // indicators once as the review appears; the others do not flash them at all.
        const bool tall = size.height < 568;
        EXPECT_EQ(review->scrollView->flashScrollIndicatorsCount(), tall ? 1 : 0);
        // Scrolled to its end, the link shows whole above the button.
        scrollToEnd(*review);
        const ui::Rect link = frameInWindow(*review->addCommentsButton);
        EXPECT_LE(link.maxY(), confirm.minY());
        EXPECT_TRUE(driver->showsText("Additional Comments"));
        EXPECT_TRUE(screentest::contentUnder(*driver, *review->scrollView, confirm).empty());
        // On screens 568 points or taller, scrolling to the end leaves the content offset at 0,
        // because everything already fits.
        if (size.height >= 568) {
            EXPECT_EQ(review->scrollView->contentOffset().y, 0);  // nothing moves
        }
    }
}

// Whether two frames share more than an edge.
bool overlaps(const ui::Rect& a, const ui::Rect& b) {
    // Requires strictly positive overlap on both axes, so frames that only touch do not count. For
    // example, a.maxY 100 and b.minY 100 give min 100 > max 100, which is false.
    return std::min(a.maxX(), b.maxX()) > std::max(a.minX(), b.minX()) &&
           std::min(a.maxY(), b.maxY()) > std::max(a.minY(), b.minY());
}

// Prints a frame as "x,y wxh" for failure messages, for example "0,64 375x50".
std::string rectText(const ui::Rect& r) {
    std::ostringstream out;
    out << r.minX() << "," << r.minY() << " " << r.width() << "x" << r.height();
    return out.str();
}

// One row-height scenario: the place written to the search form and the name set on the review
// header.
struct TallRowsCase {
    const char* name;
    std::string place;
    std::string trainer;
};

// "Additional Comments" keeps its place while the rows are as the layout
// expects them; rows grown taller (a place of several lines, in either
// direction) push it below them, and a review grown past the screen scrolls
// to it and says so. A long name changes no row.
TEST_F(ReviewScreenTest, AdditionalCommentsStaysClearOfRowsGrownTaller) {
    // Both names are long enough to wrap if a label allowed it; the cases mix them with places of
    // several lines, in both writing directions.
    const std::string longName =
        "Maximiliana Alexandrina Konstantinopoulou-Vanderbilt de la Rochefoucauld y Montenegro-Featherstone";
    const std::string rtlName = "عبد الرحمن بن عبد العزيز بن محمد الفيصل آل سعود القحطاني";
    const TallRowsCase cases[] = {
        {"long name", "1 Main St", longName},
        {"right-to-left name", "1 Main St", rtlName},
        {"place of 100 characters",
         "Unit 4B, The Old Granary Building, 118-122 Harrington Crescent, North Kensington, London W10 5QE", "Alex"},
        {"place of 160 characters and a long name",
         "Apartment 1207, Tower C, Riverside Meadows Residential Complex, 4550 North Lakeshore Boulevard Extension, "
         "Upper Westfield Heights, Springfield, IL 62704, USA",
         longName},
        {"right-to-left place",
         "רחוב הרברט סמואל 118, דירה 4ב, בניין הממגורה הישנה, שכונת נווה צדק, תל אביב-יפו 6688112, ישראל", "Alex"},
        {"right-to-left place and name",
         "شارع الملك فهد بن عبد العزيز، مبنى البرج الشمالي، الطابق الرابع عشر، حي العليا، الرياض 12211، المملكة",
         rtlName},
    };
    for (ui::Size size : phoneSizes) {
        SCOPED_TRACE(sizeName(size));
        start(size);
        // For each size, an ordinary review is opened first to record where the link and the
        // class-size value sit. It is released before the cases run.
        auto ordinary = openReview();
        driver->layout();
        const ui::Rect ordinaryLink = frameInWindow(*ordinary->addCommentsButton);
        const ui::Rect ordinaryRowsEnd = frameInWindow(*ordinary->reviewInfo->classSize);
        ordinary.reset();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            start(size);
            search()->location = c.place;
            auto review = openReview();
            // The name is set on the header label after the review opens, and laid out again
            // before measuring.
            review->reviewHeader->name->setText(c.trainer);
            driver->layout();
            const auto& info = *review->reviewInfo;
            const ui::Rect link = frameInWindow(*review->addCommentsButton);
            // If the class-size value has not moved, the rows kept their heights, so the link must
            // stay exactly where it was.
            if (frameInWindow(*info.classSize) == ordinaryRowsEnd) {
                EXPECT_EQ(link, ordinaryLink);
                continue;
            }
            // The comments row shows only once a comment hides the link.
            EXPECT_EQ(info.comments->alpha(), 0);
            const std::vector<const ui::View*> rows = {
                info.classTypeLabel.get(), info.classType.get(), info.classTypeButton.get(),
                info.dateLabel.get(),      info.date.get(),      info.locationLabel.get(),
                info.location.get(),       info.paymentLabel.get(), info.payment.get(),
                info.paymentButton.get(),  info.classSizeLabel.get(), info.classSize.get()};
            for (const ui::View* row : rows)
                EXPECT_FALSE(overlaps(link, frameInWindow(*row)))
                    << row->className() << " \"" << row->accessibilityText() << "\" at "
                    << rectText(frameInWindow(*row)) << " under the link at " << rectText(link);
            const auto& scroll = *review->scrollView;
            // The content counts as scrolling when it is taller than the scroll view's bounds. In
            // that case the indicators flash once, and otherwise not at all.
            const bool scrolls = scroll.contentSize().height > scroll.bounds().height();
            EXPECT_EQ(scroll.flashScrollIndicatorsCount(), scrolls ? 1 : 0);
            // Rows grown taller either leave the link where it was or make the content taller than
            // the scroll view.
            EXPECT_TRUE(scrolls || link == ordinaryLink);
            scrollToEnd(*review);
            EXPECT_LE(frameInWindow(*review->addCommentsButton).maxY(),
                      frameInWindow(*review->confirmButton).minY());
            EXPECT_TRUE(screentest::contentUnder(*driver, scroll, frameInWindow(*review->confirmButton)).empty());
            EXPECT_TRUE(driver->showsText("Additional Comments"));
        }
    }
}

TEST_F(ReviewScreenTest, ClosingWithoutAChoiceLeavesNoClassTypeAndConfirmAsksForOne) {
    auto review = openReview();
    // The review starts with Yoga as its class type.
    EXPECT_EQ(review->reviewInfo->classType->text(), "Yoga");
    driver->tapText("Edit Class Type");
    // Two taps in a row open the chooser and close it again before any choice. The row is left
    // blank while the question keeps Yoga.
    driver->tapText("Edit Class Type");  // reverses at once, mid-spring
    driver->advance(0.6);
    EXPECT_FALSE(review->classIsOpen);
    EXPECT_EQ(review->reviewInfo->classType->text(), "");
    EXPECT_EQ(review->question->classType, "Yoga");
    driver->tap(*review->confirmButton);
    driver->settle();
    auto alert = driver->presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "Error");
    EXPECT_EQ(alert->message, "Please confirm the class type for your workout");
    EXPECT_EQ(alert->actions, std::vector<std::string>{"OK"});
    // The alert asks for a class type, but Confirm stays usable: no spinner runs, and no request
    // goes out after drain.
    EXPECT_TRUE(review->canConfirm());
    EXPECT_FALSE(loadingIndicator());
    drain();
    EXPECT_EQ(backend->requestCount(), 0u);
}

TEST_F(ReviewScreenTest, RowsShowTheSpecialtiesAndTheChosenOneIsChecked) {
    auto review = openReview({"Yoga", "Boxing"});
    driver->tapText("Edit Class Type");
    driver->advance(0.6);
    // One row per specialty passed to openReview.
    EXPECT_EQ(review->classTypesTable->numberOfRowsInSection(0), 2);
    driver->tapText("Yoga");
    driver->advance(0.6);
    driver->tapText("Edit Class Type");
    driver->advance(0.6);
    auto cell = std::dynamic_pointer_cast<ClassTypeCell>(review->classTypesTable->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->label->text(), "Yoga");
    // After Yoga is chosen and the chooser is reopened, Yoga's row is the selected one, and the
    // table allows only one selection.
    EXPECT_TRUE(cell->isSelected());
    EXPECT_FALSE(review->classTypesTable->allowsMultipleSelection());
}

// ---- Promo code

const std::string unconfirmedPromo = "We could not confirm your promo code. Please enter it again.";

// One promo reply scenario: the backend's answer, whether the code counts as applied, the payment
// button's title afterwards, and the alert text when the code is not applied.
struct PromoCase {
    const char* name;
    FakeBackend::Response reply;
    bool accepted;
    std::string title;
    // The alert's text when the code is not applied: the backend's refusal,
    // or no answer at all.
    std::string alertMessage = "Promo Code doesn't exists";
};

// Walking the table: an applied code's message becomes the button title with every lowercase
// "sucessfully applied." removed, so "10% off sucessfully applied." gives "10% off ". The
// capitalised form is left as it is. A refusal restores the "+ Promo Code?" title. Success without
// a message, or an answer that cannot be read as success or error, leaves retryCodeTitle.
TEST_F(ReviewScreenTest, PromoCodeRepliesSetThePaymentButtonOrRaiseTheAlertOverTheEditor) {
    const PromoCase cases[] = {
        {"applied", FakeBackend::json({{"result", "success"}, {"message", "10% off sucessfully applied."}}), true,
         "10% off "},
        {"whole text removed", FakeBackend::json({{"result", "success"}, {"message", "sucessfully applied."}}), true, ""},
        {"twice", FakeBackend::json({{"result", "success"}, {"message", "sucessfully applied.5% sucessfully applied."}}),
         true, "5% "},
        {"capitalised stays", FakeBackend::json({{"result", "success"}, {"message", "Sucessfully applied."}}), true,
         "Sucessfully applied."},
        {"refused", FakeBackend::json({{"result", "error"}, {"message", "No"}}), false, "+ Promo Code?"},
        // Taken without the price it brings: the session holds a code whose
        // price is not known, so it is to be sent again.
        {"success without message", FakeBackend::json({{"result", "success"}}), false, retryCodeTitle},
        // An answer that may have come after the code was applied says
        // neither yes nor no, and no read can tell: it is to be sent again.
        {"not JSON", FakeBackend::raw("<html>oops</html>"), false, retryCodeTitle, unconfirmedPromo},
        {"dropped", FakeBackend::drop(), false, retryCodeTitle, unconfirmedPromo},
        {"Success", FakeBackend::json({{"result", "Success"}, {"message", "10% off sucessfully applied."}}), false,
         retryCodeTitle, unconfirmedPromo},
        {"204", FakeBackend::raw("", "application/json", 204), false, retryCodeTitle, unconfirmedPromo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        backend->clearRequests();
        backend->on("POST", "promocode", c.reply);
        auto review = openReview();
        driver->tapText("+ Promo Code?");
        driver->settle();
        auto* editor = presentedScreen<AddPromoCode>();
        ASSERT_TRUE(editor);
        EXPECT_TRUE(editor->promoCode->isFirstResponder());
        driver->typeText("SAVE10");
        driver->tapText("Apply");
        // The pump waits until Done is enabled again, which marks the reply as handled.
        ASSERT_TRUE(backend->waitForRequests(1));
        pump([&] { return editor->doneButton->isEnabled(); });
        driver->settle();
        const auto sent = backend->requests("POST", "promocode").at(0);
        // The request carries exactly the access token and the typed code, in that order.
        EXPECT_EQ(sent.names(), (std::vector<std::string>{"access_token", "promocode"}));
        EXPECT_EQ(sent.value("promocode"), "SAVE10");
        EXPECT_EQ(sent.value("access_token"), "tok-1");
        EXPECT_EQ(review->reviewInfo->paymentButton->titleForState(ui::ControlState::Normal), c.title);
        // The spinner must be gone, or at least detached from any superview.
        EXPECT_FALSE(loadingIndicator() && loadingIndicator()->superview());
        if (c.accepted) {
            EXPECT_FALSE(presentedByStack());
            const auto sent = calls("Analytics");
            // An applied code sends a promo event labelled with the code. The last analytics call
            // is the review's screen view after the editor closes.
            const auto event = std::find(sent.begin(), sent.end(),
                                         "Analytics.send(event, category=User, action=Promo Code, label=SAVE10)");
            ASSERT_NE(event, sent.end());
            // The review screen comes back into view once the editor is gone.
            EXPECT_EQ(sent.back(), "Analytics.send(screenview, screenName=Review Session Details)");
        } else {
            // The alert stands over the still open editor.
            EXPECT_EQ(presentedScreen<AddPromoCode>(), editor);
            auto alert = driver->presentedAlert();
            ASSERT_TRUE(alert);
            // The alert title is "Not Confirmed" only for the unconfirmed message; every other
            // alert here is titled "Error".
            EXPECT_EQ(alert->title, c.alertMessage == unconfirmedPromo ? "Not Confirmed" : "Error");
            EXPECT_EQ(alert->message, c.alertMessage);
            driver->tapAlertAction("OK");
            driver->settle();
            EXPECT_EQ(presentedScreen<AddPromoCode>(), editor);
            // Dismissing the alert keeps the editor open, with the typed code still in its field.
            EXPECT_EQ(editor->promoCode->text(), "SAVE10");
        }
    }
}

TEST_F(ReviewScreenTest, AnEmptyCodeIsSentAndAReplyAfterTheEditorClosedIsHandled) {
    backend->on("POST", "promocode", FakeBackend::json({{"result", "error"}, {"message", "No"}}));
    auto review = openReview();
    driver->tapText("+ Promo Code?");
    driver->settle();
    auto* editor = presentedScreen<AddPromoCode>();
    ASSERT_TRUE(editor);
    // Sent straight to the button, so no reply can be handled in between.
    editor->doneButton->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    // While the request is pending, Done is disabled and the loading indicator is animating.
    EXPECT_FALSE(editor->doneButton->isEnabled());
    EXPECT_TRUE(loadingIndicator()->isAnimating());
    editor->exit();  // the close item, before any reply is handled
    driver->settle();
    EXPECT_FALSE(presentedScreen<AddPromoCode>());
    // Waits for Done to be enabled again, which shows the reply was handled after the editor had
    // closed.
    ASSERT_TRUE(pump([&] { return editor->doneButton->isEnabled(); }));
    driver->settle();
    // An empty field is still sent as an empty promocode value.
    EXPECT_EQ(backend->requests("POST", "promocode").at(0).value("promocode"), "");
    auto alert = driver->presentedAlert();
    ASSERT_TRUE(alert);  // over the review screen now
    EXPECT_EQ(alert->message, "Promo Code doesn't exists");

    // A success after the editor closed only retitles the button.
    driver->tapAlertAction("OK");
    driver->settle();
    backend->on("POST", "promocode",
                FakeBackend::json({{"result", "success"}, {"message", "20% off sucessfully applied."}}));
    driver->tapText("+ Promo Code?");
    driver->settle();
    // The Done action and exit are driven on the editor taken at the first opening.
    editor->doneButton->sendActionsForControlEvents(ui::ControlEvents::TouchUpInside);
    editor->exit();
    driver->settle();
    ASSERT_TRUE(pump([&] { return editor->doneButton->isEnabled(); }));
    driver->settle();
    // A success after the editor closed sets the button to "20% off ", with the suffix removed,
    // and leaves the review on top with nothing presented.
    EXPECT_EQ(review->reviewInfo->paymentButton->titleForState(ui::ControlState::Normal), "20% off ");
    EXPECT_FALSE(presentedByStack());
    EXPECT_EQ(top(), review.get());
}

// ---- Comments

TEST_F(ReviewScreenTest, DoneTakesACommentOverOrHidesTheRowForThePlaceholder) {
    // A comment left in the search form by an earlier booking is not shown on this review.
    search()->comments = "from an earlier booking";
    auto review = openReview();
    EXPECT_EQ(review->question->comments, "");  // this summary shows none, so none is sent

    driver->tapText("Additional Comments");
    driver->settle();
    auto* editor = presentedScreen<AdditionalComments>();
    ASSERT_TRUE(editor);
    driver->tapText("Done");  // only the placeholder
    driver->settle();
    EXPECT_FALSE(presentedByStack());
    // Done with only the placeholder keeps the comments row hidden and sets no comment.
    EXPECT_EQ(review->reviewInfo->comments->alpha(), 0);
    EXPECT_EQ(review->question->comments, "");
    EXPECT_TRUE(driver->showsText("Additional Comments"));

    driver->tapText("Additional Comments");
    driver->settle();
    driver->tap(*editor->comments);
    // Two spaces count as no comment: the row stays hidden, and the link stays visible.
    driver->typeText("  ");  // blanks only: no comment either
    driver->tapText("Done");
    driver->settle();
    EXPECT_EQ(review->reviewInfo->comments->alpha(), 0);
    EXPECT_EQ(review->question->comments, "");
    EXPECT_FALSE(review->addCommentsButton->isHidden());

    driver->tapText("Additional Comments");
    driver->settle();
    driver->tap(*editor->comments);
    // A real comment is kept exactly as typed, spaces included. It shows the row and its caption,
    // fills the question, and hides the link in its place.
    driver->typeText(" ok ");
    driver->tapText("Done");
    driver->settle();
    EXPECT_EQ(review->reviewInfo->comments->text(), " ok ");
    EXPECT_EQ(review->reviewInfo->comments->alpha(), 1);
    EXPECT_EQ(review->reviewInfo->commentsLabel->alpha(), 1);
    EXPECT_EQ(review->question->comments, " ok ");
    EXPECT_TRUE(review->addCommentsButton->isHidden());
    // The editor's Done button calls the review's "done" action, and only that one.
    EXPECT_EQ(editor->doneButton->actionsForTarget(review.get(), ui::ControlEvents::AllEvents),
              std::vector<std::string>{"done"});
}

}  // namespace
}  // namespace bookingtest
