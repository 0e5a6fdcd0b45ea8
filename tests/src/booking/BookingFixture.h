#pragma once
// Shared set-up for the booking screens' tests: the navigation fixture (fake
// backend, manual clock, window, a plain host screen at the root of the
// stack), a webhook receiver the chat notices go to, a signed-in client, and
// the review screens pushed the way their openers do.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/AppState.h"
#include "backend/Search.h"
#include "backend/SlackNotices.h"
#include "backend/User.h"
#include "booking/RebookFilter.h"
#include "booking/RebookTrainer.h"
#include "booking/ReviewDetails.h"
#include "foundation/Settings.h"
#include "render/Renderer.h"
#include "sdk/CallLog.h"
#include "support/LoopbackServer.h"
#include "support/NavigationFixture.h"
#include "ui/NavigationController.h"

namespace bookingtest {

using nlohmann::ordered_json;

using screentest::sizeName;

class BookingTest : public screentest::NavigationTest {
protected:
    BookingTest() : NavigationTest("/tmp/trevalyne-booking-XXXXXX") {}

    void SetUp() override {
        hook.server().set_keep_alive_max_count(1);
        hook.server().Post("/hook", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(hookMutex);
            posts.push_back(ordered_json::parse(req.body, nullptr, false));
            res.set_content("ok", "text/plain");
        });
        hook.start();
        ScreenTest::SetUp();
    }

    void beforeWindow() override {
        foundation::Settings::shared().set("webhookURL", hook.baseURL() + "/hook");
        foundation::Settings::shared().set("supportEmail", "help@example.test");
        trevalyne::resetSlackNotices();
        auto& client = *trevalyne::user();
        client.accessToken = "tok-1";
        client.firstname = "Kim";
        client.stripeCustomer = "cus_1";
        client.ccBrand = "Visa";
        client.ccLast4 = "4242";
        // Pays per session with the card on file: no plan chooser at load.
        trevalyne::paymentSelected() = true;
        auto& form = *trevalyne::search();
        form.classType = "Yoga";
        form.location = "1 Main St";
        form.zipCode = "10001";
        form.fullDate = "Tuesday, December 1, 2015 at 2:00 PM";
        form.date = "2015-12-01";
        form.time = "14:00:00";
        form.classSize = "1-On-1";
        form.singleClassSelected = "true";
    }
    void afterBackend() override { trevalyne::resetSlackNotices(); }

    // Makes and pushes a booking review filled as the trainer profile does.
    std::shared_ptr<trevalyne::ReviewDetails> openReview(std::vector<std::string> specialties = {"Yoga", "Boxing"}) {
        auto review = std::make_shared<trevalyne::ReviewDetails>();
        const auto& form = *trevalyne::search();
        review->trainerSpecialties = std::move(specialties);
        review->reviewHeader->name->setText("Alex");
        review->reviewInfo->date->setText(form.fullDate);
        review->reviewInfo->location->setText(form.location);
        review->reviewInfo->classSize->setText(form.classSize);
        review->reviewInfo->classType->setText(form.singleClassSelected == "true" ? form.classType : "Class Type");
        review->trainerID = "t1";
        navigation->pushViewController(review, true);
        driver->settle();
        return review;
    }

    // Swipes a review to its end, as a client does on a phone too short for
    // it to reach "Additional Comments" (elsewhere nothing moves).
    void scrollToEnd(trevalyne::BookingReview& review) {
        review.scrollView->userScroll(review.scrollView->maximumContentOffset());
        driver->layout();
    }

    // A rebooking review filled as the rebooking form does.
    std::shared_ptr<trevalyne::RebookTrainer> openRebookReview() {
        auto review = std::make_shared<trevalyne::RebookTrainer>();
        const auto& form = *trevalyne::search();
        review->reviewHeader->name->setText("Alex");
        review->reviewInfo->classSize->setText(form.classSize);
        review->reviewInfo->location->setText(form.location);
        review->reviewInfo->classType->setText(form.classType);
        review->reviewInfo->date->setText(form.fullDate);
        review->trainerID = "t1";
        review->trainerSpecialties = {"Yoga", "Boxing"};
        navigation->pushViewController(review, true);
        driver->settle();
        return review;
    }

