#pragma once
// The words a backend may put in a refusal, as the screens that show a
// refusal's reason are tested with: which are shown as they stand and which
// give way to the screen's own line.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FakeBackend.h"
#include "testing/Driver.h"
#include "ui/AlertController.h"
#include "ui/Button.h"

namespace screentest {

struct RefusalCase {
    std::string name;
    FakeBackend::Response reply;
    bool shown;          // the reason is shown as it stands
    std::string reason;  // the words the reply carries
};

inline std::string longReason() {
    std::string text;
    while (text.size() < 1200) text += "The trainer cannot take this session at the time you chose. ";
    return text.substr(0, 1200);
}

// Replies to an action whose "result" is `result` with these words in
// "message".
inline std::vector<RefusalCase> refusalCases(const std::string& plain, const std::string& result = "error") {
    auto refusal = [&](const std::string& words, int status = 200) {
        return FakeBackend::json({{"result", result}, {"message", words}}, status);
    };
    const std::string json = R"({"error":{"code":"slot_taken","detail":"session 12 is held"}})";
    const std::string markup = "<html><body><h1>Booking refused</h1><p>Slot taken</p></body></html>";
    const std::string trace =
        "Traceback (most recent call last):\n  File \"app.py\", line 12, in book\nKeyError: 'slot'";
    return {
        {"plain sentence", refusal(plain), true, plain},
        {"1,200 characters", refusal(longReason()), false, longReason()},
        {"JSON", refusal(json), false, json},
        {"markup", refusal(markup), false, markup},
        {"trace", refusal(trace), false, trace},
        {"server fault (500)", refusal("Server exploded", 500), false, "Server exploded"},
        {"server fault (503)", refusal("Service unavailable. Try later.", 503), false, "Service unavailable. Try later."},
    };
}

// The alert shown has its first button wholly inside a screen of `size`.
inline void expectFirstAlertButtonOnScreen(testing::Driver& driver, ui::Size size) {
    ui::AlertController* shown = driver.alertController();
    ASSERT_NE(shown, nullptr);
    ui::Button* ok = shown->buttonForAction(shown->actions().at(0).get());
    ASSERT_NE(ok, nullptr);
    const ui::Rect frame = ok->convertRect(ok->bounds(), nullptr);
    EXPECT_GE(frame.minY(), 0);
    EXPECT_LE(frame.maxY(), size.height);
}

}  // namespace screentest
