// The SMS composer: what it shows, its two buttons and the host's switches.
#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "messages/MessageComposeViewController.h"
#include "testing/Driver.h"
#include "ui/NavigationController.h"

using namespace messages;

namespace {

// Records each result the composer reports, in order, and dismisses the composer from its
// presenter, so the same composer can be presented again in the next round; the test reads the
// last entry and the total count.
class Listener : public foundation::Object, public MessageComposeViewControllerDelegate {
public:
    void messageComposeViewControllerDidFinish(MessageComposeViewController& controller,
                                               MessageComposeResult result) override {
        results.push_back(result);
        controller.dismissViewControllerAnimated(true);
    }
    std::vector<MessageComposeResult> results;
};

class MessageComposeTest : public ::testing::Test {
protected:
    // Each test starts on a reset main run loop with a clock set by hand, and with the host
    // switches reset, so a canSendText or failNextSend setting from an earlier test cannot carry
    // over; the root view controller presents the composer.
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(1'700'000'000);
        MessageComposeViewController::resetHost();
        driver = std::make_unique<testing::Driver>(ui::Size{375, 667});
        host = std::make_shared<ui::ViewController>();
        driver->setRoot(host);
    }
    // Ending the driver first, then resetting the switches and run loop again, keeps anything this
    // test queued from running in the next one.
    void TearDown() override {
        driver.reset();
        MessageComposeViewController::resetHost();
        foundation::RunLoop::main().reset();
    }
    std::unique_ptr<testing::Driver> driver;
    std::shared_ptr<ui::ViewController> host;
};

TEST_F(MessageComposeTest, ShowsRecipientsAndBodyAndReportsEachAnswer) {
    auto composer = std::make_shared<MessageComposeViewController>();
    Listener listener;
    composer->messageComposeDelegate = &listener;
    composer->setBody("Try Trevalyne");
    composer->setRecipients({"4155550101", "4155550102"});
    struct Case {
        const char* button;
        bool failNext;
        MessageComposeResult result;
    };
    const Case cases[] = {{"Cancel", false, MessageComposeResult::Cancelled},
                          {"Send", true, MessageComposeResult::Failed},
                          {"Send", false, MessageComposeResult::Sent}};
    // The composer and listener are reused across all three rounds, so one result is added per
    // tap, three in all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Set before presenting, so the Send tap in this round is the one that fails; the third
        // round sets nothing and reports Sent.
        if (c.failNext) MessageComposeViewController::failNextSend();
        host->presentViewController(composer, true);
        driver->settle();
        ASSERT_EQ(host->presentedViewController(), composer.get());
        EXPECT_TRUE(driver->showsText("To: 4155550101, 4155550102"));
        EXPECT_TRUE(driver->showsText("Try Trevalyne"));
        driver->tapText(c.button);
        driver->settle();
        ASSERT_FALSE(listener.results.empty());
        EXPECT_EQ(listener.results.back(), c.result);
        // Once the driver settles, the listener's dismissal has finished, so the host has nothing
        // presented when the next round presents again.
        EXPECT_EQ(host->presentedViewController(), nullptr);
    }
    EXPECT_EQ(listener.results.size(), 3u);
}

TEST_F(MessageComposeTest, TheHostDecidesWhetherTextsCanBeSent) {
    EXPECT_TRUE(MessageComposeViewController::canSendText());
    MessageComposeViewController::setCanSendText(false);
    EXPECT_FALSE(MessageComposeViewController::canSendText());
    MessageComposeViewController::resetHost();
    EXPECT_TRUE(MessageComposeViewController::canSendText());
}

}  // namespace