    // A rebooking form filled as the past-workouts list does.
    std::shared_ptr<trevalyne::RebookFilter> openRebookForm(ordered_json slots) {
        auto form = std::make_shared<trevalyne::RebookFilter>();
        form->locationButton->setTitle(trevalyne::search()->location, ui::ControlState::Normal);
        form->trainerClassTypes = std::vector<std::string>{"Yoga", "Boxing"};
        form->availability = slots;
        form->trainerName = "Alex";
        form->trainerID = "t1";
        form->setTitle("Rebook Alex");
        navigation->pushViewController(form, true);
        driver->settle();
        return form;
    }

    std::vector<ordered_json> hookPosts() {
        std::lock_guard<std::mutex> lock(hookMutex);
        return posts;
    }
    bool waitForPosts(std::size_t n) {
        return pump([&] { return hookPosts().size() >= n; });
    }

    static std::vector<std::string> screenViews() {
        std::vector<std::string> out;
        for (const auto& c : sdk::CallLog::shared().calls())
            if (c.method == "send" && !c.args.empty() && c.args[0] == "screenview") out.push_back(c.args.at(1));
        return out;
    }

    // What the stack presents, whoever presented it (the base's `presented`
    // is only what its own present() made).
    ui::ViewController* presentedByStack() const { return navigation->presentedViewController(); }
    // The root screen of what the navigation stack presents, if any.
    template <class T>
    T* presentedScreen() const {
        auto* nav = dynamic_cast<ui::NavigationController*>(presentedByStack());
        return nav && !nav->viewControllers().empty() ? dynamic_cast<T*>(nav->viewControllers().front().get())
                                                      : nullptr;
    }

    // Frame of `view` in window coordinates.
    static ui::Rect frameInWindow(const ui::View& view) {
        return view.superview() ? view.superview()->convertRect(view.frame(), nullptr) : view.frame();
    }

    // Declared before the server, so it is gone (its handlers finished)
    // before they are: a notice may still be arriving as a test ends.
    std::mutex hookMutex;
    std::vector<ordered_json> posts;
    LoopbackServer hook;
};

// The booking's requests answered: cart and book accepted, the reloads that
// follow an accepted booking answered.
class ConfirmingTest : public BookingTest {
protected:
    void beforeWindow() override {
        BookingTest::beforeWindow();
        backend->on("POST", "cart", FakeBackend::json({{"result", "success"}}));
        backend->on("POST", "book", FakeBackend::json({{"result", "success"}}));
        backend->on("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", ordered_json::array()}}));
        // The account read again after a refusal, as it is set up here.
        backend->on("GET", "profile", profileReply(0, 0));
        backend->on("GET", "cards",
                    FakeBackend::json({{"result", "success"}, {"data", {{"brand", "Visa"}, {"last4", "4242"}}}}));
    }

    // Taps "Confirm Booking" and waits for the booking's outcome.
    void confirm(trevalyne::BookingReview& review) {
        driver->tap(*review.confirmButton);
        ASSERT_TRUE(pump([&] { return !review.isBooking(); }));
        // The account read that follows every booking, so what a test sends
        // next is its own and Confirm is on again; unless the test holds it.
        ASSERT_TRUE(pump([&] {
            return trevalyne::user()->accountRead() != trevalyne::User::AccountRead::Reading || backend->held() > 0;
        }));
        driver->settle();
    }

    // A profile reply: a plan of `plan` sessions with `used` of them used.
    static FakeBackend::Response profileReply(int plan, int used) {
        return FakeBackend::json({{"result", "success"},
                                  {"access_token", "tok-1"},
                                  {"data", {{"firstname", "Kim"}, {"passport", plan}, {"orderPlaced", used},
                                            {"stripeCustomer", "cus_1"}}}});
    }
};

inline const std::string problemTitle = "There was a problem\nwhile booking this Trainer";

}  // namespace bookingtest
