// The rating's comment as sent: nothing the client was shown as typed is
// dropped, and a comment of nothing but line breaks is none.
#include "WorkoutsFixture.h"
#include "support/CharacterSamples.h"
#include "ui/CommentEditor.h"
#include "workouts/RateTrainer.h"

using namespace workoutstest;
using namespace trevalyne;

namespace {

class RatingCommentTest : public WorkoutsTest {
protected:
    void beforeWindow() override {
        WorkoutsTest::beforeWindow();
        backend->on("POST", "review", FakeBackend::json({{"result", "success"}}));
        backend->on("GET", "workouts", FakeBackend::json({{"result", "success"}, {"data", ordered_json::array()}}));
    }
    // Rates the workout four stars with `typed` put in the editor: what the
    // rating screen then showed of the comment, and what was sent.
    std::pair<std::string, std::optional<std::string>> rateWith(const std::string& typed) {
        auto home = std::make_shared<ui::ViewController>();
        navigation = driver->showInNavigation(home);
        auto rate = std::make_shared<RateTrainer>();
        rate->event_id = "ev-7";
        rate->rateTrainerHeader->name->setText("Sam");
        home->presentViewController(ui::NavigationController::make(rate), true);
        driver->settle();
        driver->tap(*rate->star4);
        driver->tap(*rate->leaveComment);
        driver->settle();
        auto& editor = *rate->ratingCommentsPage;
        EXPECT_TRUE(editor.comments->isFirstResponder());
        editor.comments->insertText(typed);
        countShown = editor.countLabel->isHidden() ? "" : editor.countLabel->text();
        driver->tap(*editor.doneButton);
        driver->settle();
        const std::string shown = rate->comments->alpha() == 1 ? rate->comments->text() : "";
        EXPECT_EQ(rate->leaveComment->isHidden(), !shown.empty());
        backend->clearRequests();
        driver->tap(*rate->doneButton);
        EXPECT_TRUE(pump([&] { return !backend->requests("POST", "review").empty(); }));
        driver->settle();
        const auto posts = backend->requests("POST", "review");
        return {shown, posts.empty() ? std::nullopt : posts[0].value("comments")};
    }
    // The editor's count line as the client last left it ("" when hidden).
    std::string countShown;
};

// A full comment of emoji (4 bytes each) is shown and sent whole.
TEST_F(RatingCommentTest, AFullCommentOfEmojiIsSentWhole) {
    std::string emoji;
    for (std::size_t i = 0; i < CommentEditor::maxLength; ++i) emoji += "\xF0\x9F\x98\x80";
    const auto [shown, sent] = rateWith(emoji);
    // Compared as truths: a failure prints no 2,000 bytes.
    EXPECT_TRUE(shown == emoji) << shown.size() << " bytes shown";
    EXPECT_TRUE(sent == emoji) << (sent ? sent->size() : 0) << " bytes sent";
}

// Characters are counted as people count them: 500 of any kind go in and are
// sent whole; a paste past that keeps whole ones, and the count line says
// the comment is full.
TEST_F(RatingCommentTest, TheBoundCountsCharactersAsPeopleCountThem) {
    const std::size_t most = CommentEditor::maxLength;
    for (const auto& sample : screentest::characterSamples()) {
        SCOPED_TRACE(sample.name);
        start({375, 667});
        const std::string full = screentest::repeated(sample.character, most);
        const auto [shown, sent] = rateWith(screentest::repeated(sample.character, most + 2));
        EXPECT_TRUE(shown == full) << shown.size() << " bytes shown";
        EXPECT_TRUE(sent == full) << (sent ? sent->size() : 0) << " bytes sent";
        EXPECT_EQ(countShown, "The comment is full (500 characters)");
    }
}

TEST_F(RatingCommentTest, OnlyLineBreaksAreNoComment) {
    struct Case {
        const char* name;
        std::string typed;
        std::string kept;
    };
    const Case cases[] = {{"line breaks", "\n\n\n", ""},
                          {"blanks and line breaks", " \r\n \n", ""},
                          {"a word between line breaks", "\n\nok\n", "\n\nok\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start({375, 667});
        const auto [shown, sent] = rateWith(c.typed);
        EXPECT_EQ(shown, c.kept);
        EXPECT_EQ(sent, std::optional<std::string>(c.kept));
    }
}

}  // namespace
