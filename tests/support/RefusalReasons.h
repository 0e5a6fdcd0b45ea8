#pragma once
// The words a backend may put in a refusal, as the screens that show a
// refusal's reason are tested with: which are shown as they stand and which
// give way to the screen's own line.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/AppState.h"
#include "support/FakeBackend.h"
#include "support/LoopbackServer.h"
#include "testing/Driver.h"
#include "ui/AlertController.h"
#include "ui/Button.h"

namespace screentest {

struct RefusalCase {
    std::string name;
    FakeBackend::Response reply;
    bool shown;          // the reason is shown
    std::string reason;  // the words the reply carries, as they are shown
    std::string words = {};  // the words as the reply carries them, when they differ
    const std::string& sent() const { return words.empty() ? reason : words; }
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
    const std::string separated = "Your card was declined.\u2028Please try another card.\u2029Or call your bank.";
    const std::string control = "Your card was\u0091 declined.";
    const std::string override = "Your card was \u202Edenilced\u202C.";
    const std::string isolate = "Your card was \u2067declined\u2069 today.";
    const std::string invisible = "Your card was\u200B declined.";
    const std::string unknownEntity = "Your card was declined &bogus; try again.";
    return {
        {"plain sentence", refusal(plain), true, plain},
        {"1,200 characters", refusal(longReason()), false, longReason()},
        {"JSON", refusal(json), false, json},
        {"markup", refusal(markup), false, markup},
        {"trace", refusal(trace), false, trace},
        {"server fault (500)", refusal("Server exploded", 500), false, "Server exploded"},
        {"server fault (503)", refusal("Service unavailable. Try later.", 503), false, "Service unavailable. Try later."},
        {"entities", refusal("Your card &amp; plan were declined &#8212; try another card."), true,
         "Your card & plan were declined \u2014 try another card.",
         "Your card &amp; plan were declined &#8212; try another card."},
        {"unknown entity", refusal(unknownEntity), false, unknownEntity},
        {"line and paragraph separators", refusal(separated), false, separated},
        {"one separator", refusal("Your card was declined.\u2028Please try another card."), true,
         "Your card was declined.\nPlease try another card.", "Your card was declined.\u2028Please try another card."},
        {"C1 control", refusal(control), false, control},
        {"right-to-left override", refusal(override), false, override},
        {"direction isolate", refusal(isolate), false, isolate},
        {"invisible format character", refusal(invisible), false, invisible},
        {"Invalid token", refusal("Invalid token"), false, "Invalid token"},
        {"one word", refusal("Declined"), false, "Declined"},
        {"snake_case", refusal("card_declined"), false, "card_declined"},
        {"capitals", refusal("CARD DECLINED"), false, "CARD DECLINED"},
        {"code and number", refusal("Failed with ERR42"), false, "Failed with ERR42"},
        {"camelCase", refusal("Error cardDeclined"), false, "Error cardDeclined"},
    };
}

struct ReplyShape {
    std::string name;
    FakeBackend::Response reply;
};

// Replies to an action that refuse it without a "result" saying so in
// words other than "success": none, null, false, a number, or a status of
// 400 or more. Each carries `words` (a plain sentence) in "errors".
inline std::vector<ReplyShape> refusalShapes(const std::string& words) {
    using Json = nlohmann::ordered_json;
    const Json errors = Json::array({words});
    return {
        {"errors without a result", FakeBackend::json({{"errors", errors}})},
        {"errors with a null result", FakeBackend::json({{"result", nullptr}, {"errors", errors}})},
        {"errors with a false result", FakeBackend::json({{"result", false}, {"errors", errors}})},
        {"errors with a number result", FakeBackend::json({{"result", 1}, {"errors", errors}})},
        {"errors with 422", FakeBackend::json({{"errors", errors}}, 422)},
        {"null result with 422", FakeBackend::json({{"result", nullptr}, {"errors", errors}}, 422)},
        {"success with 422", FakeBackend::json({{"result", "success"}, {"errors", errors}}, 422)},
    };
}

// Replies that give no answer: the connection refused or cut, and bodies
// that cannot be read. `lost` says the connection is to blame; otherwise the
// backend answered with something unreadable.
struct NoAnswerCase {
    std::string name;
    FakeBackend::Response reply;
    bool lost;
    bool refused = false;  // nothing listens where the backend was
};
inline std::vector<NoAnswerCase> noAnswerCases() {
    return {
        {"connection refused", FakeBackend::drop(), true, true},
        {"connection cut", FakeBackend::drop(), true},
        {"not JSON", FakeBackend::raw("Service temporarily unavailable", "text/plain"), false},
        {"not UTF-8", FakeBackend::raw("\xFF\xFE{\x80\x81}", "application/json"), false},
        {"HTML 502", FakeBackend::raw("<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html", 502), false},
    };
}
// While alive, requests to the backend go to a port where nothing listens.
class BackendRefusing {
public:
    explicit BackendRefusing(bool on) {
        if (!on) return;
        saved_ = trevalyne::url();
        int port = 0;
        {
            LoopbackServer gone;
            gone.start();
            port = gone.port();
        }
        trevalyne::url() = "http://127.0.0.1:" + std::to_string(port) + "/api/";
    }
    ~BackendRefusing() {
        if (!saved_.empty()) trevalyne::url() = saved_;
    }
    BackendRefusing(const BackendRefusing&) = delete;
    BackendRefusing& operator=(const BackendRefusing&) = delete;

private:
    std::string saved_;
};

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
