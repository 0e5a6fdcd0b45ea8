// The sandbox's web pages as a browser gets them: the FAQ, the terms and a
// trainer's dashboard, whose key lives only as long as the log-in it came
// with.
#include "SandboxFixture.h"

#include <fstream>
#include <iterator>
#include <regex>

#include "render/Renderer.h"
#include "sandbox/Db.h"
#include "testing/Driver.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"

using namespace sandboxtest;

namespace {

// How long a page may take to show: its page process starts first, which
// on a loaded machine (and sanitized) takes seconds.
constexpr double kPageSeconds = 120;

struct Page {
    int status = 0;
    std::string type;
    std::string body;
    bool shows(const std::string& text) const { return body.find(text) != std::string::npos; }
};

class PagesTest : public SandboxTest {
protected:
    // Starts the sandbox afresh on Wednesday 12 June 2030, 10:00 local time,
    // so that the seeded sessions fall on known days.
    void pinClock() {
        // Value-initialised, so every field not set below (minutes, seconds, weekday) starts at
        // zero before mktime fills in the rest.
        std::tm tm{};
        // tm_year counts from 1900 and tm_mon from zero, so 130 and 5 give the year and the month
        // that the comment above names.
        tm.tm_year = 130;
        tm.tm_mon = 5;
        tm.tm_mday = 12;
        tm.tm_hour = 10;
        // A negative tm_isdst lets mktime decide whether daylight saving applies, so the result
        // stays 10:00 local time either way.
        tm.tm_isdst = -1;
        now = std::mktime(&tm);
        // The manual clock is set before the restart below, so the sandbox comes up already at the
        // pinned time and agrees with the fixture's `now`.
        foundation::clock().setManual(static_cast<double>(now.load()));
        startSandbox(true);
    }

    // Fetches a page over plain HTTP. It takes either a full address from a log-in reply or a bare
    // path. rfind(origin, 0) == 0 is a prefix test, so origin + "/faq" is sent as "/faq"; any
    // other string, including an empty one, is sent unchanged.
    Page open(const std::string& address) {
        const std::string path =
            address.rfind(box->origin(), 0) == 0 ? address.substr(box->origin().size()) : address;
        auto client = plainClient();
        auto res = client.Get(path.c_str());
        // When there is no reply at all, the result is the default Page with status 0, so the
        // status checks in the tests fail instead of reading an absent response.
        if (!res) return {};
        return {res->status, res->get_header_value("Content-Type"), res->body};
    }

    // The dashboard address a log-in reply gives, and the session's token.
    std::pair<std::string, std::string> trainerLogIn() {
        // value() with an empty default means a failed log-in yields two empty strings, which the
        // tests then assert against.
        auto reply = get("/api/login", {{"email", kTrainer}, {"password", kTrainerPassword}}).json();
        return {reply.value("url", ""), reply.value("access_token", "")};
    }

    // Books `trainer` `hours` from now (on the hour) for the account of `token`.
    JSON book(const std::string& token, const std::string& trainer, int hours, const std::string& comments,
              const std::string& type = "Boxing", const std::string& place = "75 9th Ave, New York, NY 10011") {
        // slotIn gives the date and start strings for the hour that lies `hours` ahead of the
        // sandbox clock.
        const auto [date, start] = slotIn(hours);
        auto cart = post("/api/cart", {{"access_token", token}, {"trainer_id", trainer}, {"date", date}, {"time", start},
                                       {"session_class_type", type}, {"location", place},
                                       {"comments", comments}})
                        .json();
        // If the cart step fails, its own reply comes back unchanged, so the caller sees the
        // cart's "result" and message and no booking is tried on an empty cart.
        if (cart["result"] != "success") return cart;
        // The booking takes whatever the cart step above put in, so the two calls must run in this
        // order.
        return post("/api/book", {{"access_token", token}, {"workout_size", "small-group"}}).json();
    }

    // The links on the page whose address holds `part`, in page order.
    static std::vector<std::string> links(const Page& page, const std::string& part) {
        // Compiled once because it is static. It captures only double-quoted href values, so
        // single-quoted or unquoted links are not collected.
        static const std::regex href("href=\"([^\"]*)\"");
        std::vector<std::string> out;
        for (auto it = std::sregex_iterator(page.body.begin(), page.body.end(), href); it != std::sregex_iterator(); ++it) {
            std::string link = (*it)[1];
            // Pages write & inside attributes as &amp;, and turning each one back gives an address
            // that open() can request. For example, "/history?key=k&amp;x=1" becomes
            // "/history?key=k&x=1".
            for (std::size_t at = link.find("&amp;"); at != std::string::npos; at = link.find("&amp;"))
                link.replace(at, 5, "&");
            // Matches `part` anywhere in the link, not only as a prefix.
            if (link.find(part) != std::string::npos) out.push_back(link);
        }
        return out;
    }
    static std::string linkWith(const Page& page, const std::string& part) {
        auto all = links(page, part);
        // Returns an empty string when no link matches; callers either assert on that or pass it
        // to open().
        return all.empty() ? std::string() : all.front();
    }

