/*
 * Checks the shared Keyboard's show and hide notifications and the NotificationCenter that carries
 * them. Before each test the fixture resets the run loop, a manual clock, the notification center,
 * the keyboard and the application. It then records every keyboard notification, with its begin
 * and end frames, into seen. Tests drive the keyboard by making text inputs first responder and
 * resigning them. They check the frames, the order and count of notifications, observers
 * registered by action name, and filtering by sender.
 */
#include <gtest/gtest.h>

#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "ui/Application.h"
#include "ui/Keyboard.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/Window.h"

using namespace ui;
using foundation::Notification;
using foundation::NotificationCenter;

namespace {

struct Seen {
    std::string name;
    Rect begin, end;
};

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(1'700'000'000);
        NotificationCenter::defaultCenter().reset();
        Keyboard::shared().reset();
        Application::shared().reset();
        for (const char* name : {KeyboardWillShowNotification, KeyboardDidShowNotification,
                                 KeyboardWillHideNotification, KeyboardDidHideNotification}) {
            NotificationCenter::defaultCenter().addObserver(&observer, name, [this](const Notification& n) {
                const Rect* b = n.value<Rect>(KeyboardFrameBeginUserInfoKey);
                const Rect* e = n.value<Rect>(KeyboardFrameEndUserInfoKey);
                // A missing frame key is recorded as an empty Rect.
                seen.push_back({n.name, b ? *b : Rect{}, e ? *e : Rect{}});
            });
        }
    }
    void TearDown() override {
        Application::shared().reset();
        NotificationCenter::defaultCenter().reset();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& s : seen) out.push_back(s.name);
        return out;
    }
    foundation::Object observer;
    std::vector<Seen> seen;
};

TEST_F(KeyboardTest, ShowsWithItsFrameAtTheBottomOfEachScreen) {
    struct Case {
        Size screen;
        Rect frame;
    };
    // Each frame sits on the screen's bottom edge: 480 − 216 = 264 on the smallest screen. On the
    // 414 × 736 screen the keyboard is 253 high, so 736 − 253 = 483.
    for (const Case& c : std::vector<Case>{{{320, 480}, {0, 264, 320, 216}},
                                           {{320, 568}, {0, 352, 320, 216}},
                                           {{375, 667}, {0, 451, 375, 216}},
                                           {{414, 736}, {0, 483, 414, 253}}}) {
        seen.clear();
        auto window = std::make_shared<Window>(Rect{{0, 0}, c.screen});
        auto field = std::make_shared<TextField>(Rect{10, 10, 100, 30});
        window->addSubview(field);
        ASSERT_TRUE(field->becomeFirstResponder());
        ASSERT_EQ(names(), (std::vector<std::string>{KeyboardWillShowNotification, KeyboardDidShowNotification}));
        EXPECT_EQ(seen[0].end, c.frame) << c.screen.width;
        // The begin frame has the same size and sits just below the screen, at y equal to the
        // screen height.
        EXPECT_EQ(seen[0].begin, (Rect{0, c.screen.height, c.screen.width, c.frame.height()}));
        EXPECT_EQ(Keyboard::shared().frame(), c.frame);
        field->resignFirstResponder();
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[2].name, KeyboardWillHideNotification);
        // Hiding starts from the frame the keyboard was shown at.
        EXPECT_EQ(seen[2].begin, c.frame);
        EXPECT_EQ(seen[3].name, KeyboardDidHideNotification);
    }
}

