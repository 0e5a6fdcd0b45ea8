// The account-read alert is one for every screen that charges: a screen
// under another that charges tells it as well as the front one, and the
// front screen's settlement takes it back whichever of them told it.
#include <gtest/gtest.h>

#include "PaymentFixture.h"
#include "payment/ChargeGate.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"

using namespace trevalyne;

namespace paymenttest {
namespace {

class ChargeGateTest : public PaymentTest {};

// A screen holding a gate over its one charging button.
struct Charging : ui::ViewController {
    std::shared_ptr<ui::Button> button = std::make_shared<ui::Button>();
    std::unique_ptr<ChargeGate> gate;
    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        view()->addSubview(button);
        gate = std::make_unique<ChargeGate>(*this, std::vector<std::shared_ptr<ui::Button>>{button});
    }
};

TEST_F(ChargeGateTest, TheFrontScreensSettlementTakesBackTheAlertWhicheverScreenTold) {
    for (const bool underFirst : {true, false}) {
        SCOPED_TRACE(underFirst ? "the covered screen's gate made first" : "the front screen's gate made first");
        start({320, 480});
        auto under = std::make_shared<Charging>();
        auto front = std::make_shared<Charging>();
        if (!underFirst) front->view();
        show(under);
        present(front);
        backend->on("GET", "profile", FakeBackend::drop());
        user()->readAccountAgain();
        ASSERT_TRUE(pump([] { return user()->accountRead() == User::AccountRead::Failed; }));
        driver->settle();
        auto shown = driver->presentedAlert();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->message, accountUnreadMessage);
        // The front screen's action settles: what it told while waiting goes.
        front->gate->takeBack();
        driver->settle();
        auto left = driver->presentedAlert();
        EXPECT_FALSE(left) << left->title;
        EXPECT_EQ(presented->presentedViewController(), nullptr);
    }
}

}  // namespace
}  // namespace paymenttest