    // A refusal must be a 403 carrying the log-in-again text. It must also leak none of the
    // dashboard's greeting name, section titles or seeded clients' names.
    static void expectRefused(const Page& page) {
        EXPECT_EQ(page.status, 403);
        EXPECT_TRUE(page.shows("Please log in again.")) << page.body;
        for (const char* hidden : {"Lena", "Upcoming", "History", "Noor", "Sam"}) EXPECT_FALSE(page.shows(hidden)) << hidden;
    }
};

// The clock is pinned so that relative labels such as "Tomorrow" and the weekly and monthly counts
// come out fixed. The gold client books one more session on top of the seeded ones.
TEST_F(PagesTest, TheDashboardListsUpcomingSessionsAndHistoryFromTheState) {
    pinClock();
    const std::string gold = tokenFor(kGold, kGoldPassword);
    // The booking is 30 hours after the pinned 10:00, which is 16:00 the next day. The list below
    // expects that as "Tomorrow, ..., 4:00 PM" and places it first.
    ASSERT_EQ(book(gold, "t05", 30, "Knee is healing, go easy.")["result"], "success");
    const auto [address, token] = trainerLogIn();
    ASSERT_FALSE(address.empty());

    // `address` is a full URL; open() strips the origin and keeps the path and its key.
    const Page upcoming = open(address);
    ASSERT_EQ(upcoming.status, 200);
    EXPECT_EQ(upcoming.type, "text/html; charset=utf-8");
    EXPECT_TRUE(upcoming.shows("<link rel=\"stylesheet\" href=\"/style.css\">"));
    EXPECT_TRUE(upcoming.shows("Hello, Lena"));
    // This week runs from Monday 10 to Sunday 16 June.
    EXPECT_TRUE(upcoming.shows("3 sessions this week, 6 this month."));
    // Soonest first: the new booking, then the seeded ones; nothing past.
    const std::vector<std::string> order = {"Tomorrow, Jun 13, 4:00 PM",
                                            "Boxing &middot; Small group &middot; Robin H.",
                                            "75 9th Ave, New York, NY 10011",
                                            "&ldquo;<bdi>Knee is healing, go easy.</bdi>&rdquo;",
                                            "Friday, Jun 14, 7:00 PM",
                                            "Yoga &middot; Small group &middot; Noor C.",
                                            "&ldquo;<bdi>Bringing a friend; we both have mats.</bdi>&rdquo;",
                                            "Monday, Jun 17, 8:00 AM",
                                            "Boxing &middot; One-on-one &middot; Sam W."};
    // `at` moves to where each text was found, so every text must appear at or after the one
    // before it. This checks their order as well as their presence.
    std::size_t at = 0;
    for (const auto& text : order) {
        const auto found = upcoming.body.find(text, at);
        ASSERT_NE(found, std::string::npos) << text;
        at = found;
    }
    // "Running" belongs only to a past session and "stars" only to ratings, so their absence shows
    // that past sessions stay off the upcoming page.
    EXPECT_FALSE(upcoming.shows("Running"));
    EXPECT_FALSE(upcoming.shows("stars"));

    // History is reached through the dashboard's own link, which carries the key. A bare
    // "/history" is refused, as a later test shows.
    const std::string historyLink = linkWith(upcoming, "/history");
    ASSERT_FALSE(historyLink.empty());
    const Page history = open(historyLink);
    ASSERT_EQ(history.status, 200);
    EXPECT_TRUE(history.shows("Past sessions"));
    at = 0;
    // History lists the newest session first, and the order is checked in the same way as on the
    // upcoming page.
    for (const std::string text : {"Yesterday, Jun 11, 7:00 AM", "Running &middot; One-on-one &middot; Sam W.",
                                   "Not rated yet", "Saturday, Jun 8, 6:00 PM", "4 stars of 5", "Monday, Jun 3, 8:00 AM",
                                   "5 stars of 5", "&ldquo;<bdi>Tough and fun. My jab finally looks like a jab.</bdi>&rdquo;"}) {
        const auto found = history.body.find(text, at);
        ASSERT_NE(found, std::string::npos) << text;
        at = found;
    }
    // Nothing of the new, still upcoming booking may appear among past sessions.
    EXPECT_FALSE(history.shows("Robin"));
    // Each page links to the other.
    EXPECT_EQ(open(linkWith(history, "key=")).body, upcoming.body);

    // A session's own page.
    const Page session = open(linkWith(upcoming, "/sessions/"));
    // The first session link in page order belongs to the soonest session, the new booking, so its
    // page shows that booking's own fields.
    ASSERT_EQ(session.status, 200);
    for (const char* text : {"Boxing with Robin H.", "Tomorrow, Jun 13, 4:00 PM", "Class size: Small group",
                             "Place: 75 9th Ave, New York, NY 10011", "Knee is healing, go easy."})
        EXPECT_TRUE(session.shows(text)) << text;
    // The oldest past session is the rated one with a comment.
    const Page rated = open(links(history, "/sessions/").back());
    // The last session link on the history page is the oldest past session, because history runs
    // newest first.
    EXPECT_TRUE(rated.shows("Rating: <span class=\"stars\">5 stars of 5</span>")) << rated.body;

    // The style sheet is served at a fixed path that needs no key.
    const Page style = open("/style.css");
    EXPECT_EQ(style.status, 200);
    EXPECT_EQ(style.type, "text/css; charset=utf-8");
    EXPECT_TRUE(style.shows("body {"));
}

// A client's text with a long run and no space breaks within the page's
// column, every few characters, between whole characters; ordinary words
// stay whole.
TEST_F(PagesTest, LongRunsInClientTextsBreakWithinTheColumn) {
    pinClock();
    std::string run;  // 400 characters, no space: q000q001...q099
    // Each piece is "q" followed by three digits: k below 10 gets "00", otherwise "0". For
    // example, k=7 gives "q007" and k=42 gives "q042", and 100 pieces of 4 characters make 400.
    for (int k = 0; k < 100; ++k) run += "q" + std::string(k < 10 ? "00" : "0") + std::to_string(k);
    std::string thumbs;  // 40 thumbs with a skin tone: 8 bytes, one character each
    // 40 repeats of 8 bytes give 320 bytes.
    for (int k = 0; k < 40; ++k) thumbs += "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
    const std::string comment = "Knee is healing, go easy. " + run + " " + thumbs;
    const std::string gold = tokenFor(kGold, kGoldPassword);
    ASSERT_EQ(book(gold, "t05", 30, comment)["result"], "success");
    const auto [address, token] = trainerLogIn();
    const Page upcoming = open(address);
    ASSERT_EQ(upcoming.status, 200);

    std::string brokenRun;
    // The run is ASCII, so a <wbr> every 10 bytes is one every 10 characters, with none before the
    // first piece. 400 characters give 40 pieces and 39 breaks.
    for (std::size_t at = 0; at < run.size(); at += 10) brokenRun += (at ? "<wbr>" : "") + run.substr(at, 10);
    std::string brokenThumbs;
    // 80 bytes are ten 8-byte characters, so every break falls between whole characters. 320 bytes
    // give 4 pieces and 3 breaks.
    for (std::size_t at = 0; at < thumbs.size(); at += 80) brokenThumbs += (at ? "<wbr>" : "") + thumbs.substr(at, 80);
    // The words before the run must appear with no <wbr> inside them, which shows that only long
    // runs without spaces get broken.
    EXPECT_TRUE(upcoming.shows("&ldquo;<bdi>Knee is healing, go easy. " + brokenRun + " " + brokenThumbs + "</bdi>&rdquo;"))
        << upcoming.body;
    const Page session = open(linkWith(upcoming, "/sessions/"));
    EXPECT_TRUE(session.shows("Client&rsquo;s comments: <bdi>Knee is healing, go easy. " + brokenRun)) << session.body;

    // Shown on the smallest phone, the run wraps inside the view.
    testing::Driver driver(ui::Size{320, 568});
    // The web view fills the whole 320-point-wide screen, so only the page body's margins keep the
    // text between x 16 and x 304.
    auto controller = std::make_shared<ui::ViewController>();
    driver.setRoot(controller);
    auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 320, 568});
    controller->view()->addSubview(web);
    net::URLRequest request;
    request.url = address;
    web->loadRequest(request);
    // Waits until the first piece has a frame and loading has ended. A page still loading could
    // report frames that later move.
    ASSERT_TRUE(driver.runWhileProgress([&] { return web->frameOfText("q000").has_value() && !web->isLoading(); }, kPageSeconds));
    // A layout pass runs before measuring, so the frames match what is drawn.
    driver.layout();
    const auto first = web->frameOfText("q000");
    ASSERT_TRUE(first);
    // Each piece within the body's 16-pixel margins.
    for (const char* piece : {"q003q004", "q049", "q099"}) {
        const auto frame = web->frameOfText(piece);
        ASSERT_TRUE(frame) << piece << " in " << web->accessibilityText();
        // 320 minus the 16-point margin gives 304. The extra half point, like the 15.5 below,
        // allows for rounding of fractional positions.
        EXPECT_LE(frame->maxX(), 304.5) << piece;
        EXPECT_GE(frame->minX(), 15.5) << piece;
    }
    // The last piece lies below the first, so the run wrapped onto further lines instead of
    // running off the side.
    EXPECT_GT(web->frameOfText("q099")->minY(), first->maxY());
    // A content width above 320 would mean the page scrolls sideways.
    EXPECT_LE(web->scrollView().contentSize().width, 320);
    web->removeFromSuperview();
}