TEST_F(KeyboardTest, MovingBetweenInputsKeepsTheKeyboardUpAndTheLastResignHidesIt) {
    auto window = std::make_shared<Window>(Rect{0, 0, 375, 667});
    auto field = std::make_shared<TextField>(Rect{10, 10, 100, 30});
    auto text = std::make_shared<TextView>(Rect{10, 50, 200, 100});
    window->addSubview(field);
    window->addSubview(text);
    field->becomeFirstResponder();
    text->becomeFirstResponder();
    field->becomeFirstResponder();
    // Moving focus between a field and a text view posts nothing more; only the first
    // becomeFirstResponder shows the keyboard.
    EXPECT_EQ(names(), (std::vector<std::string>{KeyboardWillShowNotification, KeyboardDidShowNotification}));
    // endEditing resigns the current input and hides the keyboard, which brings the total to four
    // notifications.
    EXPECT_TRUE(window->endEditing());
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

// An observer registered by action name, as screens do for table insets.
class InsetKeeper : public foundation::Object {
public:
    explicit InsetKeeper(TableView* table) {
        defineAction("keyboardWasShown:", [table](Object* sender) {
            auto* n = dynamic_cast<Notification*>(sender);
            // This reads the begin frame. Begin and end frames share the same height, as the first
            // test checks, so the inset still matches the keyboard's 216.
            const Rect* frame = n ? n->value<Rect>(KeyboardFrameBeginUserInfoKey) : nullptr;
            if (!frame) return;
            table->setContentInset({0, 0, frame->height(), 0});
            table->setScrollIndicatorInsets({0, 0, frame->height(), 0});
        });
        defineAction("keyboardWillBeHidden:", [table](Object*) {
            table->setContentInset({});
            table->setScrollIndicatorInsets({});
        });
        NotificationCenter::defaultCenter().addObserver(this, "keyboardWasShown:", KeyboardDidShowNotification);
        NotificationCenter::defaultCenter().addObserver(this, "keyboardWillBeHidden:", KeyboardWillHideNotification);
    }
    // Because the keeper unregisters on destruction, it stops reacting once its scope ends, and
    // the later resign in the test leaves the inset untouched.
    ~InsetKeeper() override { NotificationCenter::defaultCenter().removeObserver(this); }
};

TEST_F(KeyboardTest, ObserversByActionNameSeeTheFrameAndStopWhenGone) {
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    auto table = std::make_shared<TableView>(Rect{0, 64, 320, 416}, TableViewStyle::Plain);
    auto field = std::make_shared<TextField>(Rect{10, 10, 100, 30});
    window->addSubview(table);
    window->addSubview(field);
    const std::size_t before = NotificationCenter::defaultCenter().observerCount();
    {
        InsetKeeper keeper(table.get());
        field->becomeFirstResponder();
        EXPECT_EQ(table->contentInset(), (EdgeInsets{0, 0, 216, 0}));
        EXPECT_EQ(table->scrollIndicatorInsets(), (EdgeInsets{0, 0, 216, 0}));
        field->resignFirstResponder();
        EXPECT_EQ(table->contentInset(), EdgeInsets{});
        field->becomeFirstResponder();
    }
    // The count is back to its earlier value, so the destructor removed both registrations.
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(), before);
    field->resignFirstResponder();
    EXPECT_EQ(table->contentInset(), (EdgeInsets{0, 0, 216, 0}));  // nobody left to clear it
}

TEST_F(KeyboardTest, NotificationCenterFiltersBySenderAndDropsDeadObservers) {
    foundation::Object sender, other;
    int fromSender = 0, any = 0;
    auto mortal = std::make_unique<foundation::Object>();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // This observer only hears posts whose sender is &sender, while the next one hears every Ping.
    center.addObserver(&observer, "Ping", [&](const Notification&) { ++fromSender; }, &sender);
    center.addObserver(mortal.get(), "Ping", [&](const Notification&) { ++any; });
    center.post("Ping", &sender);
    center.post("Ping", &other);
    EXPECT_EQ(fromSender, 1);
    EXPECT_EQ(any, 2);
    mortal.reset();
    center.post("Ping", &sender);
    // Once mortal's object is destroyed its block no longer runs, so the count stays at 2 while
    // the filtered observer still fires.
    EXPECT_EQ(any, 2);
    EXPECT_EQ(fromSender, 2);
    center.removeObserver(&observer, "Ping");
    center.post("Ping", &sender);
    // Removing the observer for Ping stops its block from running.
    EXPECT_EQ(fromSender, 2);
}

}  // namespace
