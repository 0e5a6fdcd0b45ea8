// The team's notices kept in the data folder until the webhook answers them.
#include <algorithm>
#include <string>
#include <vector>

#include "BackendFixture.h"
#include "backend/NoticeOutbox.h"
#include "backend/SlackAttachment.h"
#include "support/PaymentServiceFake.h"
#include "support/Unwritable.h"

namespace backendtest {
namespace {

using trevalyne::NoticeOutbox;

// Each test gets a new WebhookReceiver in hook, which records the bodies NoticeOutbox posts and
// answers them from its queue.
class NoticeOutboxTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        hook = std::make_unique<WebhookReceiver>();
    }
    void TearDown() override {
        // The base teardown waits until every request has been answered, so the hook must still
        // exist then; it is reset only afterwards.
        BackendTest::TearDown();
        hook.reset();
    }

    // Every notice has the same title, so the tests tell notices apart by their text.
    static void post(const std::string& text) {
        trevalyne::SlackAttachment notice("Session Booked", "Session Booked", text);
        notice.color = ui::Color::rgba(0.33, 0.8, 0.59, 1);
        NoticeOutbox::post(notice);
    }
    // Returns the text of the first attachment of each body the hook received, in the order they
    // arrived.
    std::vector<std::string> postedTexts() const {
        std::vector<std::string> texts;
        for (const auto& body : hook->posts()) texts.push_back(body["attachments"][0]["text"].get<std::string>());
        return texts;
    }
    static bool logged(const std::string& line) {
        const auto lines = foundation::Console::shared().lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    static bool loggedAnything(const std::string& part) {
        const auto lines = foundation::Console::shared().lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }
    // A start of the app: what it kept is read again and posted.
    void startAgain() {
        // restartApp drops the app state and the main loop's pending work and reads the defaults
        // again; resume then posts whatever the outbox kept.
        restartApp();
        NoticeOutbox::resume();
    }

    std::unique_ptr<WebhookReceiver> hook;
};

TEST_F(NoticeOutboxTest, ANoticeWhosePostWasCutByARestartIsPostedAfterIt) {
    // The first answer is held back, so the post is still unanswered when the app restarts.
    hook->queue(FakeBackend::raw("ok", "text/plain").heldBack());
    post("Client - Kim");
    ASSERT_TRUE(pump([&] { return hook->posts().size() >= 1; }));
    // The app ends before the webhook answers.
    startAgain();
    ASSERT_TRUE(pump([&] { return hook->posts().size() >= 2; }));
    // After the restart the same body is posted again, and it is no longer kept once answered.
    EXPECT_EQ(hook->posts()[1], hook->posts()[0]);
    ASSERT_TRUE(pump([] { return NoticeOutbox::kept() == 0; }));

    // The ended run's answer changes nothing; answered, it is not posted again.
    ASSERT_TRUE(hook->releaseHeld());
    ASSERT_TRUE(quiet::untilAllAnswered());
    startAgain();
    ASSERT_TRUE(quiet::untilQuiet());
    EXPECT_EQ(postedTexts(), (std::vector<std::string>{"Client - Kim", "Client - Kim"}));
    EXPECT_EQ(NoticeOutbox::kept(), 0u);
}

TEST_F(NoticeOutboxTest, ARefusalIsLoggedAndNotTriedAgain) {
    // A 400, 404 or 410 answer drops the notice. Even an hour later and after a restart there is
    // only one post for it.
    for (int status : {400, 404, 410}) {
        SCOPED_TRACE(status);
        foundation::Console::shared().clear();
        hook->queue(FakeBackend::raw("invalid_payload", "text/plain", status));
        const auto before = hook->posts().size();
        post("Client - Kim");
        ASSERT_TRUE(quiet::untilQuiet());
        EXPECT_TRUE(logged("The team's notice \"Session Booked\" was refused (status " + std::to_string(status) +
                           "); it is not posted again."));
        EXPECT_EQ(NoticeOutbox::kept(), 0u);
        foundation::clock().advance(3600);
        startAgain();
        ASSERT_TRUE(quiet::untilQuiet());
        EXPECT_EQ(hook->posts().size(), before + 1);
        // The webhook's address is a secret.
        EXPECT_FALSE(loggedAnything(hook->url()));
        EXPECT_FALSE(loggedAnything("/hook"));
    }
}

// 500, 503, 429 and an unreached webhook all keep the notice and post the same body again once
// firstRetry seconds have passed on the app's clock.
TEST_F(NoticeOutboxTest, ANoticeTheWebhookCouldNotTakeIsTriedAgainOnTheAppsClock) {
    struct Case {
        const char* what;
        FakeBackend::Response answer;
    };
    const Case cases[] = {{"500", FakeBackend::raw("oops", "text/plain", 500)},
                          {"503", FakeBackend::raw("busy", "text/plain", 503)},
                          {"429", FakeBackend::raw("slow down", "text/plain", 429)},
                          {"not reached", FakeBackend::drop()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hook->queue(c.answer);
        const auto before = hook->posts().size();
        post(std::string("Client - ") + c.what);
        ASSERT_TRUE(quiet::untilQuiet());
        EXPECT_EQ(hook->posts().size(), before + 1);
        EXPECT_EQ(NoticeOutbox::kept(), 1u);
        foundation::clock().advance(NoticeOutbox::firstRetry);
        ASSERT_TRUE(pump([] { return NoticeOutbox::kept() == 0; }));
        ASSERT_TRUE(quiet::untilQuiet());
        ASSERT_EQ(hook->posts().size(), before + 2);
        EXPECT_EQ(hook->posts()[before + 1], hook->posts()[before]);
    }
}

TEST_F(NoticeOutboxTest, TriesInARunAreBoundedAndTheNextStartPostsItAgain) {
    // One 500 is queued for each allowed try. Each wait doubles the one before: if firstRetry were
    // 30, the second try would come at 30 s and the third 60 s after that. One second early
    // nothing is posted; at the full wait the next try goes out.
    for (int i = 0; i < NoticeOutbox::maxTries; ++i) hook->queue(FakeBackend::raw("oops", "text/plain", 500));
    post("Client - Kim");
    double wait = NoticeOutbox::firstRetry;
    for (int i = 1; i < NoticeOutbox::maxTries; ++i, wait *= 2) {
        ASSERT_TRUE(quiet::untilQuiet());
        ASSERT_EQ(hook->posts().size(), static_cast<std::size_t>(i));
        // Not before its time.
        foundation::clock().advance(wait - 1);
        ASSERT_TRUE(quiet::untilQuiet());
        ASSERT_EQ(hook->posts().size(), static_cast<std::size_t>(i));
        foundation::clock().advance(1);
    }
    ASSERT_TRUE(quiet::untilQuiet());
    EXPECT_EQ(hook->posts().size(), static_cast<std::size_t>(NoticeOutbox::maxTries));
    EXPECT_TRUE(logged("The team's notice \"Session Booked\" was not taken after 5 tries; it is posted again at the "
                       "next start."));
    // After the last try nothing more is posted in this run, even a day later. The notice stays
    // kept until the next start posts it once more.
    foundation::clock().advance(24 * 3600);
    ASSERT_TRUE(quiet::untilQuiet());
    EXPECT_EQ(hook->posts().size(), static_cast<std::size_t>(NoticeOutbox::maxTries));
    EXPECT_EQ(NoticeOutbox::kept(), 1u);

    startAgain();
    ASSERT_TRUE(pump([] { return NoticeOutbox::kept() == 0; }));
    EXPECT_EQ(hook->posts().size(), static_cast<std::size_t>(NoticeOutbox::maxTries) + 1);
}

TEST_F(NoticeOutboxTest, AFullDataFolderStillPosts) {
    {
        // While storage is full, the notice is posted anyway, logged as unkept and never claimed
        // to come again.
        testsupport::StorageFull full;
        post("Client - Kim");
        ASSERT_TRUE(pump([&] { return hook->posts().size() >= 1; }));
        ASSERT_TRUE(pump([] { return NoticeOutbox::kept() == 0; }));
        ASSERT_TRUE(quiet::untilQuiet());
    }
    EXPECT_EQ(postedTexts(), (std::vector<std::string>{"Client - Kim"}));
    EXPECT_TRUE(logged("The data folder did not take the team's notice \"Session Booked\"; it is posted unkept."));
    // Nothing of it was kept, so nothing says it may come again.
    EXPECT_FALSE(loggedAnything("may be posted again"));

    // One the folder could not take is still tried again in its run.
    {
        // A notice that could not be kept still gets its in-run retry after firstRetry.
        testsupport::StorageFull full;
        hook->queue(FakeBackend::raw("oops", "text/plain", 500));
        post("Client - Lee");
        ASSERT_TRUE(quiet::untilQuiet());
        foundation::clock().advance(NoticeOutbox::firstRetry);
        ASSERT_TRUE(pump([] { return NoticeOutbox::kept() == 0; }));
        ASSERT_TRUE(quiet::untilQuiet());
    }
    EXPECT_EQ(postedTexts(), (std::vector<std::string>{"Client - Kim", "Client - Lee", "Client - Lee"}));
}

TEST_F(NoticeOutboxTest, OnlyTheNewestAreKept) {
    const int extra = 3;
    const int total = static_cast<int>(NoticeOutbox::maxKept) + extra;
    // Every post is dropped, so all of them wait. The outbox keeps only maxKept of them and logs
    // that the older ones are no longer kept.
    for (int i = 0; i < total; ++i) hook->queue(FakeBackend::drop());
    for (int i = 0; i < total; ++i) post("Client - " + std::to_string(i));
    ASSERT_TRUE(quiet::untilQuiet());
    EXPECT_EQ(NoticeOutbox::kept(), NoticeOutbox::maxKept);
    EXPECT_TRUE(logged("The team's notice \"Session Booked\" is no longer kept: 20 newer ones wait."));

    // A new receiver, so postedTexts holds only what the restart sends.
    hook = std::make_unique<WebhookReceiver>();
    startAgain();
    ASSERT_TRUE(pump([] { return NoticeOutbox::kept() == 0; }));
    ASSERT_TRUE(quiet::untilQuiet());
    auto texts = postedTexts();
    // Both lists are sorted because the order of the resent posts is not checked. The expected
    // texts start at index extra, so the three oldest notices are the ones dropped.
    std::sort(texts.begin(), texts.end());
    std::vector<std::string> newest;
    for (int i = extra; i < total; ++i) newest.push_back("Client - " + std::to_string(i));
    std::sort(newest.begin(), newest.end());
    EXPECT_EQ(texts, newest);
}

}  // namespace
}  // namespace backendtest