// With the trainer's valid key, a session of another trainer, or an id that has no session, gets a
// 404 that does not mention the other client.
TEST_F(PagesTest, ASessionOfAnotherTrainerOrNoneIsNotShown) {
    const auto [address, token] = trainerLogIn();
    // `base` is the address up to '?', and `key` is the query from '?' onward. base + "/sessions/"
    // + id + key therefore reuses the same valid key.
    const std::string base = address.substr(0, address.find('?'));
    const std::string key = address.substr(address.find('?'));
    // Casey's seeded sessions are with other trainers.
    const JSON casey = get("/api/workouts", {{"access_token", tokenFor(kClient, kClientPassword)}}).json()["data"];
    ASSERT_FALSE(casey.empty());
    // The ids are a real session of another trainer, an unused id, and a 13-digit id, which is
    // larger than a 32-bit integer can hold.
    for (const std::string& id : {casey[0]["id"].get<std::string>(), std::string("999999"), std::string("1234567890123")}) {
        const Page page = open(base + "/sessions/" + id + key);
        EXPECT_EQ(page.status, 404) << id;
        EXPECT_FALSE(page.shows("Casey")) << id;
    }
}

// Names and comments are the clients' own: the pages escape them.
TEST_F(PagesTest, ClientTextsAreEscaped) {
    // The new client's first name is markup. The pages show the escaped first name, then the last
    // name's first character (two bytes here), then a period.
    std::string token;
    {
        auto made = post("/api/signup", {{"firstname", "<img src=x onerror=alert(1)>"}, {"lastname", "\xC3\x89vora"},
                                         {"mobile", "212 510 4444"}, {"type", "User"}, {"email", "eve@sandbox.test"},
                                         {"password", "secret1"}})
                        .json();
        token = made.value("access_token", "");
        ASSERT_FALSE(token.empty()) << made.dump();
    }
    // A card token is made and attached to the new account before booking. If the token call
    // fails, the id is empty, and the cards call's result is asserted.
    const std::string card = postJSON("/payments/tokens",
                                      {{"number", "4242424242424242"}, {"cvc", "123"}, {"expMonth", 12}, {"expYear", 2099}},
                                      "pk_test")
                                 .json()
                                 .value("id", "");
    ASSERT_EQ(post("/api/cards", {{"access_token", token}, {"stripeToken", card}}).json()["result"], "success");
    // The class is one the trainer teaches, never the client's text; the
    // place is the client's.
    EXPECT_EQ(book(token, "t05", 36, "", "Yoga<b>")["result"], "error");
    // The class type with markup was refused just above, since it must be one the trainer teaches.
    // This booking's comment holds quotes, an ampersand and a script tag, and its place holds a
    // <b> tag.
    ASSERT_EQ(book(token, "t05", 36, "</p><script>alert(\"x\")</script> & 'more'", "Yoga",
                   "75 9th Ave <b>Gym</b>, New York, NY 10011")["result"],
              "success");

    const Page upcoming = open(trainerLogIn().first);
    ASSERT_EQ(upcoming.status, 200);
    // None of the raw markup openings may survive anywhere on the dashboard.
    for (const char* raw : {"<img", "<script", "<b>", "\"x\""}) EXPECT_FALSE(upcoming.shows(raw)) << raw;
    // The expected escapes are < as &lt;, > as &gt;, " as &quot;, & as &amp; and ' as &#39;.
    for (const char* shown : {"&lt;img src=x onerror=alert(1)&gt; \xC3\x89.",
                              "&lt;/p&gt;&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;more&#39;"})
        EXPECT_TRUE(upcoming.shows(shown)) << shown;
    const Page session = open(linkWith(upcoming, "/sessions/"));
    EXPECT_FALSE(session.shows("<script"));
    EXPECT_FALSE(session.shows("<img"));
    EXPECT_FALSE(session.shows("<b>"));
    EXPECT_TRUE(session.shows("&lt;b&gt;Gym&lt;/b&gt;"));
    // The session page's title joins the class type and the client's name, escaped the same way as
    // the body.
    EXPECT_TRUE(session.shows("<title>Yoga with &lt;img src=x onerror=alert(1)&gt; \xC3\x89.</title>"));
}

