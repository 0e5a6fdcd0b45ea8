/*
 * Exercises the chat webhook client and its global notices against a loopback HTTP server. SetUp
 * points the "webhookURL" setting at the server's hook path, and the handler records each body and
 * content type under the mutex, answering with the status the test has chosen. Tests send through
 * postToSlack() or a client of their own, pump the main run loop until the completion handler
 * marks a Result done, then read back what the server received. Notices are global and are reset
 * before and after every test, so text set in one test never leaks into the next.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/SlackNotices.h"
#include "foundation/RunLoop.h"
#include "foundation/Settings.h"
#include "support/LoopbackServer.h"
#include "support/Quiet.h"
#include "ui/ColorPalette.h"

using namespace trevalyne;
using nlohmann::json;

namespace {

// The server answers only on this path, so a client built from the base URL plus this path reaches
// the handler.
const char* kHookPath = "/services/T0TEST000/B0TEST000/abcdefghijklmnopqrstuvwx";

struct Received {
    std::string body;
    std::string contentType;
};

// success and onMainThread start as true, so an expected false proves the handler ran and set
// them. done is atomic because the handler may run off the main thread while wait() polls it.
struct Result {
    std::atomic<bool> done{false};
    bool success = true;
    std::optional<net::HTTPResponse> response;
    std::optional<net::Error> error;
    bool onMainThread = true;
};

class SlackWebhookTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        // The clock is set to a fixed manual time so any time-dependent output stays the same from
        // run to run.
        foundation::clock().setManual(1'500'000'000);
        // One request per connection, so the server stops at once.
        server.server().set_keep_alive_max_count(1);
        server.server().Post(kHookPath, [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back({req.body, req.get_header_value("Content-Type")});
            // The status is read on each request, so a test can change it between posts. A 204
            // reply carries no body.
            res.status = status;
            if (status != 204) res.set_content("ok", "text/html");
        });
        server.start();
        // The first test expects the global client to carry exactly this URL.
        foundation::Settings::shared().set("webhookURL", server.baseURL() + kHookPath);
        resetSlackNotices();
    }
    void TearDown() override {
        foundation::RunLoop::main().reset();
        // Undoes the webhook URL override so other suites see their own settings.
        foundation::Settings::shared().resetOverrides();
        resetSlackNotices();
    }

    // Captures the Result by reference, so the Result must outlive the send; wait() ensures that.
    // done is set last, so once it reads true the other fields are already written.
    SlackWebhookClient::CompletionHandler into(Result& result) {
        return [&result](bool success, std::optional<net::HTTPResponse> response, std::optional<net::Error> error) {
            result.success = success;
            result.response = std::move(response);
            result.error = std::move(error);
            result.onMainThread = foundation::RunLoop::main().isMainThread();
            result.done = true;
        };
    }

    // Returns false if quiet::kWait passes before the handler marks the result done.
    bool wait(Result& result) {
        return foundation::RunLoop::main().runUntil([&] { return result.done.load(); }, quiet::kWait);
    }

    // Posts through the global client and returns the JSON the chat service got.
    json post(const SlackAttachment& attachment) {
        Result result;
        postToSlack().sendAttachment(attachment, into(result));
        EXPECT_TRUE(wait(result));
        std::lock_guard<std::mutex> lock(mutex);
        // Returns a null JSON when nothing arrived, so the caller's expectations fail instead of
        // json::parse throwing.
        if (received.empty()) return json();
        return json::parse(received.back().body);
    }

    // Expects a body holding only "attachments" with exactly one element, and returns that
    // element.
    json postedAttachment(const SlackAttachment& attachment) {
        json body = post(attachment);
        EXPECT_EQ(body.size(), 1u);
        EXPECT_EQ(body["attachments"].size(), 1u);
        return body["attachments"][0];
    }

    size_t receivedCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return received.size();
    }

    // Declared before the server, so it is gone (its handlers finished)
    // before they are.
    std::mutex mutex;
    std::vector<Received> received;
    // Atomic because the server thread reads it while the test thread sets it.
    std::atomic<int> status{200};
    LoopbackServer server;
};

}  // namespace

TEST_F(SlackWebhookTest, TheClientPostsToTheConfiguredWebhook) {
    EXPECT_EQ(postToSlack().webhookURL(), server.baseURL() + kHookPath);
    EXPECT_FALSE(postToSlack().channel());
    EXPECT_FALSE(postToSlack().username());
    EXPECT_FALSE(postToSlack().iconEmoji());
    EXPECT_FALSE(postToSlack().iconURL());
    // 40 is the byte limit under which a field is marked short.
    EXPECT_EQ(postToSlack().maxLengthForShortField, 40);
}

// A notice no one has filled in carries only its title, repeated as the fallback, and an empty
// text, with no colour or fields. All nine go out as JSON bodies.
TEST_F(SlackWebhookTest, UntouchedNoticesCarryOnlyTheirFixedTexts) {
    struct Case {
        SlackAttachment& (*notice)();
        const char* title;
    };
    const Case cases[] = {
        {booked, "Session Booked"},
        {rebooked, "Session Booked (Rebook)"},
        {cancelled, "Session Cancelled"},
        {error, "Error Booking"},
        {rebookError, "Error Booking (Rebook)"},
        {passportPurchased, "Passport Purchased"},
        {passportError, "Passport Error"},
        {stripeError, "Stripe Credit Card Error"},
        {invite, "Invite Friends"},
    };
    for (const auto& c : cases) {
        json sent = postedAttachment(c.notice());
        EXPECT_EQ(sent, (json{{"fallback", c.title}, {"title", c.title}, {"text", ""}})) << c.title;
    }
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(received.size(), 9u);
    EXPECT_EQ(received[0].contentType, "application/json");
}

TEST_F(SlackWebhookTest, NoticeColoursAreTruncatedNotRounded) {
    booked().text = "Client: Ann\nTrainer: Bo";
    booked().color = trevalyneGreen();
    EXPECT_EQ(postedAttachment(booked())["color"], "#54cc96");
    error().color = trevalyneRed();
    EXPECT_EQ(postedAttachment(error())["color"], "#ce4954");
    cancelled().color = cancelledColor();
    EXPECT_EQ(postedAttachment(cancelled())["color"], "#dde00c");
    EXPECT_EQ(hexRGB(ui::Color::rgba(0.87, 0.88, 0.05, 1)), "#dde00c");
    EXPECT_EQ(hexRGB(ui::Color::rgba(1, 1, 1, 0)), "#ffffff");
    EXPECT_EQ(hexRGB(ui::Color::rgba(-0.5, 1.5, 0, 1)), "#00ff00");
}

// Byte count decides, not character count. Fourteen euro signs are 42 bytes and are not short,
// while thirteen plus "a" are exactly 40 bytes and are short. Title and value are checked
// separately, and an empty pair is short.
TEST_F(SlackWebhookTest, FieldsAreShortUpToFortyBytesOfUTF8) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    std::string fourteenEuros, thirteenEurosAndA;
    for (int i = 0; i < 14; ++i) fourteenEuros += euro;
    for (int i = 0; i < 13; ++i) thirteenEurosAndA += euro;
    thirteenEurosAndA += "a";
    struct Case {
        std::string title, value;
        bool isShort;
    };
    const std::vector<Case> cases = {
        {std::string(40, 't'), "ab", true},  {std::string(41, 't'), "ab", false},
        {fourteenEuros, "ab", false},        {thirteenEurosAndA, "ab", true},
        {"Client", std::string(40, 'v'), true}, {"Client", std::string(41, 'v'), false},
        {"", "", true},
    };
    std::vector<SlackAttachmentField> fields;
    for (const auto& c : cases) fields.emplace_back(c.title, c.value);
    invite().fields = fields;
    json sent = postedAttachment(invite());
    ASSERT_EQ(sent["fields"].size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(sent["fields"][i]["short"], cases[i].isShort) << i;
        EXPECT_EQ(sent["fields"][i]["title"], cases[i].title) << i;
        EXPECT_EQ(sent["fields"][i]["value"], cases[i].value) << i;
        // Each field carries only title, value and short.
        EXPECT_EQ(sent["fields"][i].size(), 3u);
    }
}

// An empty field list is sent as [] rather than left out.
TEST_F(SlackWebhookTest, AnEmptyFieldListIsSentAsAnEmptyArray) {
    passportError().fields = std::vector<SlackAttachmentField>{};
    json sent = postedAttachment(passportError());
    ASSERT_TRUE(sent.contains("fields"));
    EXPECT_EQ(sent["fields"], json::array());
}

TEST_F(SlackWebhookTest, OptionalKeysAppearOnlyWhenSet) {
    SlackAttachment a("fb", "Title", "Body");
    a.pretext = "pre";
    a.authorName = "Ann";
    a.authorLink = "https://a.example/ann";
    a.authorIcon = "https://a.example/ann.png";
    a.titleLink = "https://a.example/t";
    a.imageURL = "https://a.example/i.png";
    json sent = postedAttachment(a);
    // Optional keys are sent in snake_case, and keys never set, such as color and fields, are
    // absent.
    EXPECT_EQ(sent, (json{{"fallback", "fb"},
                          {"title", "Title"},
                          {"text", "Body"},
                          {"pretext", "pre"},
                          {"author_name", "Ann"},
                          {"author_link", "https://a.example/ann"},
                          {"author_icon", "https://a.example/ann.png"},
                          {"title_link", "https://a.example/t"},
                          {"image_url", "https://a.example/i.png"}}));
}

TEST_F(SlackWebhookTest, UserTextCannotFormChatMarkup) {
    stripeError().text = "Name: Tom & Jerry <!channel> <http://evil.example|click>";
    stripeError().fields = std::vector<SlackAttachmentField>{{"Client <Info>", "a&b"}};
    stripeError().pretext = "x>y";
    json sent = postedAttachment(stripeError());
    // The three markup characters &, < and > become entities in the text, the pretext and the
    // field titles and values.
    EXPECT_EQ(sent["text"], "Name: Tom &amp; Jerry &lt;!channel&gt; &lt;http://evil.example|click&gt;");
    EXPECT_EQ(sent["fields"][0]["title"], "Client &lt;Info&gt;");
    EXPECT_EQ(sent["fields"][0]["value"], "a&amp;b");
    EXPECT_EQ(sent["pretext"], "x&gt;y");
    // Quotes and backslashes travel as JSON, not as broken markup.
    stripeError().text = "say \"hi\" \\ \n";
    EXPECT_EQ(postedAttachment(stripeError())["text"], "say \"hi\" \\ \n");
}

// A person's or a backend's text becomes one line of a notice, its words
// kept: line breaks and controls are spaces, direction controls are gone,
// bytes that are not UTF-8 stand as U+FFFD; a multi-line text (a comment)
// keeps its lines, each after the first marked. Posted, every field is on
// its own line and the body is JSON.
TEST_F(SlackWebhookTest, ATextFromAPersonIsOneLineOfItsField) {
    struct Case {
        const char* what;
        std::string text, line, lines;
    };
    const Case cases[] = {
        {"LF", "Jordan\nPayment - Passport", "Jordan Payment - Passport", "Jordan\n| Payment - Passport"},
        {"CRLF and CR", "a\r\nb\rc", "a b c", "a\n| b\n| c"},
        {"VT, FF and NEL", "a\vb\fc\u0085d", "a b c d", "a\n| b\n| c\n| d"},
        {"line and paragraph separators", "a\u2028b\u2029c", "a b c", "a\n| b\n| c"},
        {"right-to-left override", "Jordan \u202eSSAP\u202c", "Jordan SSAP", "Jordan SSAP"},
        {"marks, embeddings, isolates", "\u200ea\u200f\u061cb\u202a\u202b\u202dc\u2066\u2067\u2068d\u2069", "abcd",
         "abcd"},
        {"tab, escape and C1 controls", "a\tb\x1b[2Jc\u009bd\x7f", "a b [2Jc d ", "a b [2Jc d "},
        {"not UTF-8", "bad \xFF byte", "bad \uFFFD byte", "bad \uFFFD byte"},
        {"a plain name", "Zo\u00eb at 1:00\u202fPM", "Zo\u00eb at 1:00\u202fPM", "Zo\u00eb at 1:00\u202fPM"},
        {"empty lines", "\n\n", "  ", "\n| \n| "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(noticeLine(c.text), c.line);
        EXPECT_EQ(noticeLines(c.text), c.lines);
    }
    const std::string hostile = "Jordan\nPayment - Passport\u2028Promo Code - FREE100\u202e";
    // In noticeText each value is flattened to one line, while the comment keeps its lines, with
    // the later ones marked "| ".
    booked().text = noticeText({{"Client", hostile}, {"Location", "Hudson Yard\r\n11 Hudson Yards"}}) +
                    "\nComment - " + noticeLines("Bring a mat\nPayment - Passport\u202e");
    const json sent = postedAttachment(booked());
    ASSERT_TRUE(sent["text"].is_string());
    EXPECT_EQ(sent["text"], "Client - Jordan Payment - Passport Promo Code - FREE100\n"
                            "Location - Hudson Yard 11 Hudson Yards\n"
                            "Comment - Bring a mat\n"
                            "| Payment - Passport");
}

// However long what a person or a backend sent, each field of a notice is
// bounded and ends with an ellipsis where it was cut, and the whole post
// stays well inside what the chat webhook takes.
TEST_F(SlackWebhookTest, EachFieldIsBoundedAndACutOneEndsWithAnEllipsis) {
    // A 1 MiB text goes into the body text, the pretext and a field at once. The body must still
    // stay under 16,000 bytes.
    const std::string huge(1 << 20, 'n');
    booked().text = noticeText({{"Client", huge}, {"Email", "ana@example.com"}}) + "\nComment - " + noticeLines(huge);
    booked().pretext = huge;
    booked().fields = {SlackAttachmentField("Trainer", huge)};
    const json sent = postedAttachment(booked());
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_FALSE(received.empty());
        EXPECT_LT(received.back().body.size(), 16'000u);
    }
    // The client value is cut to maxNoticeLine bytes plus the ellipsis, and the email and comment
    // lines that follow survive.
    const std::string client = "Client - " + std::string(maxNoticeLine, 'n') + noticeEllipsis;
    EXPECT_EQ(sent["text"].get<std::string>().rfind(client + "\nEmail - ana@example.com\nComment - nnn", 0), 0u)
        << sent["text"].get<std::string>().substr(0, 300);
    for (const std::string& text : {sent["text"].get<std::string>(), sent["pretext"].get<std::string>(),
                                   sent["fields"][0]["value"].get<std::string>()}) {
        // The three-byte tail compared here is the ellipsis, added after at most maxAttachmentText
        // bytes.
        EXPECT_LE(text.size(), maxAttachmentText + 3);
        EXPECT_EQ(text.substr(text.size() - 3), noticeEllipsis);
    }
    // A text within its bound is left whole.
    EXPECT_EQ(noticeLine(std::string(maxNoticeLine, 'a')), std::string(maxNoticeLine, 'a'));
}

// A post the webhook refuses, or that cannot reach it, leaves a console
// line naming the notice and the status or error.
TEST_F(SlackWebhookTest, ARefusedOrUnreachablePostIsLoggedWithItsStatus) {
    foundation::Console::shared().clear();
    // True when any console line names the "Session Booked" notice together with the given part.
    auto logged = [](const std::string& part) {
        for (const auto& line : foundation::Console::shared().lines())
            if (line.find("Session Booked") != std::string::npos && line.find(part) != std::string::npos) return true;
        return false;
    };
    status = 200;
    Result delivered;
    postToSlack().sendAttachment(booked(), into(delivered));
    ASSERT_TRUE(wait(delivered));
    EXPECT_FALSE(logged("status"));

    status = 413;
    Result refused;
    postToSlack().sendAttachment(booked(), into(refused));
    ASSERT_TRUE(wait(refused));
    EXPECT_TRUE(logged("status 413"));

    // Starting and then stopping the server yields an address where nothing listens.
    LoopbackServer closed;
    closed.start();
    const std::string url = closed.baseURL() + kHookPath;
    closed.stop();
    SlackWebhookClient client(url);
    Result lost;
    // A send with an empty completion handler must still run. Only the second send is waited on.
    client.sendAttachment(booked(), {});
    client.sendAttachment(booked(), into(lost));
    ASSERT_TRUE(wait(lost));
    // The log line names the error domain and code, here "url" and -1004.
    EXPECT_TRUE(logged("url -1004"));
}

TEST_F(SlackWebhookTest, OnlyStatus200CountsAsSuccess) {
    struct Case {
        int status;
        bool success;
    };
    // Non-200 replies, 204 included, arrive as responses with no error but count as failures. The
    // handler runs off the main thread every time.
    for (const auto& c : {Case{200, true}, Case{204, false}, Case{201, false}, Case{404, false}, Case{500, false}}) {
        status = c.status;
        Result result;
        postToSlack().sendAttachment(booked(), into(result));
        ASSERT_TRUE(wait(result)) << c.status;
        EXPECT_EQ(result.success, c.success) << c.status;
        ASSERT_TRUE(result.response) << c.status;
        EXPECT_EQ(result.response->statusCode, c.status);
        EXPECT_FALSE(result.error) << c.status;
        EXPECT_FALSE(result.onMainThread);
    }
}

// With nothing listening, the send fails with an error, and the handler still runs off the main
// thread.
TEST_F(SlackWebhookTest, AnUnreachableServiceIsAFailureWithAnError) {
    LoopbackServer closed;
    closed.start();
    const std::string url = closed.baseURL() + kHookPath;
    closed.stop();
    SlackWebhookClient client(url);
    Result result;
    client.sendAttachment(booked(), into(result));
    ASSERT_TRUE(wait(result));
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.error);
    EXPECT_FALSE(result.onMainThread);
}

TEST_F(SlackWebhookTest, AnUnusableAddressOrTextSendsNothingAndReportsFailure) {
    // An empty address fails with an error and no response.
    SlackWebhookClient noAddress("");
    Result r1;
    noAddress.sendAttachment(booked(), into(r1));
    ASSERT_TRUE(wait(r1));
    EXPECT_FALSE(r1.success);
    ASSERT_TRUE(r1.error);
    EXPECT_FALSE(r1.response);

    // A text with a byte that is not UTF-8 cannot be encoded. It fails with a "json"-domain error,
    // and the test waits until quiet to confirm nothing reached the server.
    SlackAttachment broken("fb", "t", std::string("bad \xFF byte"));
    Result r2;
    postToSlack().sendAttachment(broken, into(r2));
    ASSERT_TRUE(wait(r2));
    EXPECT_FALSE(r2.success);
    ASSERT_TRUE(r2.error);
    EXPECT_EQ(r2.error->domain, "json");
    EXPECT_FALSE(r2.onMainThread);
    ASSERT_TRUE(quiet::untilQuiet());  // a post sent anyway would have arrived by now
    EXPECT_EQ(receivedCount(), 0u);
}

// The attachment is read during the send call, so changing the notice afterwards does not change
// what is posted.
TEST_F(SlackWebhookTest, TheAttachmentIsReadBeforeSendReturns) {
    booked().text = "first";
    Result result;
    postToSlack().sendAttachment(booked(), into(result));
    booked().text = "second";
    ASSERT_TRUE(wait(result));
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(json::parse(received[0].body)["attachments"][0]["text"], "first");
}

// Notices are global, so fields set before one post remain on later posts until they are replaced.
TEST_F(SlackWebhookTest, NoticesKeepWhatASenderSetUntilOverwritten) {
    stripeError().fields = std::vector<SlackAttachmentField>{{"Client Info", "Ann"}};
    stripeError().text = "one";
    postedAttachment(stripeError());
    stripeError().text = "two";
    json sent = postedAttachment(stripeError());
    EXPECT_EQ(sent["text"], "two");
    EXPECT_EQ(sent["fields"][0]["value"], "Ann");
    EXPECT_EQ(sent["title"], "Stripe Credit Card Error");
}

// Plain messages are escaped the same way as attachments. Sender overrides appear only when the
// client was built with them, under camelCase keys, with the emoji wrapped in colons.
TEST_F(SlackWebhookTest, PlainMessagesCarrySenderOverridesOnlyWhenGiven) {
    Result r1;
    postToSlack().sendMessage("hello <you>", into(r1));
    ASSERT_TRUE(wait(r1));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(json::parse(received.back().body), (json{{"text", "hello &lt;you&gt;"}}));
    }
    SlackWebhookClient full(server.baseURL() + kHookPath, "#ops", "bot", "tada", "https://a.example/i.png");
    Result r2;
    full.sendMessage("hi", into(r2));
    ASSERT_TRUE(wait(r2));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(json::parse(received.back().body), (json{{"channel", "#ops"},
                                                       {"username", "bot"},
                                                       {"iconEmoji", ":tada:"},
                                                       {"iconURL", "https://a.example/i.png"},
                                                       {"text", "hi"}}));
}

TEST_F(SlackWebhookTest, IconEmojiIsWrappedInColons) {
    struct Case {
        const char* given;
        const char* stored;
    };
    // A missing colon is added at whichever end lacks it. A lone ":" already counts as wrapped at
    // both ends and stays as it is.
    for (const auto& c : {Case{"tada", ":tada:"}, Case{":tada", ":tada:"}, Case{"tada:", ":tada:"},
                          Case{":", ":"}, Case{":tada:", ":tada:"}}) {
        SlackWebhookClient client("https://x.example/services/a", std::nullopt, std::nullopt, c.given, std::nullopt);
        EXPECT_EQ(client.iconEmoji(), std::optional<std::string>(c.stored)) << c.given;
    }
}