// Text that is not well-formed UTF-8 (overlong forms, surrogates, past
// U+10FFFF, cut short) is refused as it comes, with a 400 in the refusal's
// form: it is never stored, so the dashboard never serves it.
TEST_F(PagesTest, IllFormedTextIsRefusedAndNeverServed) {
    const std::string token = tokenFor(kGold, kGoldPassword);
    // Each entry pairs a label for SCOPED_TRACE with the bytes that must be refused.
    const std::vector<std::pair<const char*, std::string>> forms = {
        {"overlong slash", "a\xC0\xAF" "b"},
        {"overlong in three bytes", "\xE0\x80\xAF"},
        {"overlong in four bytes", "\xF0\x80\x80\xAF"},
        {"a surrogate", "x\xED\xA0\x80"},
        {"a surrogate pair", "\xED\xA0\xBD\xED\xB8\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80"},
        {"cut short", "caf\xC3"},
    };
    // The refusal's form is a 400 whose body is a JSON object with result "error", the message,
    // and an "errors" array holding exactly that one message.
    auto expectRefusal = [](const HTTPReply& reply, const std::string& message) {
        EXPECT_EQ(reply.status, 400);
        const JSON body = reply.json();
        ASSERT_TRUE(body.is_object()) << reply.body;
        EXPECT_EQ(body.value("result", ""), "error");
        EXPECT_EQ(body.value("message", ""), message);
        EXPECT_EQ(body.value("errors", JSON::array()), JSON::array({message}));
    };
    // One slot 36 hours out serves every attempt. Since each ill-formed booking is refused, the
    // slot is still free for the well-formed booking after the loop.
    const auto [date, start] = slotIn(36);
    for (const auto& [what, text] : forms) {
        SCOPED_TRACE(what);
        // Putting "Hello " first means the bad bytes sit inside the text, not at its start.
        expectRefusal(post("/api/cart", {{"access_token", token}, {"trainer_id", "t05"}, {"date", date},
                                         {"time", start}, {"session_class_type", "Yoga"},
                                         {"location", kNewYorkPlace}, {"comments", "Hello " + text}}),
                      "The comments is not readable text");
        // The same email is sent every round; each signup must still be refused with the First
        // Name message.
        expectRefusal(post("/api/signup", {{"firstname", text}, {"lastname", "Lee"}, {"mobile", "212 510 4445"},
                                           {"type", "User"}, {"email", "eve@sandbox.test"}, {"password", "secret1"}}),
                      "The First Name is not readable text");
        // The whole cart-then-book path must also fail, so no booking holds the bad text.
        EXPECT_NE(book(token, "t05", 36, "Hello " + text, "Yoga")["result"], "success");
    }
    // Well-formed text of any script and emoji goes through and is shown.
    ASSERT_EQ(book(token, "t05", 36, "Hello \xC3\xA9\xF0\x9F\x98\x80 \xE4\xBD\xA0", "Yoga")["result"], "success");
    const Page upcoming = open(trainerLogIn().first);
    ASSERT_EQ(upcoming.status, 200);
    EXPECT_TRUE(upcoming.shows("Hello \xC3\xA9\xF0\x9F\x98\x80 \xE4\xBD\xA0"));
    // None of the refused texts may reach the page in any form.
    for (const auto& [what, text] : forms) EXPECT_FALSE(upcoming.shows("Hello " + text)) << what;
}

// A dashboard link is its session's: opening it is a use of the session,
// and it ends with the session once that has been idle for 30 days.
TEST_F(PagesTest, ADashboardLinkLivesAndEndsWithItsSession) {
    // Two log-ins give two sessions, each with its own dashboard link and token.
    const auto [kept, keptToken] = trainerLogIn();
    const auto [left, leftToken] = trainerLogIn();
    ASSERT_FALSE(kept.empty());
    // Opening the kept link every 20 days keeps its session's idle time under 30 days. After three
    // steps, 60 days have passed and it still lives.
    for (int i = 0; i < 3; ++i) {
        advance(20 * 86400);
        EXPECT_EQ(open(kept).status, 200) << i;
    }
    // Sixty days on, the session whose page was opened lives...
    EXPECT_EQ(get("/api/profile", {{"access_token", keptToken}}).json().value("result", ""), "success");
    // ...and the other has ended, its link with it.
    expectRefused(open(left));
    // The session that was left untouched for 60 days has ended, so its token gets 401 as well.
    EXPECT_EQ(get("/api/profile", {{"access_token", leftToken}}).status, 401);
    // 31 days without a single use passes the 30-day limit and ends even the kept session.
    advance(31 * 86400);
    expectRefused(open(kept));
    EXPECT_EQ(get("/api/profile", {{"access_token", keptToken}}).status, 401);
}

// A comment is set apart from the page's English around it: one that ends
// in right-to-left words keeps its closing quote after them, at the line's
// end, not drawn between them. One of only line breaks is no comment.
TEST_F(PagesTest, CommentsAreSetApartAndOneOfOnlyLineBreaksIsNone) {
    pinClock();
    const std::string gold = tokenFor(kGold, kGoldPassword);
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D";  // two words
    ASSERT_EQ(book(gold, "t05", 30, "Fine, thanks " + hebrew)["result"], "success");
    // This comment, 33 hours ahead, holds only line breaks and a space, so it must show as no
    // comment.
    ASSERT_EQ(book(gold, "t05", 33, "\n\r\n \n")["result"], "success");
    const auto [address, token] = trainerLogIn();
    const Page upcoming = open(address);
    ASSERT_EQ(upcoming.status, 200);
    // The comment paragraph is marked left-to-right and its text is isolated in <bdi>, so the
    // closing quote stays after the right-to-left words.
    EXPECT_TRUE(upcoming.shows("<p class=\"comment\" dir=\"ltr\">&ldquo;<bdi>Fine, thanks " + hebrew + "</bdi>&rdquo;</p>"))
        << upcoming.body;
    // The whitespace-only comment gets no quoted block.
    EXPECT_FALSE(upcoming.shows("&ldquo;<bdi>\n")) << upcoming.body;
    const auto sessions = links(upcoming, "/sessions/");
    int none = 0;
    // Each true result adds 1, counting the session pages that show "none" for comments. The
    // whitespace-only booking must be among them.
    for (const auto& link : sessions) none += open(link).shows("Client&rsquo;s comments: <span class=\"empty\">none</span>");
    EXPECT_GE(none, 1);

    // Drawn: the closing quote's dark pixels lie right of the Hebrew words.
    testing::Driver driver(ui::Size{320, 568});
    auto controller = std::make_shared<ui::ViewController>();
    driver.setRoot(controller);
    auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 320, 4000});
    controller->view()->addSubview(web);
    net::URLRequest request;
    request.url = address;
    web->loadRequest(request);
    // The two words are split at their space so each can be located on its own.
    const std::string first = hebrew.substr(0, hebrew.find(' ')), second = hebrew.substr(hebrew.find(' ') + 1);
    ASSERT_TRUE(driver.runWhileProgress([&] { return web->frameOfText(first).has_value() && !web->isLoading(); }, kPageSeconds));
    driver.layout();
    const auto a = web->frameOfText(first), b = web->frameOfText(second), thanks = web->frameOfText("thanks");
    ASSERT_TRUE(a && b && thanks);
    // Both right-to-left words must lie wholly right of "thanks", because the left-to-right
    // paragraph puts them after the English.
    EXPECT_GE(std::min(a->minX(), b->minX()), thanks->maxX());
    const double end = std::max(a->maxX(), b->maxX());
    const auto surface = render::renderView(*web);
    int dark = 0;
    // Samples every half point from 0.5 to 9.5 points right of the words (19 columns), over the
    // top half of the first word's line, where the quote's marks sit. A red value below 160 counts
    // as dark.
    for (double x = end + 0.5; x < end + 10; x += 0.5)
        for (double y = a->minY(); y < a->minY() + a->height() / 2; y += 0.5)
            dark += render::pixelAtPoint(surface, {x, y}).r < 160;
    EXPECT_GT(dark, 0) << "no closing quote right of the Hebrew words";
    web->removeFromSuperview();
}

TEST_F(PagesTest, AWrongOrMissingKeyGetsOnlyTheLogInAgainPage) {
    const auto [address, token] = trainerLogIn();
    ASSERT_EQ(open(address).status, 200);
    // `base` is the path up to '?'. `key` is what follows "key=", and the + 4 skips those four
    // characters.
    const std::string path = address.substr(box->origin().size());
    const std::string base = path.substr(0, path.find('?'));
    const std::string key = path.substr(path.find("key=") + 4);
    const std::string client = tokenFor(kClient, kClientPassword);
    struct Case {
        const char* what;
        std::string path;
    };
    // The cases include a same-length wrong key, the real key cut to 63 characters, session tokens
    // used as keys, and the real key on other or absent accounts. They also include keyless
    // subpages and a 1000-character key.
    const std::vector<Case> cases = {
        {"no key", base},
        {"empty key", base + "?key="},
        {"wrong key", base + "?key=" + std::string(64, '0')},
        {"key cut short", base + "?key=" + key.substr(0, 63)},
        {"the access token as key", base + "?key=" + token},
        {"a client's token", base + "?key=" + client},
        {"another account", "/dashboard/1?key=" + key},
        {"an account that is not there", "/dashboard/99999999999?key=" + key},
        {"history without key", base + "/history"},
        {"a session without key", base + "/sessions/1"},
        {"an overlong key", base + "?key=" + std::string(1000, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets the same refusal page, so the reply does not show which part was wrong.
        expectRefused(open(c.path));
    }
}

// Two log-ins give two distinct keys. Logging one out ends only its own link, and the other ends
// only at its own logout.
TEST_F(PagesTest, EachLogInGetsItsOwnKeyWhichEndsWithItsSession) {
    const auto [first, firstToken] = trainerLogIn();
    const auto [second, secondToken] = trainerLogIn();
    ASSERT_FALSE(first.empty());
    ASSERT_NE(first, second);
    EXPECT_EQ(open(first).status, 200);
    EXPECT_EQ(open(second).status, 200);

    ASSERT_EQ(get("/api/logout", {{"access_token", firstToken}}).json()["result"], "success");
    expectRefused(open(first));
    EXPECT_EQ(open(second).status, 200);
    ASSERT_EQ(get("/api/logout", {{"access_token", secondToken}}).json()["result"], "success");
    expectRefused(open(second));
}

TEST_F(PagesTest, APasswordChangeEndsEveryDashboardKey) {
    const auto [other, otherToken] = trainerLogIn();
    const auto [own, ownToken] = trainerLogIn();
    // A session's profile carries the same dashboard address as its log-in reply.
    ASSERT_EQ(get("/api/profile", {{"access_token", ownToken}}).json()["data"]["trainerDashboardURL"], own);
    ASSERT_EQ(post("/api/changepassword", {{"access_token", ownToken}, {"password", "another-pass"}}).json()["result"],
              "success");
    // The password change ends the key of the other session as well as the key of the session that
    // made the change.
    expectRefused(open(other));
    expectRefused(open(own));
    // The session that changed it goes on, without a dashboard until it logs in again.
    auto profile = get("/api/profile", {{"access_token", ownToken}}).json();
    EXPECT_EQ(profile["result"], "success");
    // The session that made the change keeps working, but its profile no longer offers a dashboard
    // address.
    EXPECT_FALSE(profile["data"].contains("trainerDashboardURL"));
    // Logging in with the new password gives a fresh key that works.
    auto again = get("/api/login", {{"email", kTrainer}, {"password", "another-pass"}}).json();
    EXPECT_EQ(open(again.value("url", "")).status, 200);
}

// The SMS log-in gets no "url": the profile gives its session's address.
TEST_F(PagesTest, TheProfileOfATrainerSessionCarriesItsDashboardAddress) {
    // Asks the sandbox to send a code to the trainer's mobile number; the sandbox records sent
    // codes in smsCodes.
    ASSERT_EQ(get("/api/smscode", {{"action", "generate"}, {"mobile", "5550199"}}).json()["result"], "success");
    std::string code;
    {
        // consoleMutex guards smsCodes, and the code is the second member of the latest entry.
        std::lock_guard<std::mutex> lock(consoleMutex);
        ASSERT_FALSE(smsCodes.empty());
        code = smsCodes.back().second;
    }
    const std::string token =
        get("/api/smscode", {{"action", "verify"}, {"mobile", "5550199"}, {"code", code}}).json().value("access_token", "");
    ASSERT_FALSE(token.empty());
    const JSON data = get("/api/profile", {{"access_token", token}}).json()["data"];
    const std::string address = data.value("trainerDashboardURL", "");
    // rfind(..., 0) == 0 is a prefix test, so the address must start with the origin,
    // "/dashboard/", the user id and "?key=".
    EXPECT_EQ(address.rfind(box->origin() + "/dashboard/" + data["user_id"].get<std::string>() + "?key=", 0), 0u)
        << address;
    EXPECT_EQ(open(address).status, 200);
    // A password log-in made now gets a different key from the SMS session's, since each log-in
    // gets its own.
    EXPECT_NE(address, trainerLogIn().first);
    // Clients get none.
    EXPECT_FALSE(get("/api/profile", {{"access_token", tokenFor(kClient, kClientPassword)}})
                     .json()["data"]
                     .contains("trainerDashboardURL"));
}

// A state file from before keys belonged to log-ins: one key per account
// for good, in clear.
TEST_F(PagesTest, AnOlderStateFileLosesItsPermanentKeys) {
    // The sandbox is stopped so its database can be edited directly.
    box->stop();
    {
        sandbox::Db db(box->databasePath());
        // Moves the schema back to its older form. The per-session dashboard column and its index
        // leave tokens, and a per-account key column is added with the same string in every
        // account.
        db.script("DROP INDEX tokens_by_dashboard; ALTER TABLE tokens DROP COLUMN dashboard; "
                  "ALTER TABLE accounts ADD COLUMN dashboard_key TEXT NOT NULL DEFAULT ''; "
                  "UPDATE accounts SET dashboard_key = 'permanent-key'");
    }
    startSandbox();
    // After the restart, the old per-account key opens no dashboard.
    expectRefused(open("/dashboard/3?key=permanent-key"));
    EXPECT_EQ(open(trainerLogIn().first).status, 200);
    // Closed, as at the simulator's end.
    const std::string file = box->databasePath();
    // Resetting closes the sandbox, so its writes reach the files before they are read.
    box.reset();
    std::string bytes;
    // The database file and its "-wal" companion are read as raw bytes; a file that is absent adds
    // nothing.
    for (const char* suffix : {"", "-wal"}) {
        std::ifstream in(file + suffix, std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The old key string must not remain anywhere in either file.
    EXPECT_EQ(bytes.find("permanent-key"), std::string::npos);
}

TEST_F(PagesTest, TheFAQAndTermsAnswerWhatAClientAsks) {
    const Page faq = open("/faq");
    ASSERT_EQ(faq.status, 200);
    EXPECT_EQ(faq.type, "text/html; charset=utf-8");
    EXPECT_TRUE(faq.shows("<link rel=\"stylesheet\" href=\"/style.css\">"));
    for (const char* text : {"<h1>Frequently asked questions</h1>", "<h2 id=\"booking\">How do I book a trainer?</h2>",
                             "<h2 id=\"cancelling\">Can I cancel a session?</h2>", "<b>within 12 hours</b>",
                             "<h2 id=\"passports\">What is a passport?</h2>", "4 sessions a month for $169",
                             "8 sessions a month for $319", "the $55 of a single session",
                             "<h2 id=\"promo-codes\">How do promo codes work?</h2>", "<b>+ Promo Code?</b>",
                             "<h2 id=\"cards\">Which cards can I use, and is my card safe?</h2>",
                             "<a href=\"#cancelling\">", "<a href=\"/terms#cancelling\">", "<a href=\"/terms\">",
                             "at least 2 hours ahead"})
        EXPECT_TRUE(faq.shows(text)) << text;

    const Page terms = open("/terms");
    ASSERT_EQ(terms.status, 200);
    for (const char* text : {"<h1>Terms and conditions</h1>", "<h2 id=\"cancelling\">3. Cancelling</h2>",
                             "within 12 hours of their start", "<h2 id=\"passports\">4. Passports</h2>",
                             "<h2 id=\"payment\">5. Payment and cards</h2>", "<h2 id=\"promo-codes\">6. Promo codes</h2>",
                             "<a href=\"/faq\">", "<a href=\"#payment\">"})
        EXPECT_TRUE(terms.shows(text)) << text;
    // Neither static page may carry a script.
    EXPECT_FALSE(faq.shows("<script"));
    EXPECT_FALSE(terms.shows("<script"));
}

// The FAQ, the terms and the dashboard as the web view's engine draws them,
// the dashboard's links followed in the view.
TEST_F(PagesTest, TheFAQTermsAndDashboardShowInTheWebView) {
    pinClock();
    const auto [address, token] = trainerLogIn();
    testing::Driver driver(ui::Size{375, 667});
    auto controller = std::make_shared<ui::ViewController>();
    driver.setRoot(controller);
    auto web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 667});
    controller->view()->addSubview(web);
    // Repeats layout until the view is not busy and the text has a frame, for at most
    // kPageSeconds. Laying out each round keeps the frames current.
    const auto shows = [&](const std::string& text) {
        return driver.runUntil([&] {
            driver.layout();
            return !web->isBusy() && web->frameOfText(text).has_value();
        }, kPageSeconds);
    };
    net::URLRequest request;
    request.url = box->origin() + "/faq";
    web->loadRequest(request);
    ASSERT_TRUE(shows("How do I book a trainer?")) << web->accessibilityText();
    EXPECT_TRUE(shows("Frequently asked questions"));

    request.url = box->origin() + "/terms";
    web->loadRequest(request);
    ASSERT_TRUE(shows("Terms and conditions")) << web->accessibilityText();
    EXPECT_TRUE(shows("1. The service"));

    request.url = address;
    web->loadRequest(request);
    ASSERT_TRUE(shows("Hello, Lena")) << web->accessibilityText();
    EXPECT_TRUE(shows("Upcoming sessions"));
    // The link, tapped where it shows (once more, as a person would, if the
    // page moved under the finger while its style arrived).
    bool followed = false;
    // Up to 4 taps, each waiting a quarter of kPageSeconds (30 s), so the tries together stay
    // within 120 s.
    for (int tries = 0; tries < 4 && !followed; ++tries) {
        // The link's frame is read again on every try, since the page may have moved since the
        // last tap.
        const auto history = web->frameOfText("History");
        ASSERT_TRUE(history);
        // Converts the link's centre from the web view's coordinates into those the driver taps
        // in.
        driver.tap(web->convertPoint({history->midX(), history->midY()}, nullptr));
        followed = driver.runUntil([&] {
            driver.layout();
            return !web->isBusy() && web->frameOfText("Past sessions").has_value();
        }, kPageSeconds / 4);
    }
    EXPECT_TRUE(followed) << web->accessibilityText();
    web->removeFromSuperview();
}

}  // namespace
