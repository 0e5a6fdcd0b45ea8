// The web view with its engine: pages load, draw and run their scripts in
// the page process; taps, typing and swipes reach them; a page that breaks
// its process ends that process alone. Pages come from a loopback server
// this test starts; each test waits for what it checks, with bounds a loaded
// two-core machine meets (the engine and its display start in seconds).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "support/LoopbackServer.h"
#include "support/RawServer.h"
#include "support/ScreenFixture.h"
#include "support/TempFolder.h"
#include "web/PageProcess.h"
#include "foundation/Date.h"
#include "ui/DatePicker.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "ui/WebView.h"

namespace {

constexpr double kSeconds = 120;

bool alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

// The processes below `root` (its children, theirs, and so on).
std::vector<pid_t> descendants(pid_t root) {
    std::map<pid_t, pid_t> parents;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        pid_t parent = 0;
        rest >> state >> parent;
        parents[std::stoi(name)] = parent;
    }
    std::vector<pid_t> out{root};
    for (std::size_t i = 0; i < out.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == out[i]) out.push_back(pid);
    out.erase(out.begin());
    return out;
}

// What the process's descriptors point at ("socket:[N]", paths).
std::vector<std::string> openFiles(pid_t pid) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code gone;
        const auto target = std::filesystem::read_symlink(entry.path(), gone);
        if (!gone) out.push_back(target.string());
    }
    return out;
}

class WebEngineTest : public screentest::ScreenTest {
public:
    WebEngineTest() : ScreenTest("/tmp/trevalyne-webengine-XXXXXX") {}

    void SetUp() override {
        ScreenTest::SetUp();
        server.server().Get(R"(/page/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            auto it = pages.find(req.matches[1]);
            if (it == pages.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second.first, it->second.second);
        });
        server.server().Get("/form", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            forms.emplace_back(req.params.begin(), req.params.end());
            res.set_content("<p>Form sent</p>", "text/html");
        });
        // A page sent as a download (Content-Disposition: attachment).
        server.server().Get(R"(/attached/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            auto it = pages.find(req.matches[1]);
            if (it == pages.end()) {
                res.status = 404;
                return;
            }
            res.set_header("Content-Disposition", "attachment; filename=\"" + std::string(req.matches[1]) + "\"");
            res.set_content(it->second.first, it->second.second);
        });
        server.server().Get("/sent", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            submitted.push_back(req.get_param_value("name"));
            res.set_content("<p>Thanks, " + req.get_param_value("name") + "</p>", "text/html");
        });
        server.start();
    }

    void serve(const std::string& name, const std::string& body, const std::string& type = "text/html") {
        std::lock_guard lock(mutex);
        pages[name] = {body, type};
    }
    std::string address(const std::string& name) const { return server.baseURL() + "/page/" + name; }

    std::shared_ptr<ui::WebView> makeView() {
        auto view = std::make_shared<ui::WebView>(driver->window().bounds());
        driver->window().addSubview(view);
        driver->layout();
        return view;
    }
    void load(ui::WebView& view, const std::string& url) {
        net::URLRequest request;
        request.url = url;
        view.loadRequest(request);
    }
    // Until the page shows `text`, and has answered all it was sent.
    bool waitForText(ui::WebView& view, const std::string& text) {
        return pumpWhileProgress([&] {
            driver->layout();
            return !view.isBusy() && view.frameOfText(text).has_value();
        }, kSeconds);
    }
    bool waitFailed(ui::WebView& view) {
        return pumpWhileProgress([&] {
            driver->layout();
            return !view.failureLabel().isHidden() && !view.isBusy();
        }, kSeconds);
    }
    bool waitIdle(ui::WebView& view) {
        return pumpWhileProgress([&] { return !view.isBusy(); }, kSeconds);
    }
    ui::Rect at(ui::WebView& view, const std::string& text) {
        auto frame = view.frameOfText(text);
        EXPECT_TRUE(frame.has_value()) << "\"" << text << "\" is not shown; the page shows: " << view.accessibilityText();
        return frame.value_or(ui::Rect{});
    }
    void tapText(ui::WebView& view, const std::string& text) {
        const ui::Rect frame = at(view, text);
        driver->tap(view.convertPoint({frame.midX(), frame.midY()}, nullptr));
    }

    // A page cut short: what came shows and is read, and the note that the
    // rest could not be shown covers none of it.
    void expectShownBesideTheNote(ui::WebView& view, const std::string& text) {
        driver->layout();
        EXPECT_FALSE(view.failureLabel().isHidden());
        const auto words = view.frameOfText(text);
        ASSERT_TRUE(words.has_value()) << view.accessibilityText();
        EXPECT_NE(view.accessibilityText().find(text), std::string::npos);
        const ui::Rect note = view.failureLabel().frame();
        EXPECT_FALSE(note.intersects(*words));
        EXPECT_FALSE(note.intersects(view.visibleArea())) << "the note lies over the page";
        EXPECT_TRUE(view.bounds().contains({note.midX(), note.midY()}));
    }

    // A finger put down at `from`, moved to `to` in steps, and lifted.
    void drag(ui::Point from, ui::Point to) {
        auto& window = driver->window();
        window.sendTouch(ui::TouchPhase::Began, from);
        for (int i = 1; i <= 5; ++i)
            window.sendTouch(ui::TouchPhase::Moved, {from.x + (to.x - from.x) * i / 5, from.y + (to.y - from.y) * i / 5});
        window.sendTouch(ui::TouchPhase::Ended, to);
        driver->runUntilIdle();
    }

    LoopbackServer server;
    std::mutex mutex;
    std::map<std::string, std::pair<std::string, std::string>> pages;
    std::vector<std::string> submitted;
    std::vector<std::map<std::string, std::string>> forms;  // each form sent to /form, by field
};

const char* kHead = "<!doctype html><meta name=viewport content='width=device-width'>"
                    "<style>body{font:16px sans-serif;margin:8px}</style>";

TEST_F(WebEngineTest, PagesThatOnceLostTheirWordsShowThemWhereABrowserDraws) {
    // Each page has its words checked by where they are drawn (view points).
    struct Case {
        std::string name, body, waitFor;
        std::function<void(WebEngineTest&, ui::WebView&)> check;
    };
    const std::vector<Case> cases = {
        {"flex",
         "<style>.row{display:flex;justify-content:space-between}</style>"
         "<div class=row><span>Basic, 4 sessions</span><span>$180</span></div>"
         "<div class=row><span>Premium, 8 sessions</span><span>$320</span></div>",
         "Premium",
         [](WebEngineTest& t, ui::WebView& v) {
             const ui::Rect basic = t.at(v, "Basic, 4 sessions"), price = t.at(v, "$180"), premium = t.at(v, "Premium");
             EXPECT_NEAR(price.minY(), basic.minY(), 1);
             EXPECT_GT(price.minX(), basic.maxX() + 100);
             EXPECT_GE(premium.minY(), basic.maxY() - 1);
         }},
        {"colours",
         "<div style='background:color-mix(in srgb, #0a3d62 70%, black);color:white;padding:8px'>White on mixed</div>"
         "<div style='background:lab(30% 20 -40);color:white;padding:8px'>White on lab</div>",
         "White on lab",
         [](WebEngineTest& t, ui::WebView& v) {
             EXPECT_GT(t.at(v, "White on lab").minY(), t.at(v, "White on mixed").maxY());
         }},
        {"box",
         "<div style='height:60px;overflow-y:auto;border:1px solid'><p>Line one</p><p>Line two</p><p>Line three</p>"
         "<p>Line four</p><p>Line five</p></div><p>After the box</p>",
         "After the box",
         [](WebEngineTest& t, ui::WebView& v) {
             EXPECT_TRUE(v.frameOfText("Line one").has_value());
             EXPECT_FALSE(v.frameOfText("Line five").has_value());  // clipped by its box
             EXPECT_GT(t.at(v, "After the box").minY(), t.at(v, "Line one").minY() + 55);
         }},
        {"counters",
         "<style>body{counter-reset:c} h2{counter-increment:c;font-size:16px} h2::before{content:counter(c) '. '}"
         "</style><h2>Service</h2><p>Plain</p>",
         "Service",
         [](WebEngineTest& t, ui::WebView& v) {
             // The number before it pushes the word right of the paragraph's start.
             EXPECT_GT(t.at(v, "Service").minX(), t.at(v, "Plain").minX() + 10);
         }},
        {"ch",
         "<article style='max-width:20ch'>one two three four five six seven eight nine ten eleven twelve</article>",
         "twelve",
         [](WebEngineTest& t, ui::WebView& v) {
             const ui::Rect one = t.at(v, "one"), two = t.at(v, "two"), twelve = t.at(v, "twelve");
             EXPECT_NEAR(two.minY(), one.minY(), 1);  // several words a line
             EXPECT_GT(twelve.minY(), one.maxY());    // and more than one line
             EXPECT_LT(twelve.maxX(), 260);
         }},
        {"svg",
         "<svg width=200 height=80><rect width=200 height=80 fill='#cde'/><text x=10 y=40>Chart</text></svg>"
         "<p>Below the chart</p>",
         "Below the chart",
         [](WebEngineTest& t, ui::WebView& v) {
             EXPECT_TRUE(v.frameOfText("Chart").has_value());
             EXPECT_GT(t.at(v, "Below the chart").minY(), 80);
         }},
        {"opacity-transform",
         "<p style='opacity:.6'>Faded words</p><div style='transform:translateX(120px)'>Moved words</div>",
         "Moved words",
         [](WebEngineTest& t, ui::WebView& v) {
             EXPECT_TRUE(v.frameOfText("Faded words").has_value());
             EXPECT_NEAR(t.at(v, "Moved words").minX(), t.at(v, "Faded words").minX() + 120, 2);
         }},
        {"tabs", "<pre>a\tb</pre>", "b",
         [](WebEngineTest& t, ui::WebView& v) {
             // A tab stop eight characters on.
             EXPECT_GT(t.at(v, "b").minX() - t.at(v, "a").minX(), 6 * t.at(v, "a").width());
         }},
        {"script", "<p id=s></p><script>document.getElementById('s').textContent = 'Written by ' + 'a script';</script>",
         "Written by a script", [](WebEngineTest&, ui::WebView&) {}},
        // Words under what paints over them are hidden, under what is
        // transparent where they lie shown: a canvas of snow over the whole
        // page with a patch drawn over one line, an image clear on its left
        // and drawn on its right, a wholly clear image, fields and a button.
        {"drawn-over",
         "<style>.o{position:relative;height:40px} .o>*{position:absolute;left:0;top:0}</style>"
         "<p>Under the snow</p><p id=patch>Under a painted patch</p>"
         "<div class=o><span>Clear glass</span><span style='left:160px'>Frosted</span><img id=half></div>"
         "<div class=o><span>Behind a clear image</span><img id=clear style='width:300px;height:40px'></div>"
         "<div class=o><label>Email address</label><input style='background:transparent;width:280px;height:36px'></div>"
         "<div class=o><label>Under a white field</label><input style='background:#fff;width:280px;height:36px'></div>"
         "<div class=o><span>Under a clear button</span>"
         "<button style='width:280px;height:36px;background:none;border:0'></button></div>"
         "<div class=o><span>Under a plain field</span><input style='width:280px;height:36px'></div>"
         "<div class=o><span>Under a plain button</span><button style='width:280px;height:36px'></button></div>"
         "<div class=o><span>Under a plain list</span><select style='width:280px;height:36px'></select></div>"
         "<canvas id=snow style='position:fixed;left:0;top:0;pointer-events:none;z-index:9'></canvas>"
         "<canvas id=flakes style='position:fixed;left:0;top:0;z-index:8'></canvas><script>"
         "const picture = (w, h, paint) => { const c = document.createElement('canvas'); c.width = w; c.height = h;"
         " paint(c.getContext('2d')); return c.toDataURL() };"
         "half.src = picture(300, 40, g => { g.fillStyle = '#fff'; g.fillRect(150, 0, 150, 40) });"
         "clear.src = picture(1, 1, g => {});"
         "for (const c of [snow, flakes]) { c.width = innerWidth; c.height = innerHeight }"
         "const g = snow.getContext('2d'); g.fillStyle = '#fff';"
         "for (let x = 3; x < innerWidth; x += 37) for (let y = 5; y < innerHeight; y += 41) g.fillRect(x, y, 2, 2);"
         "const r = patch.getBoundingClientRect(); g.fillRect(r.left, r.top, r.width, r.height);"
         "flakes.getContext('2d').fillRect(innerWidth - 4, innerHeight - 4, 2, 2)</script>",
         "Under the snow",
         [](WebEngineTest& t, ui::WebView& v) {
             ASSERT_TRUE(t.waitForText(v, "Email address")) << v.accessibilityText();
             for (const char* shown : {"Clear glass", "Behind a clear image", "Under a clear button"})
                 EXPECT_TRUE(v.frameOfText(shown).has_value()) << shown << "; the page shows: " << v.accessibilityText();
             for (const char* hidden : {"Under a painted patch", "Frosted", "Under a white field", "Under a plain field",
                                        "Under a plain button", "Under a plain list"})
                 EXPECT_FALSE(v.frameOfText(hidden).has_value()) << hidden;
         }},
        // A filled password field shows dots: neither its value nor its hint is read.
        {"password",
         "<input type=password value=hunter2 placeholder='Your password'><input type=password placeholder='Empty one'>"
         "<p>After the fields</p>",
         "After the fields",
         [](WebEngineTest&, ui::WebView& v) {
             EXPECT_TRUE(v.frameOfText("Empty one").has_value()) << v.accessibilityText();
             EXPECT_FALSE(v.frameOfText("Your password").has_value()) << v.accessibilityText();
             EXPECT_FALSE(v.frameOfText("hunter2").has_value());
         }},
        // A list box shows its rows as words, each on its own row; those
        // scrolled out of it are not shown.
        {"list-box",
         "<select size=3 style='font-size:16px'><option>Monday morning</option><option>Tuesday noon</option>"
         "<optgroup label='Later'><option>Friday night</option><option>Saturday</option></optgroup></select>"
         "<select multiple><option>Squats</option><option selected>Lunges</option></select>",
         "Lunges",
         [](WebEngineTest& t, ui::WebView& v) {
             const ui::Rect monday = t.at(v, "Monday morning"), tuesday = t.at(v, "Tuesday noon"), later = t.at(v, "Later");
             EXPECT_GE(tuesday.minY(), monday.maxY() - 1);
             EXPECT_GE(later.minY(), tuesday.maxY() - 1);
             EXPECT_NEAR(tuesday.minX(), monday.minX(), 1);
             EXPECT_FALSE(v.frameOfText("Friday night").has_value()) << v.accessibilityText();
             EXPECT_LT(t.at(v, "Squats").maxY(), t.at(v, "Lunges").minY() + 1);
         }},
    };
    auto view = makeView();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.name, std::string(kHead) + c.body);
        load(*view, address(c.name));
        ASSERT_TRUE(waitForText(*view, c.waitFor)) << view->accessibilityText();
        c.check(*this, *view);
    }
    EXPECT_TRUE(view->showsPage());
    // One page process served them all.
    EXPECT_GT(view->processId(), 0);
}

TEST_F(WebEngineTest, TapsTypingAndSwipesReachThePage) {
    serve("start", std::string(kHead) +
                       "<p><a href='#far'>To the far end</a></p><p><a href='/page/second'>Second page</a></p>"
                       "<style>#a:not(:checked) ~ .answer{display:none}</style>"
                       "<input type=checkbox id=a hidden><label for=a>How do I book?</label>"
                       "<p class=answer>Choose a trainer and a time.</p>"
                       "<div style='height:2000px'></div><p id=far>The far end</p>"
                       "<div style='height:1000px'></div>");
    serve("second", std::string(kHead) + "<p>Second page words</p>"
                                         "<form action='/sent'><input name=name placeholder='Your name'></form>"
                                         "<div id=box style='height:60px;overflow-y:auto;border:1px solid'>"
                                         "<p>Box one</p><p>Box two</p><p>Box three</p><p>Box four</p><p>Box five</p></div>"
                                         "<div style='width:200px;overflow-x:auto;white-space:nowrap;border:1px solid'>"
                                         "Wide start <span style='margin-left:600px'>Wide end</span></div>"
                                         "<div style='height:3000px'></div><p>Bottom words</p>");
    auto view = makeView();
    load(*view, address("start"));
    ASSERT_TRUE(waitForText(*view, "How do I book?"));
    EXPECT_FALSE(view->frameOfText("Choose a trainer").has_value());
    // A label of a hidden checkbox opens its answer.
    tapText(*view, "How do I book?");
    EXPECT_TRUE(waitForText(*view, "Choose a trainer and a time."));
    // An anchor: the page scrolls to it.
    tapText(*view, "To the far end");
    EXPECT_TRUE(waitForText(*view, "The far end"));
    EXPECT_FALSE(view->frameOfText("Second page").has_value());
    // Swiping down brings the top back.
    view->scrollView().userScroll({0, -5000});
    ASSERT_TRUE(waitForText(*view, "Second page"));
    tapText(*view, "Second page");
    ASSERT_TRUE(waitForText(*view, "Second page words"));
    EXPECT_EQ(view->url(), address("second"));

    // A box of its own height scrolls under the finger, the page stays.
    EXPECT_FALSE(view->frameOfText("Box five").has_value());
    const ui::Rect box = at(*view, "Box one");
    const ui::Point from = view->convertPoint({box.midX(), box.midY() + 10}, nullptr);
    drag(from, {from.x, from.y - 200});
    EXPECT_TRUE(waitForText(*view, "Box five"));
    EXPECT_TRUE(view->frameOfText("Second page words").has_value());
    // Sideways, the wide box moves.
    EXPECT_FALSE(view->frameOfText("Wide end").has_value());
    const ui::Rect wide = at(*view, "Wide start");
    const ui::Point side = view->convertPoint({wide.midX(), wide.midY()}, nullptr);
    drag(side, {side.x - 300, side.y});
    drag(side, {side.x - 300, side.y});
    EXPECT_TRUE(waitForText(*view, "Wide end"));
    // The page scrolls with a swipe up, as far as it goes.
    view->scrollView().userScroll({0, 10000});
    EXPECT_TRUE(waitForText(*view, "Bottom words"));
    EXPECT_GT(view->scrollView().contentOffset().y, 2000);
    view->scrollView().userScroll({0, -10000});
    ASSERT_TRUE(waitForText(*view, "Your name"));

    // Typing goes to the field tapped, and the return key sends its form.
    tapText(*view, "Your name");
    ASSERT_TRUE(waitIdle(*view));
    EXPECT_TRUE(view->isFirstResponder());
    driver->typeText("Lena M.");
    ASSERT_TRUE(waitForText(*view, "Lena M."));
    driver->pressReturn();
    ASSERT_TRUE(waitForText(*view, "Thanks, Lena M."));
    std::lock_guard lock(mutex);
    EXPECT_EQ(submitted, std::vector<std::string>{"Lena M."});
}

// A page whose key and input handlers are slow (each key takes the page a
// while): keys typed and a tap on the next field at once, as a quick typist
// does; every key reaches the field that had the focus when it was typed.
TEST_F(WebEngineTest, KeysReachTheFieldTheyWereTypedIntoHoweverSlowThePage) {
    serve("slow-keys", std::string(kHead) +
                           "<meta charset=utf-8><style>input{display:block;width:300px;height:40px;margin:0 0 20px;box-sizing:border-box}"
                           "</style><form action='/form'><input name=name><input name=email type=email>"
                           "<input name=pass type=password><input name=phone type=tel><button>Send</button></form><script>"
                           "const slow = () => { const end = performance.now() + 25; while (performance.now() < end); };"
                           "for (const kind of ['keydown', 'keypress', 'input', 'keyup']) addEventListener(kind, slow, true)"
                           "</script>");
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"name", "Zo\u00eb Ann"}, {"email", "zoe@example.com"}, {"pass", "s3cret!00"}, {"phone", "+1 212 555 0100"}};
    struct Case {
        std::string name;
        bool keyAtATime;  // each character its own key press, as a typist types
    };
    auto view = makeView();
    for (const Case& c : {Case{"whole", false}, Case{"key at a time", true}}) {
        SCOPED_TRACE(c.name);
        load(*view, address("slow-keys"));
        ASSERT_TRUE(pump([&] { return !view->isLoading() && !view->isBusy() && view->showsPage(); }, kSeconds));
        // The fields lie 60 points apart from the top (8 points of margin).
        const auto tapField = [&](std::size_t i) {
            driver->tap(view->convertPoint({150, view->visibleArea().y() + 8 + 20 + 60.0 * double(i)}, nullptr));
        };
        tapField(0);
        ASSERT_TRUE(waitIdle(*view));
        ASSERT_TRUE(view->isFirstResponder());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // The next field is tapped as soon as the last key is typed.
            if (i > 0) tapField(i);
            const std::string& text = fields[i].second;
            if (c.keyAtATime) {
                for (std::size_t at = 0; at < text.size();) {
                    std::size_t next = at + 1;
                    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
                    driver->typeText(text.substr(at, next - at));
                    at = next;
                }
            } else {
                driver->typeText(text);
            }
        }
        driver->pressReturn();
        ASSERT_TRUE(waitForText(*view, "Form sent")) << view->accessibilityText();
        std::lock_guard lock(mutex);
        ASSERT_EQ(forms.size(), 1u);
        for (const auto& [field, text] : fields) EXPECT_EQ(forms.front()[field], text) << field;
        forms.clear();
    }
}

// A tap whose handler keeps the page busy for seconds: the keys typed after
// it, and the next tap, wait for it however long the page takes, and each
// key lands in the field chosen before it.
TEST_F(WebEngineTest, KeysAndTapsWaitForATapsSlowHandler) {
    serve("slow-tap", std::string(kHead) +
                          "<style>input{display:block;width:300px;height:40px;margin:0 0 20px;box-sizing:border-box}"
                          "</style><input id=z><input id=a><input id=b><p id=o>Nothing typed</p><script>"
                          "a.oninput = b.oninput = () => o.textContent = 'First ' + a.value + ' second ' + b.value;"
                          "a.addEventListener('click', () => { const end = Date.now() + 7000; while (Date.now() < end); });"
                          "</script>");
    auto view = makeView();
    load(*view, address("slow-tap"));
    ASSERT_TRUE(pump([&] { return !view->isLoading() && !view->isBusy() && view->showsPage(); }, kSeconds));
    const auto tapField = [&](int i) {
        driver->tap(view->convertPoint({150, view->visibleArea().y() + 8 + 20 + 60.0 * i}, nullptr));
    };
    tapField(0);
    ASSERT_TRUE(waitIdle(*view));
    ASSERT_TRUE(view->isFirstResponder());
    // Hurried: each at once after the last.
    tapField(1);
    driver->typeText("alpha");
    tapField(2);
    driver->typeText("bravo");
    ASSERT_TRUE(waitForText(*view, "ravo")) << view->accessibilityText();
    EXPECT_TRUE(view->frameOfText("First alpha second bravo").has_value()) << view->accessibilityText();
}

// What a phone's web view does with touches and keys, and with what a page
// asks of it: each page is driven as a person would and checked by what it
// then shows.
TEST_F(WebEngineTest, APhonesWebViewTakesTouchesKeysAndThePagesRequests) {
    // A page of another origin (another port) for the frame's button.
    LoopbackServer other;
    other.server().Get("/framed", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(kHead) +
                            "<button style='width:280px;height:80px' "
                            "onclick=\"parent.postMessage('Pressed in the frame', '*')\">Frame button</button>",
                        "text/html");
    });
    other.server().Get("/asking", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(kHead) + "<button style='width:280px;height:60px' "
                                             "onclick=\"alert('From the frame')\">Frame alert</button>",
                        "text/html");
    });
    other.start();
    // Alerts need a screen to show on.
    auto screen = std::make_shared<ui::ViewController>();
    driver->setRoot(screen);
    driver->layout();
    auto view = std::make_shared<ui::WebView>(screen->view()->bounds());
    screen->view()->addSubview(view);
    driver->layout();

    const auto tapPage = [&](double x, double y) {
        driver->tap(view->convertPoint({x, y + view->visibleArea().y()}, nullptr));
        ASSERT_TRUE(waitIdle(*view));
    };
    const auto tapWords = [&](const std::string& text) {
        ASSERT_TRUE(waitForText(*view, text)) << view->accessibilityText();
        tapText(*view, text);
        ASSERT_TRUE(waitIdle(*view));
    };
    const auto waitForAlert = [&](const std::string& message) {
        ASSERT_TRUE(pump([&] {
            driver->layout();
            auto alert = driver->presentedAlert();
            return alert.has_value() && alert->message == message;
        }, kSeconds)) << message;
    };
    const auto answer = [&](const std::string& title) {
        driver->tapAlertAction(title);
        driver->settle();
    };
    struct Case {
        std::string name, body;
        std::function<void()> act;
        std::string shows;
        std::vector<std::string> hidden = {};
    };
    const std::vector<Case> cases = {
        {"svg-icon",
         "<button style='padding:0;border:0;background:none' onclick=\"o.textContent='Menu opened'\">"
         "<svg width=48 height=48><path d='M4 10h40v6H4zM4 22h40v6H4zM4 34h40v6H4z'/></svg></button><p id=o>Closed</p>",
         [&] { tapPage(8 + 24, 8 + 24); }, "Menu opened"},
        {"frame-of-another-origin",
         "<p id=o>Waiting</p><iframe src='" + other.baseURL() +
             "/framed' style='position:absolute;left:0;top:80px;width:320px;height:120px;border:0'></iframe>"
             "<script>addEventListener('message', e => o.textContent = e.data)</script>",
         [&] { tapPage(150, 80 + 8 + 40); }, "Pressed in the frame"},
        {"frame-swipe",
         "<iframe srcdoc=\"<p>Frame top</p><div style='height:600px'></div><p>Frame bottom</p>\" "
         "style='width:300px;height:200px;border:1px solid'></iframe><p>Page under the frame</p>"
         "<div style='height:3000px'></div>",
         [&] {
             ASSERT_TRUE(waitForText(*view, "Frame top"));
             const ui::Rect top = at(*view, "Frame top");
             const ui::Point from = view->convertPoint({top.midX(), top.maxY() + 40}, nullptr);
             for (int i = 0; i < 4; ++i) drag(from, {from.x, from.y - 150});
         },
         "Frame bottom", {"Frame top"}},
        {"shadow-root",
         "<div id=h></div><script>h.attachShadow({mode: 'open'}).innerHTML = "
         "\"<button onclick=\\\"this.textContent = 'Shadow pressed'\\\">Shadow button</button>\"</script>",
         [&] { tapWords("Shadow button"); }, "Shadow pressed"},
        {"hover-menu",
         "<style>.menu ul{display:none} .menu:hover ul{display:block}</style>"
         "<div class=menu><span>Services</span><ul><li>Personal training</li></ul></div>",
         [&] { tapWords("Services"); }, "Personal training"},
        {"select",
         "<select id=s onchange=\"o.textContent = 'Chose ' + s.value\"><option>Morning</option>"
         "<option>Evening</option></select><p id=o>Nothing chosen</p>",
         [&] {
             tapWords("Morning");
             ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }, kSeconds));
             EXPECT_EQ(driver->presentedAlert()->actions, std::vector<std::string>{"Cancel"});
             auto list = std::dynamic_pointer_cast<ui::TableView>(driver->alertController()->contentView());
             ASSERT_TRUE(list);
             ASSERT_EQ(list->numberOfRowsInSection(0), 2);
             driver->tap(*list->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)));
             driver->settle();
         },
         "Chose Evening"},
        {"date-fields",
         "<style>input{display:block;box-sizing:border-box;width:200px;height:40px;margin:0 0 20px}</style>"
         "<input type=date id=d><input type=datetime-local id=l value='2027-06-10T18:45'>"
         "<input type=date id=b min=2027-03-10 max=2027-03-20 value=2027-03-15>"
         "<input type=date id=w min=2027-03-01 step=7><input type=time id=t value='08:15' max='20:00'>"
         "<input type=month id=m value=2027-05><input type=week id=k value=2027-W10><p id=o>No dates</p><script>"
         "onchange = () => o.textContent = 'Date ' + d.value + ' local ' + (l.value || 'none') + ' bounded ' + b.value +"
         " ' weekly ' + (w.value || 'none') + ' time ' + t.value + ' month ' + m.value + ' week ' + k.value</script>",
         [&] {
             // The phone's date wheels answer the field's calendar: Done
             // sets the day (and a date-and-time field's time, in the
             // device's zone), Cancel leaves the field as it was; the wheels
             // open on the field's value and keep within its bounds.
             const foundation::Calendar calendar;
             const auto instant = [&](int y, int m, int d, int h, int min) {
                 foundation::DateComponents parts;
                 parts.year = y, parts.month = m, parts.day = d, parts.hour = h, parts.minute = min;
                 return calendar.date(parts);
             };
             const auto dayOf = [&](foundation::Date date) {
                 const auto p = calendar.components(date);
                 return std::to_string(p.year.value_or(0)) + "-" + std::to_string(p.month.value_or(0)) + "-" +
                        std::to_string(p.day.value_or(0));
             };
             const auto open = [&](double y, ui::DatePickerMode mode) -> std::shared_ptr<ui::DatePicker> {
                 tapPage(100, y);
                 EXPECT_TRUE(pump([&] {
                     driver->layout();
                     auto shown = driver->alertController();
                     return shown && std::dynamic_pointer_cast<ui::DatePicker>(shown->contentView());
                 }, kSeconds));
                 auto alert = driver->alertController();
                 if (!alert) return nullptr;
                 EXPECT_EQ(alert->actionTitles(), (std::vector<std::string>{"Done", "Cancel"}));
                 auto wheels = std::static_pointer_cast<ui::DatePicker>(alert->contentView());
                 EXPECT_EQ(wheels->datePickerMode(), mode);
                 EXPECT_TRUE(wheels->frame().height() > 0 &&
                             alert->view()->convertRect(alert->view()->bounds(), nullptr)
                                 .contains(wheels->convertPoint({wheels->bounds().midX(), wheels->bounds().midY()}, nullptr)));
                 return wheels;
             };
             const auto close = [&](bool done) {
                 answer(done ? "Done" : "Cancel");
                 ASSERT_TRUE(waitIdle(*view));
             };
             auto wheels = open(20, ui::DatePickerMode::Date);
             ASSERT_TRUE(wheels);
             wheels->userSelect(instant(2027, 2, 28, 9, 0));
             close(true);
             ASSERT_TRUE(waitForText(*view, "Date 2027-02-28 local 2027-06-10T18:45")) << view->accessibilityText();
             open(80, ui::DatePickerMode::DateAndTime);
             close(false);
             open(20, ui::DatePickerMode::Date);
             close(false);
             EXPECT_TRUE(view->frameOfText("Date 2027-02-28 local 2027-06-10T18:45").has_value()) << view->accessibilityText();
             // A date-and-time field: its day and time, in the device's zone.
             wheels = open(80, ui::DatePickerMode::DateAndTime);
             ASSERT_TRUE(wheels);
             EXPECT_EQ(wheels->date(), instant(2027, 6, 10, 18, 45));
             wheels->userSelect(instant(2028, 3, 1, 9, 30));
             close(true);
             ASSERT_TRUE(waitForText(*view, "local 2028-03-01T09:30")) << view->accessibilityText();
             // Bounds: the wheels open on the value and refuse days outside.
             wheels = open(140, ui::DatePickerMode::Date);
             ASSERT_TRUE(wheels);
             EXPECT_EQ(dayOf(wheels->date()), "2027-3-15");
             wheels->userSelect(instant(2027, 3, 2, 12, 0));
             EXPECT_EQ(dayOf(wheels->date()), "2027-3-10");
             wheels->userSelect(instant(2027, 4, 30, 12, 0));
             EXPECT_EQ(dayOf(wheels->date()), "2027-3-20");
             close(true);
             ASSERT_TRUE(waitForText(*view, "bounded 2027-03-20")) << view->accessibilityText();
             // A step of a week from the minimum: only those days.
             wheels = open(200, ui::DatePickerMode::Date);
             ASSERT_TRUE(wheels);
             wheels->userSelect(instant(2027, 3, 10, 12, 0));
             EXPECT_EQ(dayOf(wheels->date()), "2027-3-8");
             close(true);
             ASSERT_TRUE(waitForText(*view, "weekly 2027-03-08")) << view->accessibilityText();
             // Time, month and week fields, which the engine gives no
             // picker, get the app's wheels, on their values.
             wheels = open(260, ui::DatePickerMode::Time);
             ASSERT_TRUE(wheels);
             const auto now = calendar.components(foundation::Date::now());
             const int y = now.year.value_or(0), mo = now.month.value_or(0), d = now.day.value_or(0);
             EXPECT_EQ(wheels->date(), instant(y, mo, d, 8, 15));
             wheels->userSelect(instant(y, mo, d, 21, 40));
             EXPECT_EQ(wheels->date(), instant(y, mo, d, 20, 0));
             close(true);
             wheels = open(320, ui::DatePickerMode::Date);
             ASSERT_TRUE(wheels);
             EXPECT_EQ(dayOf(wheels->date()), "2027-5-1");
             wheels->userSelect(instant(2028, 1, 17, 12, 0));
             close(true);
             wheels = open(380, ui::DatePickerMode::Date);
             ASSERT_TRUE(wheels);
             EXPECT_EQ(dayOf(wheels->date()), "2027-3-8");  // the Monday of week 10
             wheels->userSelect(instant(2027, 12, 31, 12, 0));
             close(true);
         },
         "time 20:00 month 2028-01 week 2027-W52"},
        {"required",
         "<form action='/sent'><input name=name required><button>Send it</button></form>",
         [&] { tapWords("Send it"); }, "Fill out this field"},
        {"dialogs",
         "<button onclick=\"alert('Saved'); o.textContent = 'After the alert'\">Alert</button> "
         "<button onclick=\"o.textContent = confirm('Delete it?') ? 'Confirmed' : 'Kept'\">Confirm</button> "
         "<button onclick=\"o.textContent = 'Name: ' + prompt('Your name?', 'Ann')\">Prompt</button>"
         "<p id=o>Nothing asked</p>",
         [&] {
             tapWords("Alert");
             waitForAlert("Saved");
             EXPECT_EQ(driver->presentedAlert()->actions, std::vector<std::string>{"OK"});
             EXPECT_EQ(driver->presentedAlert()->title, server.baseURL().substr(server.baseURL().find("://") + 3));
             answer("OK");
             ASSERT_TRUE(waitForText(*view, "After the alert"));
             tapWords("Confirm");
             waitForAlert("Delete it?");
             EXPECT_EQ(driver->presentedAlert()->actions, (std::vector<std::string>{"Cancel", "OK"}));
             answer("OK");
             ASSERT_TRUE(waitForText(*view, "Confirmed"));
             tapWords("Prompt");
             waitForAlert("Your name?");
             ASSERT_EQ(driver->alertController()->textFields().size(), 1u);
             auto& field = *driver->alertController()->textFields().front();
             EXPECT_EQ(field.text(), "Ann");
             driver->tap(field);
             driver->typeText(" Lee");
             answer("OK");
         },
         "Name: Ann Lee"},
        // A frame's dialog says where it comes from: a frame of another
        // origin is an embedded page at its host; one of the page's own
        // origin is the page.
        {"frame-dialogs",
         "<iframe src='" + other.baseURL() + "/asking' style='position:absolute;left:0;top:0;width:300px;height:80px;"
             "border:0'></iframe><iframe srcdoc=\"<button onclick=&quot;alert('From my frame')&quot;>Own frame alert"
             "</button>\" style='position:absolute;left:0;top:100px;width:300px;height:60px;border:0'></iframe>"
             "<p id=o style='margin-top:180px'>No alert</p>",
         [&] {
             const std::string host = server.baseURL().substr(server.baseURL().find("://") + 3);
             const std::string otherHost = other.baseURL().substr(other.baseURL().find("://") + 3);
             tapPage(150, 30);
             waitForAlert("From the frame");
             EXPECT_EQ(driver->presentedAlert()->title, "An embedded page at " + otherHost);
             answer("OK");
             tapWords("Own frame alert");
             waitForAlert("From my frame");
             EXPECT_EQ(driver->presentedAlert()->title, host);
             answer("OK");
         },
         "No alert"},
        // A long press selects the word under the finger and clicks nothing.
        {"long-press",
         "<p onclick=\"c.textContent = 'Clicked'\">Swing the kettlebell now</p><p id=o>Nothing selected</p><p id=c></p>"
         "<script>document.addEventListener('selectionchange', () => o.textContent = 'Selected ' + getSelection())"
         "</script>",
         [&] {
             ASSERT_TRUE(waitForText(*view, "kettlebell"));
             const ui::Rect word = at(*view, "kettlebell");
             driver->longPress(view->convertPoint({word.midX(), word.midY()}, nullptr), 1);
             ASSERT_TRUE(waitIdle(*view));
         },
         "Selected kettlebell", {"Clicked"}},
        {"print",
         "<button onclick=\"window.print(); o.textContent = 'Printed and went on'\">Print</button><p id=o>Not yet</p>",
         [&] { tapWords("Print"); }, "Printed and went on"},
        {"window-open",
         "<button onclick=\"window.open('/page/opened')\">Open a window</button>",
         [&] { tapWords("Open a window"); }, "The opened page"},
        {"invisible-words",
         "<p style='opacity:0'>Zero opacity words</p><p style='color:transparent'>Transparent words</p>"
         "<div style='position:relative'><p>Covered words</p>"
         "<div style='position:absolute;left:0;right:0;top:0;bottom:0;background:#fff'></div></div>"
         "<div style='position:relative'><p>Covered by its own<span style='position:absolute;left:0;top:0;width:100%;"
         "height:100%;background:#fff'></span></p></div>"
         "<div style='position:relative'><p>Covered by a veil</p><div class=veil></div></div>"
         "<style>.veil{position:absolute;inset:0;background:#fff;pointer-events:none}"
         ".v{position:relative} .v::after{content:'';position:absolute;inset:0;background:#fff}</style>"
         "<div class=v><p>Covered by a pseudo box</p></div>"
         "<div style='position:relative'><p>Covered by a drawing</p><svg style='position:absolute;left:0;top:0' "
         "width=300 height=40><rect width=300 height=40 fill='#fff'/></svg></div>"
         "<div style='position:relative'><p>Over a veil behind</p><div style='position:absolute;inset:0;"
         "background:#eee;pointer-events:none;z-index:-1'></div></div>"
         "<p style='visibility:hidden'>Hidden words</p><iframe srcdoc='<p>Words in a frame</p>'></iframe>"
         "<div id=h></div><script>h.attachShadow({mode: 'open'}).innerHTML = '<p>Words in a shadow root</p>'</script>"
         "<p>Shown words</p>",
         [] {}, "Words in a shadow root",
         {"Zero opacity", "Transparent words", "Covered words", "Covered by", "Hidden words"}},
        {"user-agent",
         "<p id=o></p><script>o.textContent = /Mobile/.test(navigator.userAgent) ? 'A phone agent' : 'A desktop agent'"
         "</script>",
         [] {}, "A phone agent"},
    };
    serve("opened", std::string(kHead) + "<p>The opened page</p>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.name, std::string(kHead) + c.body);
        load(*view, address(c.name));
        ASSERT_TRUE(waitIdle(*view));
        ASSERT_TRUE(pump([&] { return !view->isLoading() && !view->isBusy() && view->showsPage(); }, kSeconds));
        c.act();
        EXPECT_TRUE(waitForText(*view, c.shows)) << view->accessibilityText();
        for (const auto& word : c.hidden) EXPECT_FALSE(view->frameOfText(word).has_value()) << word;
        EXPECT_FALSE(driver->presentedAlert().has_value());
        if (c.name == "invisible-words") {
            EXPECT_TRUE(view->frameOfText("Words in a frame").has_value()) << view->accessibilityText();
            EXPECT_TRUE(view->frameOfText("Shown words").has_value());
            EXPECT_TRUE(view->frameOfText("Over a veil behind").has_value());
        }
        if (c.name == "window-open") {
            EXPECT_EQ(view->url(), address("opened"));
        }
    }
}

// A screen of a navigation controller holding a web view over its whole
// view (under the bar), with a menu button in the bar, as the app's web
// screens are.
struct WebScreen {
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::ViewController> screen;
    std::shared_ptr<ui::WebView> view;
    std::shared_ptr<ui::BarButtonItem> menu;
    int menuTaps = 0;
};

class WebPickerTest : public WebEngineTest {
public:
    void open(WebScreen& s) {
        auto home = std::make_shared<ui::ViewController>();
        home->setTitle("Home");
        s.nav = driver->showInNavigation(home);
        s.screen = std::make_shared<ui::ViewController>();
        s.screen->setTitle("FAQ");
        s.view = std::make_shared<ui::WebView>(driver->window().bounds());
        s.screen->view()->addSubview(s.view);
        s.screen->defineAction("menuTapped:", [&s](foundation::Object*) { ++s.menuTaps; });
        s.menu = std::make_shared<ui::BarButtonItem>("Menu", ui::BarButtonItemStyle::Plain, s.screen.get(), "menuTapped:");
        s.screen->navigationItem().setRightBarButtonItem(s.menu);
        s.nav->pushViewController(s.screen, false);
        driver->settle();
        // The page below the bar, as the app's web screens inset it.
        s.view->scrollView().setContentInset({64, 0, 0, 0});
        driver->layout();
    }
    bool waitForAlert(const std::string& message) {
        return pump([&] {
            driver->layout();
            auto alert = driver->presentedAlert();
            return alert.has_value() && alert->message == message;
        }, kSeconds);
    }
    std::shared_ptr<ui::TableView> optionList() {
        ui::AlertController* alert = driver->alertController();
        return alert ? std::dynamic_pointer_cast<ui::TableView>(alert->contentView()) : nullptr;
    }
    // Opens the select by its shown words and waits for its list.
    std::shared_ptr<ui::TableView> openSelect(ui::WebView& view, const std::string& shown) {
        EXPECT_TRUE(waitForText(view, shown)) << view.accessibilityText();
        tapText(view, shown);
        EXPECT_TRUE(pump([&] {
            driver->layout();
            return optionList() != nullptr;
        }, kSeconds));
        return optionList();
    }
    // The screen opened on the page, once it shows `shown`.
    ui::WebView& openOn(WebScreen& s, const std::string& page, const std::string& shown) {
        open(s);
        load(*s.view, address(page));
        EXPECT_TRUE(waitForText(*s.view, shown)) << s.view->accessibilityText();
        return *s.view;
    }
    // Taps the page's field `y` points down its visible area and waits for its wheels.
    std::shared_ptr<ui::DatePicker> openWheels(ui::WebView& view, double y) {
        driver->tap(view.convertPoint({100, view.visibleArea().y() + 8 + y}, nullptr));
        EXPECT_TRUE(pump([&] {
            driver->layout();
            auto shown = driver->alertController();
            return shown && std::dynamic_pointer_cast<ui::DatePicker>(shown->contentView());
        }, kSeconds));
        auto shown = driver->alertController();
        return shown ? std::dynamic_pointer_cast<ui::DatePicker>(shown->contentView()) : nullptr;
    }
    // The row at `row`, scrolled to as a finger would, then on screen.
    ui::TableViewCell* rowShown(ui::TableView& list, int row) {
        const ui::IndexPath ip = ui::IndexPath::forRow(row, 0);
        auto cell = list.cellForRowAtIndexPath(ip);
        const ui::Rect box = list.convertRect(list.bounds(), nullptr);
        const auto inside = [&] {
            if (!cell) return false;
            const ui::Rect r = cell->convertRect(cell->bounds(), nullptr);
            return r.midY() > box.minY() && r.midY() < box.maxY();
        };
        if (!inside()) {
            const double y = std::clamp(row * list.rowHeight() - list.bounds().height() / 2, 0.0,
                                        std::max(0.0, list.contentSize().height - list.bounds().height()));
            list.userScroll({0, y});
            driver->settle();
            cell = list.cellForRowAtIndexPath(ip);
        }
        EXPECT_TRUE(inside()) << "row " << row;
        return cell.get();
    }
};

TEST_F(WebPickerTest, ALongSelectScrollsOpensAtItsChoiceAndMarksItAtEveryPhoneSize) {
    std::string options = "<optgroup label='Early'>";
    for (int i = 1; i <= 300; ++i) {
        if (i == 101) options += "</optgroup><optgroup label='Late'>";
        options += "<option" + std::string(i == 150 ? " selected" : "") + std::string(i == 2 ? " disabled" : "") +
                   ">Slot " + std::to_string(i) + "</option>";
    }
    options += "</optgroup>";
    serve("long", std::string(kHead) + "<select id=s style='font-size:20px' onchange=\"o.textContent = 'Chose ' + s.value\">" +
                      options + "</select><p id=o>Nothing chosen</p>");
    for (const ui::Size size : phoneSizes) {
        SCOPED_TRACE(screentest::sizeName(size));
        start(size);
        WebScreen screen;
        open(screen);
        auto& view = *screen.view;
        load(view, address("long"));
        // Rows: "Early", Slot 1-100, "Late", Slot 101-300.
        const auto rowOf = [](int slot) { return slot <= 100 ? slot : slot + 1; };
        auto list = openSelect(view, "Slot 150");
        ASSERT_TRUE(list);
        EXPECT_EQ(list->numberOfRowsInSection(0), 302);
        // Within the screen, below the bar; the current choice in view and marked.
        const ui::Rect box = list->convertRect(list->bounds(), nullptr);
        EXPECT_GE(box.minY(), 64);
        EXPECT_LE(box.maxY(), size.height);
        EXPECT_GT(box.height(), 200);
        ui::TableViewCell* current = rowShown(*list, rowOf(150));
        ASSERT_TRUE(current);
        EXPECT_EQ(list->contentOffset().y > 0, true);
        EXPECT_EQ(current->accessoryType(), ui::TableViewCellAccessoryType::Checkmark);
        // The page under the picker is not read: no finger reaches it.
        EXPECT_EQ(view.accessibilityText(), "");
        EXPECT_FALSE(view.frameOfText("Nothing chosen"));
        gallery("web-select");
        // The last.
        driver->tap(*rowShown(*list, rowOf(300)));
        driver->settle();
        EXPECT_FALSE(driver->presentedAlert().has_value());
        ASSERT_TRUE(waitForText(view, "Chose Slot 300")) << view.accessibilityText();
        // The first; a group's label and a disabled option are shown and refused.
        list = openSelect(view, "Slot 300");
        ASSERT_TRUE(list);
        EXPECT_EQ(rowShown(*list, rowOf(300))->accessoryType(), ui::TableViewCellAccessoryType::Checkmark);
        ui::TableViewCell* early = rowShown(*list, 0);
        ASSERT_TRUE(early);
        EXPECT_EQ(early->textLabel()->text(), "Early");
        driver->tap(*early);
        driver->tap(*rowShown(*list, rowOf(2)));
        driver->settle();
        EXPECT_EQ(optionList(), list);
        driver->tap(*rowShown(*list, rowOf(1)));
        driver->settle();
        ASSERT_TRUE(waitForText(view, "Chose Slot 1")) << view.accessibilityText();
        // Back in the middle.
        list = openSelect(view, "Slot 1");
        ASSERT_TRUE(list);
        driver->tap(*rowShown(*list, rowOf(150)));
        driver->settle();
        ASSERT_TRUE(waitForText(view, "Chose Slot 150")) << view.accessibilityText();
        EXPECT_FALSE(driver->presentedAlert().has_value());
    }
}

TEST_F(WebPickerTest, APickerOrDialogWhosePageWentAwayCloses) {
    std::atomic<bool> go{false};
    server.server().Get("/go", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(go ? "yes" : "no", "text/plain");
    });
    std::atomic<bool> away{false};
    server.server().Get("/away", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(away ? "yes" : "no", "text/plain");
    });
    // The page goes on by itself once the test says so, its select open.
    serve("leaving", std::string(kHead) +
                         "<select><option>Stay</option><option>Leave</option></select>"
                         "<script>setInterval(async () => { if ((await (await fetch('/go')).text()) === 'yes') "
                         "location = '/page/next' }, 100)</script>");
    serve("next", std::string(kHead) + "<p>The next page</p>");
    serve("asking", std::string(kHead) + "<button onclick=\"o.textContent = confirm('Sure?')\">Ask me</button><p id=o>Not asked</p>");
    WebScreen screen;
    open(screen);
    auto& view = *screen.view;
    load(view, address("leaving"));
    auto list = openSelect(view, "Stay");
    ASSERT_TRUE(list);
    go = true;
    EXPECT_TRUE(waitForText(view, "The next page")) << view.accessibilityText();
    EXPECT_TRUE(pump([&] { return !driver->presentedAlert().has_value(); }, kSeconds));
    EXPECT_EQ(view.pageDialog(), nullptr);

    // A dialog whose page process is killed.
    load(view, address("asking"));
    ASSERT_TRUE(waitForText(view, "Ask me"));
    tapText(view, "Ask me");
    ASSERT_TRUE(waitForAlert("Sure?"));
    const pid_t pid = view.processId();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_TRUE(waitFailed(view));
    EXPECT_FALSE(driver->presentedAlert().has_value());
    EXPECT_EQ(view.pageDialog(), nullptr);

    // A dialog left by a load of the app's: the new page shows, unasked.
    load(view, address("asking"));
    ASSERT_TRUE(waitForText(view, "Ask me"));
    tapText(view, "Ask me");
    ASSERT_TRUE(waitForAlert("Sure?"));
    load(view, address("next"));
    EXPECT_FALSE(driver->presentedAlert().has_value());
    EXPECT_TRUE(waitForText(view, "The next page")) << view.accessibilityText();
    EXPECT_FALSE(driver->presentedAlert().has_value());
}

// A page that starts to leave (its next page's server silent) and then
// asks: the dialog waits for the person, however long, and its time does not
// count against the load; once answered, the load's silence counts anew, and
// given up on, it ends no page: the page stays, and says below it that the
// next could not be shown.
TEST_F(WebPickerTest, AConfirmShownWhileThePageLeavesWaitsForThePerson) {
    // The bound lowered for the test: a page that stopped answering is ended in seconds.
    ::setenv("TREVALYNE_WEB_UNRESPONSIVE_SECONDS", "3", 1);
    std::atomic<bool> release{false}, asked{false};
    RawServer raw([&](const RawServer::Request&) {
        asked = true;
        RawServer::Reply reply;
        reply.stream = [&]() -> std::optional<std::string> {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return std::nullopt;
        };
        return reply;
    });
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    } released{release};
    // It leaves, and then asks, when tapped, each once the view has heard
    // the step before (its own load over, then the next page's begun), not
    // on timers of its own: a dialog up before the view has heard that load
    // begin keeps it unheard.
    serve("leaving", std::string(kHead) + "<p id=o>Not asked</p><p onclick=\"o.textContent = confirm('Leave now?') ? "
                         "'Said yes' : 'Said no'\">Ask me</p><p><a href='" + raw.baseURL() + "/held'>Leave</a></p>");
    WebScreen screen;
    open(screen);
    auto& view = *screen.view;
    load(view, address("leaving"));
    ASSERT_TRUE(waitForText(view, "Leave")) << view.accessibilityText();
    tapText(view, "Leave");
    ASSERT_TRUE(pump([&] { return asked && view.awaitsReply(); }, kSeconds));
    // Shown while the next page loads (the view stays busy).
    ASSERT_TRUE(pump([&] {
        driver->layout();
        return view.frameOfText("Ask me").has_value();
    }, kSeconds)) << view.accessibilityText();
    tapText(view, "Ask me");
    ASSERT_TRUE(waitForAlert("Leave now?"));
    const pid_t pid = view.processId();
    // Read past the load's bound: the load is not given up on meanwhile
    // (the page process, which answers the view throughout, has answered
    // all it was sent when the clock moves).
    EXPECT_FALSE(view.awaitsReply());
    ASSERT_TRUE(pump([&] { return !view.awaitsAnswer(); }, kSeconds));
    foundation::clock().advance(ui::WebView::kReplyLimit * 2);
    driver->runUntilIdle();
    // Left unanswered well past the bound a page that stopped answering is
    // given (a slower machine only gives it longer).
    EXPECT_FALSE(pump([&] { return view.processId() != pid; }, 5 * 3));
    EXPECT_EQ(view.processId(), pid);
    ASSERT_TRUE(driver->presentedAlert().has_value());
    driver->tapAlertAction(ui::WebView::kCancelTitle);
    ASSERT_TRUE(pump([&] {
        driver->layout();
        return view.frameOfText("Said no").has_value() && view.awaitsReply();
    }, kSeconds)) << view.accessibilityText();
    EXPECT_TRUE(view.isLoading());
    EXPECT_TRUE(view.failureLabel().isHidden());
    // The server still silent a minute from the answer: given up on.
    foundation::clock().advance(ui::WebView::kReplyLimit - 1);
    driver->runUntilIdle();
    EXPECT_TRUE(view.isLoading());
    EXPECT_TRUE(view.failureLabel().isHidden());
    foundation::clock().advance(2);
    driver->runUntilIdle();
    EXPECT_EQ(view.processId(), pid);
    EXPECT_TRUE(waitFailed(view));
    expectShownBesideTheNote(view, "Said no");
    ::unsetenv("TREVALYNE_WEB_UNRESPONSIVE_SECONDS");
}

// A link whose page asks before it leaves, answered long after its next
// page (another origin's) replied: the navigation goes on after the answer.
TEST_F(WebPickerTest, ALinkWhoseConfirmIsAnsweredLateReachesTheNextPage) {
    std::atomic<bool> shown{false};
    LoopbackServer other;
    other.server().Get("/next", [&](const httplib::Request&, httplib::Response& res) {
        // Answered while the dialog is up.
        while (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        res.set_content(std::string(kHead) + "<p>The next page</p>", "text/html");
    });
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    } released{shown};
    other.start("127.0.0.2");
    serve("linking", std::string(kHead) + "<a href='" + other.baseURL() +
                         "/next' onclick=\"setTimeout(() => confirm('Go on?'), 100)\">Next page</a>");
    WebScreen screen;
    auto& view = openOn(screen, "linking", "Next page");
    tapText(view, "Next page");
    ASSERT_TRUE(waitForAlert("Go on?"));
    shown = true;
    foundation::clock().advance(20);
    driver->runUntilIdle();
    ASSERT_TRUE(driver->presentedAlert().has_value());
    driver->tapAlertAction("OK");
    driver->settle();
    EXPECT_TRUE(waitForText(view, "The next page")) << view.accessibilityText();
    EXPECT_TRUE(view.failureLabel().isHidden());
}

// A form's post or a link leaves, and while its request is out the page
// asks; its server answers late (held until the test lets it go). However
// long the person reads, and whether the reply came before the answer or
// after it, the answer takes the page where it was sent, and the request was
// made once.
TEST_F(WebPickerTest, ANavigationUnderADialogReachesItsPageHoweverLongThePersonReads) {
    struct Case {
        const char* name;
        bool post, otherOrigin;
        bool replyFirst;  // the reply written before the person answers
        double reading;   // seconds on the clock the dialog is read
    };
    const Case cases[] = {
        {"a post answered at once, its reply after", true, false, false, 0},
        {"a post read past the load's bound, its reply come", true, false, true, ui::WebView::kReplyLimit * 1.5},
        {"a link to another origin read past the bound, its reply come", false, true, true, ui::WebView::kReplyLimit * 1.5},
    };
    struct Held {
        std::mutex mutex;
        std::vector<std::string> requests;  // method and body
        std::atomic<bool> release{false}, replied{false};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = std::make_shared<Held>();
        LoopbackServer next;
        const auto answer = [held](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(held->mutex);
                held->requests.push_back(req.method + " " + req.body);
            }
            while (!held->release) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            static const std::string body = std::string(kHead) + "<p>The next page</p>";
            res.set_content_provider(
                body.size(), "text/html",
                [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    return sink.write(body.data() + offset, length);
                },
                [held](bool) { held->replied = true; });
        };
        next.server().Post("/next", answer);
        next.server().Get("/next", answer);
        // It leaves, and then asks when tapped, once the view has heard its
        // next page's load begin.
        const std::string page = std::string(kHead) + "<p id=o>Not asked</p><p onclick=\"o.textContent = confirm('Go on?') ? " +
                                 "'Said yes' : 'Said no'\">Ask me</p>";
        next.server().Get("/start", [page](const httplib::Request&, httplib::Response& res) {
            res.set_content(page + "<form method=post action='/next'><input name=a value=1><button>Send it</button></form>",
                            "text/html");
        });
        next.start(c.otherOrigin ? "127.0.0.2" : "127.0.0.1");
        serve("linking", page + "<p><a href='" + next.baseURL() + "/next'>Send it</a></p>");
        struct Release {
            std::atomic<bool>& flag;
            ~Release() { flag = true; }
        } released{held->release};
        WebScreen screen;
        open(screen);
        auto& view = *screen.view;
        load(view, c.post ? next.baseURL() + "/start" : address("linking"));
        ASSERT_TRUE(waitForText(view, "Send it")) << view.accessibilityText();
        tapText(view, "Send it");
        ASSERT_TRUE(pump([&] {
            std::lock_guard lock(held->mutex);
            return !held->requests.empty() && view.awaitsReply();
        }, kSeconds));
        ASSERT_TRUE(pump([&] {
            driver->layout();
            return view.frameOfText("Ask me").has_value();
        }, kSeconds)) << view.accessibilityText();
        tapText(view, "Ask me");
        ASSERT_TRUE(waitForAlert("Go on?"));
        if (c.replyFirst) {
            held->release = true;
            ASSERT_TRUE(pump([&] { return held->replied.load(); }, kSeconds));
        }
        // The page process answers the view throughout: all it was sent is
        // answered when the clock moves.
        ASSERT_TRUE(pump([&] { return !view.awaitsAnswer(); }, kSeconds));
        foundation::clock().advance(c.reading);
        driver->runUntilIdle();
        ASSERT_TRUE(driver->presentedAlert().has_value());
        EXPECT_TRUE(view.isLoading());
        EXPECT_TRUE(view.failureLabel().isHidden());
        driver->tapAlertAction(ui::WebView::kOKTitle);
        held->release = true;
        EXPECT_TRUE(waitForText(view, "The next page")) << view.accessibilityText();
        EXPECT_TRUE(view.failureLabel().isHidden());
        EXPECT_FALSE(view.isLoading());
        std::lock_guard lock(held->mutex);
        EXPECT_EQ(held->requests, std::vector<std::string>{c.post ? "POST a=1" : "GET "});
    }
}

TEST_F(WebPickerTest, APageInALoopOfAlertsLeavesTheBarInReachAndMayBeStopped) {
    serve("loop", std::string(kHead) +
                      "<p id=o>Looping</p><script>let n = 0; setTimeout(() => { while (n < 300) alert('Alert ' + ++n); "
                      "o.textContent = 'Loop over after ' + n }, 0)</script>");
    WebScreen screen;
    open(screen);
    auto& view = *screen.view;
    load(view, address("loop"));
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(waitForAlert("Alert " + std::to_string(i)));
        EXPECT_EQ(driver->presentedAlert()->actions, std::vector<std::string>{"OK"});
        // The bar stays in reach: its menu button answers a tap.
        driver->tapBarButton(*screen.menu);
        EXPECT_EQ(screen.menuTaps, i);
        driver->tapAlertAction("OK");
        driver->settle();
    }
    ASSERT_TRUE(waitForAlert("Alert 3"));
    EXPECT_EQ(driver->presentedAlert()->actions, (std::vector<std::string>{"OK", ui::WebView::kStopDialogsTitle}));
    gallery("web-dialog-loop");
    driver->tapAlertAction(ui::WebView::kStopDialogsTitle);
    driver->settle();
    EXPECT_TRUE(waitForText(view, "Loop over after 300")) << view.accessibilityText();
    EXPECT_FALSE(driver->presentedAlert().has_value());

    // Loaded again, it loops again; Back leaves it, and its dialog ends.
    load(view, address("loop"));
    ASSERT_TRUE(waitForAlert("Alert 1"));
    ui::Button* back = screen.nav->navigationBar()->backButton();
    ASSERT_NE(back, nullptr);
    driver->tap(*back);
    driver->settle();
    EXPECT_EQ(screen.nav->topViewController(), screen.nav->viewControllers().front().get());
    EXPECT_FALSE(driver->presentedAlert().has_value());
    EXPECT_EQ(view.pageDialog(), nullptr);
}

// The labels of a list's rows, in order.
std::vector<std::string> rowLabels(ui::TableView& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.numberOfRowsInSection(0); ++i) {
        auto cell = list.cellForRowAtIndexPath(ui::IndexPath::forRow(i, 0));
        out.push_back(cell ? cell->textLabel()->text() : "");
    }
    return out;
}

TEST_F(WebPickerTest, AnOpenListFollowsThePagesOptionsAndATapChoosesTheOptionItShows) {
    std::atomic<bool> go{false};
    bool changed = false;
    std::condition_variable heard;
    server.server().Get("/go", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(go ? "yes" : "no", "text/plain");
    });
    std::atomic<bool> away{false};
    server.server().Get("/away", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(away ? "yes" : "no", "text/plain");
    });
    server.server().Get("/changed", [&](const httplib::Request&, httplib::Response& res) {
        {
            std::lock_guard lock(mutex);
            changed = true;
        }
        heard.notify_all();
        res.set_content("ok", "text/plain");
    });
    // Options filled by a slow reply: once the test says so, and again
    // right after the second press, while the list shows.
    serve("changing", std::string(kHead) + R"(<select id=s><option>OLDOPT1</option><option>OLDOPT2</option>
<option>OLDOPT3</option></select><p id=o>Changes 0</p><script>
let changes = 0, presses = 0, filled = false;
s.onchange = () => o.textContent = 'Changes ' + ++changes + ' value ' + s.value;
const fill = names => s.innerHTML = names.map(n => '<option>' + n + '</option>').join('');
s.addEventListener('mousedown', () => {
  if (++presses === 2) setTimeout(() => fill(['LATE1', 'LATE2', 'LATE3', 'LATE4']), 0);
});
// After the third press, once the test says so (its list shows), the page
// draws its select anew: the list's one is gone.
let redrawn = false;
setInterval(async () => {
  if (presses < 3 || redrawn || (await (await fetch('/away')).text()) !== 'yes') return;
  redrawn = true;
  const again = s.cloneNode(true); again.id = 'drawn'; s.replaceWith(again);
}, 50);
setInterval(async () => {
  if (filled || (await (await fetch('/go')).text()) !== 'yes') return;
  filled = true;
  fill(['NEWOPT1', 'NEWOPT2']);
  setTimeout(() => fetch('/changed'), 0);
}, 50);</script>)");
    WebScreen screen;
    open(screen);
    auto& view = *screen.view;
    load(view, address("changing"));
    auto list = openSelect(view, "OLDOPT1");
    ASSERT_TRUE(list);
    EXPECT_EQ(rowLabels(*list), (std::vector<std::string>{"OLDOPT1", "OLDOPT2", "OLDOPT3"}));
    // The page replaces its options; the app has not heard of it yet when
    // "OLDOPT2" is tapped: the page holds no such option (nor one made anew
    // in its place), and nothing is chosen: the list shows again, the row
    // tapped marked gone where it stood, and refused.
    go = true;
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(heard.wait_for(lock, std::chrono::seconds(static_cast<int>(kSeconds)), [&] { return changed; }));
    }
    driver->tap(*list->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)));
    driver->settle();
    const std::vector<std::string> marked{"NEWOPT1", std::string("OLDOPT2") + ui::WebView::kGoneSuffix, "NEWOPT2"};
    EXPECT_TRUE(pump([&] {
        driver->layout();
        auto shown = optionList();
        return shown && shown != list && rowLabels(*shown) == marked;
    }, kSeconds));
    list = optionList();
    ASSERT_TRUE(list);
    driver->tap(*list->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)));
    driver->settle();
    EXPECT_EQ(optionList(), list);
    driver->tapAlertAction(ui::WebView::kCancelTitle);
    driver->settle();
    // Opened again it shows the page's options; the page changes them while
    // it shows, and the list follows: a tap chooses the option it names.
    list = openSelect(view, "NEWOPT1");
    ASSERT_TRUE(list);
    EXPECT_TRUE(pump([&] {
        driver->layout();
        return optionList() == list && list->numberOfRowsInSection(0) == 4;
    }, kSeconds));
    EXPECT_EQ(rowLabels(*list), (std::vector<std::string>{"LATE1", "LATE2", "LATE3", "LATE4"}));
    driver->tap(*rowShown(*list, 2));
    driver->settle();
    EXPECT_TRUE(waitForText(view, "Changes 1 value LATE3")) << view.accessibilityText();
    EXPECT_FALSE(driver->presentedAlert().has_value());
    // A list whose select the page took away closes, choosing nothing.
    ASSERT_TRUE(openSelect(view, "LATE3"));
    away = true;
    EXPECT_TRUE(pump([&] {
        driver->layout();
        return !driver->presentedAlert().has_value();
    }, kSeconds));
    EXPECT_EQ(view.pageDialog(), nullptr);
    EXPECT_TRUE(waitForText(view, "Changes 1 value LATE3")) << view.accessibilityText();
}

// At the top of the page and inside a closed shadow root (which the page's
// other scripts cannot look into).
TEST_F(WebPickerTest, AMultipleSelectsRowsTickAndDoneTellsThePageTheSetOnce) {
    const std::string select = "<select id=m multiple size=4 style='width:200px;height:100px'><option>Squats</option>"
                               "<option selected>Rows</option><option>Lunges</option><option disabled>Sprints</option>"
                               "</select>";
    const std::string told = "let changes = 0; m.onchange = () => o.textContent = 'Changes ' + ++changes + ': ' + "
                             "[...m.selectedOptions].map(o => o.value).join(',')</script>";
    serve("multiple", std::string(kHead) + select + "<p id=o>Changes 0</p><script>" + told);
    serve("shadowed", std::string(kHead) + "<div id=h></div><p id=o>Changes 0</p><script>"
                                           "const root = h.attachShadow({mode: 'closed'}); root.innerHTML = \"" +
                          select + "\"; const m = root.getElementById('m'); " + told);
    for (const std::string page : {"multiple", "shadowed"}) {
        SCOPED_TRACE(page);
        WebScreen screen;
        auto& view = openOn(screen, page, "Changes 0");
        const auto openList = [&] {
            driver->tap(view.convertPoint({60, view.visibleArea().y() + 8 + 50}, nullptr));
            EXPECT_TRUE(pump([&] {
                driver->layout();
                return optionList() != nullptr;
            }, kSeconds));
            return optionList();
        };
        const auto ticked = [](ui::TableView& list) {
            std::vector<std::string> out;
            for (int i = 0; i < list.numberOfRowsInSection(0); ++i) {
                auto cell = list.cellForRowAtIndexPath(ui::IndexPath::forRow(i, 0));
                if (cell && cell->accessoryType() == ui::TableViewCellAccessoryType::Checkmark)
                    out.push_back(cell->textLabel()->text());
            }
            return out;
        };
        auto list = openList();
        ASSERT_TRUE(list);
        EXPECT_EQ(driver->presentedAlert()->actions, (std::vector<std::string>{"Done", "Cancel"}));
        EXPECT_EQ(ticked(*list), std::vector<std::string>{"Rows"});
        // Each tap ticks or unticks its row; a disabled one is refused.
        for (int row : {0, 1, 2, 3}) {
            driver->tap(*list->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
            driver->settle();
            EXPECT_EQ(optionList(), list);
        }
        EXPECT_EQ(ticked(*list), (std::vector<std::string>{"Squats", "Lunges"}));
        driver->tapAlertAction("Done");
        driver->settle();
        ASSERT_TRUE(waitForText(view, "Changes 1: Squats,Lunges")) << view.accessibilityText();
        // Cancel leaves the page's set; opened again, the list shows it.
        list = openList();
        ASSERT_TRUE(list);
        driver->tap(*list->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
        driver->tapAlertAction("Cancel");
        driver->settle();
        list = openList();
        ASSERT_TRUE(list);
        EXPECT_EQ(ticked(*list), (std::vector<std::string>{"Squats", "Lunges"}));
        driver->tap(*list->cellForRowAtIndexPath(ui::IndexPath::forRow(2, 0)));
        driver->tapAlertAction("Done");
        driver->settle();
        EXPECT_TRUE(waitForText(view, "Changes 2: Squats")) << view.accessibilityText();
    }
}

TEST_F(WebPickerTest, AListOfAnyLengthOpensAtItsChoiceAndEveryOptionCanBeChosen) {
    std::string options;
    for (int i = 1; i <= 1500; ++i)
        options += "<option" + std::string(i == 1400 ? " selected" : "") + ">Option " + std::to_string(i) + "</option>";
    serve("longest", std::string(kHead) + "<select id=s onchange=\"o.textContent = 'Chose ' + s.value\">" + options +
                         "</select><p id=o>Nothing chosen</p>");
    WebScreen screen;
    open(screen);
    auto& view = *screen.view;
    load(view, address("longest"));
    auto list = openSelect(view, "Option 1400");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->numberOfRowsInSection(0), 1500);
    // Opened at the choice, marked, with no scroll of the finger's.
    const ui::Rect box = list->convertRect(list->bounds(), nullptr);
    auto current = list->cellForRowAtIndexPath(ui::IndexPath::forRow(1399, 0));
    ASSERT_TRUE(current);
    const ui::Rect at = current->convertRect(current->bounds(), nullptr);
    EXPECT_TRUE(at.midY() > box.minY() && at.midY() < box.maxY());
    EXPECT_EQ(current->textLabel()->text(), "Option 1400");
    EXPECT_EQ(current->accessoryType(), ui::TableViewCellAccessoryType::Checkmark);
    driver->tap(*rowShown(*list, 1499));
    driver->settle();
    ASSERT_TRUE(waitForText(view, "Chose Option 1500")) << view.accessibilityText();
}

TEST_F(WebPickerTest, ADayWeekOrDayAndTimeChosenTellsThePageOnceInAFrameToo) {
    // A frame of another origin tells its page what its field heard.
    LoopbackServer other;
    const std::string fields = R"(<style>input{display:block;box-sizing:border-box;width:200px;height:40px;margin:0 0 20px}</style>
<input type=date id=d value=2027-05-20><input type=week id=k value=2027-W10>
<input type=datetime-local id=l value=2027-06-10T18:45><script>
let heard = {input: 0, change: 0};
for (const t of ['input', 'change']) addEventListener(t, e => {
  ++heard[t];
  const line = 'Heard ' + heard.input + ' inputs ' + heard.change + ' changes ' + e.target.value;
  if (parent !== window) parent.postMessage(line, '*'); else o.textContent = line;
});</script><p id=o>Nothing heard</p>)";
    other.server().Get("/fields", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(kHead) + fields, "text/html");
    });
    other.start();
    serve("fields", std::string(kHead) + fields);
    serve("framed", std::string(kHead) + "<iframe src='" + other.baseURL() +
                        "/fields' style='position:absolute;left:0;top:0;width:300px;height:200px;border:0'></iframe>"
                        "<p id=o style='margin-top:220px'>Nothing heard</p>"
                        "<script>addEventListener('message', e => o.textContent = e.data)</script>");
    const foundation::Calendar calendar;
    const auto when = [&](int y, int m, int d, int hour, int minute) {
        foundation::DateComponents parts;
        parts.year = y, parts.month = m, parts.day = d, parts.hour = hour, parts.minute = minute;
        return calendar.date(parts);
    };
    // Each field (where it lies in the frame), the day and time chosen on
    // the wheels, and what the page then hears: each choice once.
    struct Row {
        double y;
        foundation::Date chosen;
        const char* heard;
    };
    const Row rows[] = {
        {20, when(2027, 2, 28, 12, 0), "Heard 1 inputs 1 changes 2027-02-28"},
        {80, when(2027, 12, 31, 12, 0), "Heard 2 inputs 2 changes 2027-W52"},
        {140, when(2028, 1, 15, 9, 30), "Heard 3 inputs 3 changes 2028-01-15T09:30"},
    };
    for (const std::string page : {"fields", "framed"}) {
        SCOPED_TRACE(page);
        WebScreen screen;
        auto& view = openOn(screen, page, "Nothing heard");
        const auto choose = [&](double y, foundation::Date day) {
            auto wheels = openWheels(view, y);
            ASSERT_TRUE(wheels);
            wheels->userSelect(day);
            driver->tapAlertAction("Done");
            driver->settle();
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.heard);
            choose(row.y, row.chosen);
            ASSERT_TRUE(waitForText(view, row.heard)) << view.accessibilityText();
        }
    }
}

TEST_F(WebEngineTest, APageThatCrashesHangsOrEatsMemoryEndsOnlyItsOwnProcess) {
    ::setenv("TREVALYNE_WEB_TEST_PAGES", "1", 1);
    // The bound lowered for the test: the spinning page has spent it within
    // the wait even when it gets a sliver of a busy machine's processors.
    ::setenv("TREVALYNE_WEB_UNRESPONSIVE_SECONDS", "3", 1);
    serve("fine", std::string(kHead) + "<p>A page that behaves</p>");
    serve("hang", std::string(kHead) + "<p>Spinning</p><script>setTimeout(() => { for (;;) {} }, 50)</script>");
    serve("hog", std::string(kHead) +
                     "<p>Eating</p><script>const held = []; setTimeout(() => { for (;;) "
                     "held.push(new Float64Array(1 << 23).fill(1)); }, 50)</script>");
    serve("test-crash", std::string(kHead) + "<p>Crashing</p>");
    auto good = makeView();
    good->setFrame({0, 0, 375, 300});
    load(*good, address("fine"));
    ASSERT_TRUE(waitForText(*good, "A page that behaves"));
    const pid_t goodPid = good->processId();
    for (const std::string page : {"test-crash", "hang", "hog"}) {
        SCOPED_TRACE(page);
        auto bad = makeView();
        bad->setFrame({0, 300, 375, 367});
        load(*bad, address(page));
        const pid_t pid = bad->processId();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(pump([&] {
            driver->layout();
            return !bad->failureLabel().isHidden();
        }, kSeconds));
        EXPECT_EQ(bad->processId(), -1);
        EXPECT_TRUE(pump([&] { return !alive(pid); }, kSeconds));
        EXPECT_FALSE(bad->activityIndicator().isAnimating());
        EXPECT_EQ(bad->accessibilityText(), "");
        bad->removeFromSuperview();
        // The other view's page and process go on.
        EXPECT_EQ(good->processId(), goodPid);
        EXPECT_TRUE(good->frameOfText("A page that behaves").has_value());
    }
    load(*good, address("fine") + "?again");
    EXPECT_TRUE(waitForText(*good, "A page that behaves"));
    EXPECT_EQ(good->processId(), goodPid);
    ::unsetenv("TREVALYNE_WEB_UNRESPONSIVE_SECONDS");
}

TEST_F(WebEngineTest, OfflineRefusedAndOtherSchemesLeaveThePageOrSaySo) {
    auto view = makeView();
    // Nothing listens there: the empty view says the page could not be shown.
    int closedPort = 0;
    {
        LoopbackServer gone;
        gone.start();
        closedPort = gone.port();
    }
    load(*view, "http://127.0.0.1:" + std::to_string(closedPort) + "/");
    ASSERT_TRUE(pump([&] {
        driver->layout();
        return !view->failureLabel().isHidden() && !view->isBusy();
    }, kSeconds));
    serve("page", std::string(kHead) + "<p>Words of a page</p><p><a href='/page/file.bin'>A download</a></p>"
                                       "<p><a href='/attached/sheet.html'>An attached page</a></p>"
                                       "<p><a href='file:///etc/hostname'>A local file</a></p>");
    serve("file.bin", std::string(4096, 'x'), "application/octet-stream");
    serve("sheet.html", std::string(kHead) + "<p>The attached page</p>");
    load(*view, address("page"));
    ASSERT_TRUE(waitForText(*view, "Words of a page"));
    EXPECT_TRUE(view->failureLabel().isHidden());
    // A reply of no page type, or one sent as an attachment whatever its
    // type, is refused with its note; the page stays.
    for (const char* link : {"A download", "An attached page"}) {
        SCOPED_TRACE(link);
        tapText(*view, link);
        EXPECT_TRUE(pump([&] { return !view->noticeLabel().isHidden(); }, kSeconds));
        EXPECT_TRUE(waitForText(*view, "Words of a page"));
        EXPECT_EQ(view->url(), address("page"));
        foundation::clock().advance(ui::WebView::kNoticeSeconds + 1);
        ASSERT_TRUE(pump([&] { return view->noticeLabel().isHidden(); }, kSeconds));
    }
    // A file address is not followed.
    tapText(*view, "A local file");
    ASSERT_TRUE(waitIdle(*view));
    EXPECT_TRUE(waitForText(*view, "Words of a page"));
    EXPECT_EQ(view->url(), address("page"));
}

TEST_F(WebEngineTest, TheProcessGoesWithTheViewOrAFewSecondsOutOfItsWindow) {
    serve("page", std::string(kHead) + "<div style='height:1500px'></div><p>Deep words</p><div style='height:1500px'></div>");
    auto view = makeView();
    load(*view, address("page"));
    ASSERT_TRUE(waitIdle(*view));
    view->scrollView().userScroll({0, 1200});
    ASSERT_TRUE(waitForText(*view, "Deep words"));
    const pid_t first = view->processId();
    view->removeFromSuperview();
    foundation::clock().advance(ui::WebView::kReleaseDelay + 1);
    EXPECT_TRUE(pump([&] { return view->processId() == -1 && !alive(first); }, kSeconds));
    // Back in its window: the page again, in a new process, where it was.
    driver->window().addSubview(view);
    driver->layout();
    EXPECT_TRUE(waitForText(*view, "Deep words"));
    const pid_t second = view->processId();
    EXPECT_NE(second, first);
    EXPECT_GT(second, 0);
    view->removeFromSuperview();
    view.reset();
    EXPECT_TRUE(pump([&] { return !alive(second); }, kSeconds));
}

TEST_F(WebEngineTest, OnlyThePageProcessHoldsItsSocketToTheApp) {
    serve("page", std::string(kHead) + "<p>Held words</p>");
    auto view = makeView();
    load(*view, address("page"));
    ASSERT_TRUE(waitForText(*view, "Held words"));
    const pid_t pid = view->processId();
    std::error_code ec;
    const std::string socket = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/3", ec).string();
    ASSERT_EQ(socket.rfind("socket:", 0), 0u) << socket;
    // The display server and the engine's network and web processes.
    const auto children = descendants(pid);
    EXPECT_GE(children.size(), 3u);
    for (pid_t child : children) {
        const auto files = openFiles(child);
        EXPECT_EQ(std::count(files.begin(), files.end(), socket), 0) << "process " << child << " holds the app's socket";
    }
}

TEST_F(WebEngineTest, APageThatKeepsTakingMemoryEndsAtTheBoundAndAloneWithItsProcess) {
    // The bound lowered for the test, so that the page takes little.
    ::setenv("TREVALYNE_WEB_MEMORY_MB", "320", 1);
    serve("fine", std::string(kHead) + "<p>A page that behaves</p>");
    // 24 MB more every 30 ms, up to 900 MB: it stays responsive throughout.
    serve("hungry", std::string(kHead) +
                        "<p id=state>Eating</p><script>const held = []; const t = setInterval(() => {"
                        "held.push(new Float64Array(3 << 20).fill(held.length));"
                        "if (held.length >= 37) { clearInterval(t); state.textContent = 'All eaten'; } }, 30)</script>");
    auto good = makeView();
    good->setFrame({0, 0, 375, 300});
    load(*good, address("fine"));
    ASSERT_TRUE(waitForText(*good, "A page that behaves"));
    auto hungry = makeView();
    hungry->setFrame({0, 300, 375, 367});
    load(*hungry, address("hungry"));
    const pid_t pid = hungry->processId();
    ::unsetenv("TREVALYNE_WEB_MEMORY_MB");
    // Past the bound it is ended, whether or not its last words were drawn
    // before the engine found it could not shrink it.
    EXPECT_TRUE(pump([&] {
        driver->layout();
        return !hungry->failureLabel().isHidden();
    }, kSeconds)) << hungry->accessibilityText();
    EXPECT_EQ(hungry->processId(), -1);
    EXPECT_TRUE(pump([&] { return !alive(pid); }, kSeconds));
    EXPECT_GT(good->processId(), 0);
    EXPECT_TRUE(good->frameOfText("A page that behaves").has_value());
}

TEST_F(WebEngineTest, ASilentPageProcessIsEndedSixtySecondsAfterItLastSpokeWhateverTheUserDoes) {
    serve("page", std::string(kHead) + "<p>Quiet words</p>");
    auto view = makeView();
    load(*view, address("page"));
    ASSERT_TRUE(waitForText(*view, "Quiet words"));
    const pid_t pid = view->processId();
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    tapText(*view, "Quiet words");
    foundation::clock().advance(30);
    driver->runUntilIdle();
    // A tap meanwhile moves no deadline.
    tapText(*view, "Quiet words");
    foundation::clock().advance(ui::WebView::kAnswerLimit - 30 - 0.5);
    driver->runUntilIdle();
    EXPECT_EQ(view->processId(), pid);
    foundation::clock().advance(1);
    EXPECT_TRUE(waitFailed(*view));
    EXPECT_EQ(view->processId(), -1);
    EXPECT_TRUE(pump([&] { return !alive(pid); }, kSeconds));
}

TEST_F(WebEngineTest, UnderTestPagesReachOnlyLoopbackHostsAsAURLParserReadsThem) {
    // A server of this machine's that pages reach only by a name, which the
    // filter must keep them from.
    httplib::Server other;
    std::atomic<int> reached{0};
    other.Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
        ++reached;
        res.set_content("document.body.append('Other host reached')", "text/javascript");
    });
    const int otherPort = other.bind_to_any_port("127.0.0.1");
    ASSERT_GT(otherPort, 0);
    std::thread serving([&] { other.listen_after_bind(); });
    const std::string port = std::to_string(server.port());
    const std::string tricky = "http://127.0.0.1:" + port + "@localhost:" + std::to_string(otherPort) + "/page/x";
    // A server of this machine's reached by a name: another host to the
    // filter, so none of its connections may be opened, not even ahead of
    // a navigation the user starts (a load, a tapped link).
    RawServer named([](const RawServer::Request&) { return RawServer::answer(200, "<p>Named host reached</p>"); });
    const std::string byName = "http://localhost:" + std::to_string(named.port()) + "/x";
    serve("named-link", std::string(kHead) + "<p><a href='" + byName + "'>A link to a named host</a></p>");
    serve("fine", std::string(kHead) + "<p>A loopback page</p>");
    serve("fetcher", std::string(kHead) + "<p>Fetching</p><script src='" + tricky +
                         "' onerror=\"document.body.append('Script refused')\"></script>");
    struct Case {
        std::string address;
        const char* shows;  // null: the page could not be shown
    };
    const std::vector<Case> cases = {
        {tricky, nullptr},
        {"http://localhost:" + std::to_string(otherPort) + "/page/x", nullptr},
        {"http://localhost:" + port + "/page/fine", nullptr},
        {byName, nullptr},
        {"http://%31%32%37.0.0.1:" + port + "/page/fine", "A loopback page"},
        {address("fetcher"), "Script refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        auto view = makeView();
        load(*view, c.address);
        if (c.shows) {
            EXPECT_TRUE(waitForText(*view, c.shows)) << view->accessibilityText();
        } else {
            EXPECT_TRUE(waitFailed(*view));
            EXPECT_EQ(view->accessibilityText(), "");
        }
        view->removeFromSuperview();
    }
    auto view = makeView();
    load(*view, address("named-link"));
    ASSERT_TRUE(waitForText(*view, "A link to a named host"));
    tapText(*view, "A link to a named host");
    ASSERT_TRUE(waitIdle(*view));
    EXPECT_TRUE(waitForText(*view, "A link to a named host"));
    // A page loaded after it: whatever the tap set off has been asked of
    // the network by then.
    load(*view, address("fine"));
    ASSERT_TRUE(waitForText(*view, "A loopback page"));
    EXPECT_EQ(named.connections(), 0);
    EXPECT_EQ(reached, 0);
    other.stop();
    serving.join();
}

TEST_F(WebEngineTest, APageWhoseReplyEndsBeforeItsPromisedLengthCouldNotBeShown) {
    const std::string whole = "<!doctype html><p>The whole page</p>";
    RawServer raw([&](const RawServer::Request& request) {
        RawServer::Reply reply;
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: ";
        if (request.target == "/none") reply.bytes = head + "4000\r\n\r\n";
        else if (request.target == "/part") reply.bytes = head + "4000\r\n\r\n<!doctype html><p>Half a page";
        else reply.bytes = head + std::to_string(whole.size()) + "\r\n\r\n" + whole;
        reply.stream = [] { return std::optional<std::string>(); };
        return reply;
    });
    struct Case {
        const char* path;
        bool shown;
    };
    for (const Case& c : {Case{"/none", false}, Case{"/part", false}, Case{"/whole", true}}) {
        SCOPED_TRACE(c.path);
        auto view = makeView();
        load(*view, raw.baseURL() + c.path);
        if (c.shown) {
            EXPECT_TRUE(waitForText(*view, "The whole page"));
            EXPECT_TRUE(view->failureLabel().isHidden());
        } else if (c.path == std::string("/part")) {
            // What came of it stays shown and read, beside the note.
            EXPECT_TRUE(waitFailed(*view));
            expectShownBesideTheNote(*view, "Half a page");
        } else {
            EXPECT_TRUE(waitFailed(*view));
            EXPECT_EQ(view->accessibilityText(), "");
        }
        view->removeFromSuperview();
    }
}

TEST_F(WebEngineTest, APageViewLeavesNoTemporaryFileHoweverItsProcessEnds) {
    testsupport::TempFolder temp("trevalyne-webtmp");
    ASSERT_FALSE(temp.path.empty());
    ::setenv("TMPDIR", temp.path.c_str(), 1);
    serve("page", std::string(kHead) + "<p>Passing words</p>");
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "closed");
        auto view = makeView();
        load(*view, address("page"));
        ASSERT_TRUE(waitForText(*view, "Passing words"));
        const pid_t pid = view->processId();
        const auto tree = descendants(pid);
        if (killed) {
            ::kill(pid, SIGKILL);
            EXPECT_TRUE(waitFailed(*view));
        } else {
            view->removeFromSuperview();
            view.reset();
        }
        EXPECT_TRUE(pump([&] {
            return !alive(pid) && std::none_of(tree.begin(), tree.end(), [](pid_t p) { return alive(p); });
        }, kSeconds));
        EXPECT_TRUE(std::filesystem::is_empty(temp.path));
    }
    ::unsetenv("TMPDIR");
}

TEST_F(WebEngineTest, ANewViewTakesTheWarmSpareAndAnotherIsKeptForTheNext) {
    serve("page", std::string(kHead) + "<p>Warm words</p>");
    ui::WebView::keepSpareProcess();
    const pid_t spare = web::PageProcess::sparePid();
    ASSERT_GT(spare, 0);
    ASSERT_TRUE(pump([] { return web::PageProcess::spareReady(); }, kSeconds));
    auto view = makeView();
    load(*view, address("page"));
    EXPECT_EQ(view->processId(), spare);
    ASSERT_TRUE(waitForText(*view, "Warm words"));
    // One spare again, a new one, once the page shows.
    EXPECT_TRUE(pump([&] { return web::PageProcess::sparePid() > 0 && web::PageProcess::sparePid() != spare; }, kSeconds));
    const pid_t next = web::PageProcess::sparePid();
    ui::WebView::keepSpareProcess();
    EXPECT_EQ(web::PageProcess::sparePid(), next);
}

// A spare whose engine answered while the main loop ran nothing, and whose
// loop was then cleared (as each test's start clears it), still shows the
// page of the view that takes it.
TEST_F(WebEngineTest, ASpareTakenAfterTheMainLoopWasClearedShowsItsPage) {
    serve("page", std::string(kHead) + "<p>Spare words</p>");
    web::PageProcess::endSpare();
    ui::WebView::keepSpareProcess();
    const pid_t spare = web::PageProcess::sparePid();
    ASSERT_GT(spare, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(int(kSeconds));
    while (!web::PageProcess::spareReady() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(web::PageProcess::spareReady());
    foundation::RunLoop::main().reset();
    auto view = makeView();
    load(*view, address("page"));
    EXPECT_EQ(view->processId(), spare);
    EXPECT_TRUE(waitForText(*view, "Spare words")) << view->accessibilityText();
    web::PageProcess::endSpare();
}

TEST_F(WebEngineTest, PagesAreToldTheDevicesLanguageAndZoneNotTheMachines) {
    // The machine says "C" and UTC; the device has a language and zone of its own.
    const std::string deviceZone = foundation::TimeZone::current().name();
    const std::string deviceLocale = foundation::Locale::current().identifier();
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv("TZ", "UTC", 1);
    LoopbackServer told;
    std::mutex heardMutex;
    std::string heard;
    told.server().Get("/told", [&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(heardMutex);
            heard = req.get_header_value("Accept-Language");
        }
        res.set_content(std::string(kHead) + R"(<div id=o></div><script>
const lang = navigator.language, at = new Date(Date.UTC(2026, 0, 15, 20, 30));
const line = (t) => { const p = document.createElement('p'); p.textContent = t; o.append(p); };
line('Language ' + lang);
try { line('Price ' + new Intl.NumberFormat(lang, {style: 'currency', currency: 'USD'}).format(1234.5)); }
catch (e) { line('Price ' + e.name); }
try { line('Day ' + at.toLocaleDateString(lang)); } catch (e) { line('Day ' + e.name); }
line('Hour ' + at.getHours() + ':' + at.getMinutes());
line('Offset ' + at.getTimezoneOffset());
line('Zone ' + Intl.DateTimeFormat().resolvedOptions().timeZone);
line('Intl default ' + new Intl.NumberFormat().resolvedOptions().locale);
</script>)", "text/html");
    });
    told.start();
    struct Case {
        const char *locale, *zone;
        std::vector<std::string> shows;
    };
    // 20:30 UTC on 15 January.
    const std::vector<Case> cases = {
        {"en_US", "Australia/Sydney",  // summer time there: 07:30 on the 16th
         {"Language en-US", "Price $1,234.50", "Day 1/16/2026", "Hour 7:30", "Offset -660", "Zone Australia/Sydney",
          "Intl default en-US"}},
        {"en_GB", "GMT+05:30",  // a fixed offset, as the simulator's device may have: 02:00 on the 16th
         {"Language en-GB", "Price US$1,234.50", "Day 16/01/2026", "Hour 2:0", "Offset -330", "Intl default en-GB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        foundation::Locale::setCurrent(c.locale);
        ASSERT_TRUE(foundation::TimeZone::setCurrent(c.zone));
        auto view = makeView();
        load(*view, told.baseURL() + "/told");
        const bool shown = waitForText(*view, "Intl default");
        EXPECT_TRUE(shown) << view->accessibilityText();
        const std::string text = view->accessibilityText();
        for (const auto& words : c.shows)
            EXPECT_TRUE(view->frameOfText(words).has_value()) << words << "; the page shows: " << text;
        std::lock_guard lock(heardMutex);
        EXPECT_EQ(heard.substr(0, 5), std::string(c.locale).replace(2, 1, "-")) << heard;
        view->removeFromSuperview();
    }
    ::unsetenv("LANG");
    ::unsetenv("TZ");
    foundation::Locale::setCurrent(deviceLocale);
    foundation::TimeZone::setCurrent(deviceZone);
}

TEST_F(WebEngineTest, APageThatKeepsItsProcessBusyButAnsweringIsShownNotEnded) {
    // The bound lowered for the test: its pages are judged in seconds.
    ::setenv("TREVALYNE_WEB_UNRESPONSIVE_SECONDS", "5", 1);
    // Busy in slices of 2 s (its words changing with each) for 16 s: each
    // frame takes several slices to draw, but the process answers between.
    serve("slices", std::string(kHead) + R"(<p id=c>Slice 0</p><script>
let n = 0; const end = Date.now() + 16000;
const slice = () => {
  const until = Date.now() + 2000;
  while (Date.now() < until) {}
  c.textContent = Date.now() < end ? 'Slice ' + ++n : 'Done after ' + ++n + ' slices';
  if (Date.now() < end) setTimeout(slice, 0);
};
setTimeout(slice, 100);
</script>)");
    serve("runaway", std::string(kHead) + "<p>Spinning</p><script>setTimeout(() => { for (;;) {} }, 100)</script>");
    struct Case {
        const char* page;
        bool ended;
    };
    for (const Case& c : {Case{"slices", false}, Case{"runaway", true}}) {
        SCOPED_TRACE(c.page);
        auto view = makeView();
        load(*view, address(c.page));
        const pid_t pid = view->processId();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(pump([&] {
            driver->layout();
            return !view->failureLabel().isHidden() || view->frameOfText("Done after").has_value();
        }, kSeconds));
        if (c.ended) {
            EXPECT_FALSE(view->failureLabel().isHidden());
            EXPECT_TRUE(pump([&] { return !alive(pid); }, kSeconds));
        } else {
            EXPECT_TRUE(view->failureLabel().isHidden());
            EXPECT_EQ(view->processId(), pid);
            EXPECT_TRUE(view->frameOfText("Done after").has_value()) << view->accessibilityText();
        }
        view->removeFromSuperview();
    }
    ::unsetenv("TREVALYNE_WEB_UNRESPONSIVE_SECONDS");
}

// A long page loaded while the machine is kept busy beside it (a page whose
// workers spin on every core, several times over): its engine takes many
// times longer than on a quiet machine, waiting for a processor, and the
// page is shown, not taken for one that stopped answering.
TEST_F(WebEngineTest, ALongPageOnABusyMachineIsShownNotEnded) {
    // The bound lowered for the test, yet well above what the engine itself
    // spends on the long page: a busy machine's slower cores took it to
    // about 2 s of the engine's own time (and a bound of 3 was reached),
    // while waiting for a core is not counted, so a busier machine only
    // makes the page take longer.
    ::setenv("TREVALYNE_WEB_UNRESPONSIVE_SECONDS", "10", 1);
    const unsigned spinners = 4 * std::max(2u, std::thread::hardware_concurrency());
    serve("spin", std::string(kHead) + "<p id=o>Spinning</p><script>const n = " + std::to_string(spinners) +
                      "; const code = URL.createObjectURL(new Blob(['postMessage(1); for (;;) {}']));"
                      "let up = 0; for (let i = 0; i < n; ++i) new Worker(code).onmessage = () => { "
                      "if (++up === n) o.textContent = 'All spinning' }</script>");
    std::string terms = std::string(kHead) + "<h1>Terms of use</h1>";
    for (int i = 1; i <= 6000; ++i)
        terms += "<p>Clause " + std::to_string(i) + ". The trainer and the client agree to these terms, " +
                 "read in full <b>before</b> a session is booked, and kept as <i>written</i> here.</p>";
    serve("terms", terms);
    auto busy = makeView();
    busy->setFrame({0, 0, 375, 100});
    load(*busy, address("spin"));
    ASSERT_TRUE(waitForText(*busy, "All spinning")) << busy->accessibilityText();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto view = makeView();
        view->setFrame({0, 100, 375, 567});
        load(*view, address("terms") + "?" + std::to_string(round));
        const pid_t pid = view->processId();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(pumpWhileProgress([&] {
            driver->layout();
            return !view->failureLabel().isHidden() || (view->frameOfText("Terms of use").has_value() && !view->isBusy());
        }, kSeconds));
        EXPECT_TRUE(view->failureLabel().isHidden());
        EXPECT_EQ(view->processId(), pid);
        view->removeFromSuperview();
    }
    busy->removeFromSuperview();
    ::unsetenv("TREVALYNE_WEB_UNRESPONSIVE_SECONDS");
}

TEST_F(WebEngineTest, APageWhoseServerFallsSilentForAMinuteCouldNotBeShown) {
    std::atomic<bool> release{false};
    const auto holdOpen = [&]() -> std::optional<std::string> {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::nullopt;
    };
    RawServer raw([&](const RawServer::Request& request) {
        RawServer::Reply reply;
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n";
        const std::string part = std::string(kHead) + "<p>The first part</p>" + std::string(2048, ' ');
        // Accepted, and then nothing; its head only; a first part of the
        // page; half of the length its head promised; a whole page whose
        // link leads to a server that never answers.
        if (request.target == "/start")
            return RawServer::answer(200, std::string(kHead) + "<p>The page before</p><p><a href=\"/never\">Go on</a></p>",
                                     {{"Content-Type", "text/html"}});
        if (request.target == "/head") reply.bytes = head + "\r\n";
        else if (request.target == "/part") reply.bytes = head + "\r\n" + part;
        else if (request.target == "/half")
            reply.bytes = head + "Content-Length: " + std::to_string(part.size() * 2) + "\r\n\r\n" + part;
        reply.stream = holdOpen;
        return reply;
    });
    // The held replies end before the server does, however the test ends.
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    } released{release};
    struct Case {
        const char* path;
        bool partShown;  // a part of the page shows while it comes
    };
    for (const Case& c : {Case{"/never", false}, Case{"/head", false}, Case{"/part", true}, Case{"/half", true}}) {
        SCOPED_TRACE(c.path);
        auto view = makeView();
        load(*view, raw.baseURL() + c.path);
        // On its way, and the view has heard how far from the page process
        // (a frame's count includes what it shows).
        ASSERT_TRUE(pump([&] {
            return view->awaitsReply() && (!c.partShown || view->frameOfText("The first part").has_value());
        }, kSeconds));
        foundation::clock().advance(ui::WebView::kReplyLimit - 1);
        driver->runUntilIdle();
        EXPECT_TRUE(view->isLoading());
        EXPECT_TRUE(view->failureLabel().isHidden());
        foundation::clock().advance(2);
        driver->runUntilIdle();
        EXPECT_TRUE(waitFailed(*view));
        EXPECT_FALSE(view->isLoading());
        EXPECT_FALSE(view->activityIndicator().isAnimating());
        // What came of a page stays shown and read, beside the note.
        if (c.partShown) expectShownBesideTheNote(*view, "The first part");
        else EXPECT_EQ(view->accessibilityText(), "");
        // The process lives on, for the next page.
        EXPECT_GT(view->processId(), 0);
        view->removeFromSuperview();
    }

    // A link whose next page never answers: the page before stays, and the
    // view says the next one could not be shown.
    auto view = makeView();
    load(*view, raw.baseURL() + "/start");
    ASSERT_TRUE(waitIdle(*view));
    tapText(*view, "Go on");
    ASSERT_TRUE(pump([&] { return view->awaitsReply() && view->isLoading(); }, kSeconds));
    foundation::clock().advance(ui::WebView::kReplyLimit + 1);
    driver->runUntilIdle();
    EXPECT_TRUE(waitFailed(*view));
    EXPECT_FALSE(view->activityIndicator().isAnimating());
    expectShownBesideTheNote(*view, "The page before");
    view->removeFromSuperview();
}

TEST_F(WebEngineTest, APageWhosePartsKeepComingHoweverSlowlyIsShown) {
    // Each part comes once the test lets it: far apart on the clock, and
    // longer than a minute in all, but never a minute apart.
    constexpr int kParts = 4;
    std::atomic<int> letGo{0};
    std::atomic<bool> stop{false};
    RawServer raw([&](const RawServer::Request& request) {
        if (request.target != "/slow") return RawServer::answer(404, "");
        RawServer::Reply reply;
        reply.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n" + std::string(kHead) +
                      "<p>Part 0</p>" + std::string(2048, ' ');
        reply.stream = [&, sent = 0]() mutable -> std::optional<std::string> {
            if (sent > kParts) return std::nullopt;  // after the last part, the end
            while (letGo <= sent && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (stop) return std::nullopt;
            ++sent;
            return sent <= kParts ? "<p>Part " + std::to_string(sent) + "</p>" : std::string("<p>The last part</p>");
        };
        return reply;
    });
    struct Stop {
        std::atomic<bool>& flag;
        ~Stop() { flag = true; }
    } stopped{stop};
    auto view = makeView();
    load(*view, raw.baseURL() + "/slow");
    ASSERT_TRUE(pump([&] { return view->awaitsReply() && view->frameOfText("Part 0").has_value(); }, kSeconds));
    for (int part = 1; part <= kParts; ++part) {
        SCOPED_TRACE(part);
        foundation::clock().advance(ui::WebView::kReplyLimit * 0.75);
        driver->runUntilIdle();
        EXPECT_TRUE(view->isLoading());
        EXPECT_TRUE(view->failureLabel().isHidden());
        letGo = part;
        // Heard since the clock moved, with the part it brought.
        ASSERT_TRUE(pump([&] {
            return view->receivedAt() == foundation::clock().now() &&
                   view->frameOfText("Part " + std::to_string(part)).has_value();
        }, kSeconds));
    }
    letGo = kParts + 1;
    EXPECT_TRUE(waitForText(*view, "The last part"));
    EXPECT_FALSE(view->isLoading());
    EXPECT_TRUE(view->failureLabel().isHidden());
    EXPECT_TRUE(view->frameOfText("Part 0").has_value());
}

// A page whose load ends while a frame of it is being drawn, as on a busy
// machine where a frame's steps outlast a short page's load (the test pages'
// frames are held so, and the rest of the page comes once one is): the
// spinner stays until a frame drawn after the end, whole or cut short.
TEST_F(WebEngineTest, APageLoadedOrCutShortShowsTheSpinnerUntilItsFirstFrame) {
    ::setenv("TREVALYNE_WEB_TEST_PAGES", "1", 1);
    std::atomic<bool> held{false}, stop{false};
    RawServer raw([&](const RawServer::Request& request) {
        if (request.target == "/test-slow-frames/held") {
            held = true;
            return RawServer::answer(204, "");
        }
        RawServer::Reply reply;
        reply.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n";
        // Cut short: the length promised is never reached.
        if (request.target == "/test-slow-frames/short") reply.bytes += "Content-Length: 4000\r\n";
        reply.bytes += "\r\n" + std::string(kHead) + "<p>Coming</p>" + std::string(2048, ' ');
        reply.stream = [&, sent = false]() mutable -> std::optional<std::string> {
            if (sent) return std::nullopt;
            while (!held && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            sent = true;
            return std::string("<p>The last words</p>");
        };
        return reply;
    });
    struct Stop {
        std::atomic<bool>& flag;
        ~Stop() { flag = true; }
    } stopped{stop};
    for (const char* path : {"/test-slow-frames/whole", "/test-slow-frames/short"}) {
        SCOPED_TRACE(path);
        held = false;
        auto view = makeView();
        load(*view, raw.baseURL() + path);
        EXPECT_TRUE(view->activityIndicator().isAnimating());
        // Never still while the page is not drawn.
        bool stillUndrawn = false;
        EXPECT_TRUE(pumpWhileProgress([&] {
            driver->layout();
            const bool drawn = view->frameOfText("The last words").has_value();
            if (!view->activityIndicator().isAnimating() && !drawn) stillUndrawn = true;
            return !view->isBusy() && drawn;
        }, kSeconds)) << view->accessibilityText();
        EXPECT_TRUE(held);
        EXPECT_FALSE(stillUndrawn) << "the spinner stopped before the page was drawn";
        EXPECT_FALSE(view->activityIndicator().isAnimating());
        if (std::string(path) == "/test-slow-frames/short") expectShownBesideTheNote(*view, "The last words");
        else EXPECT_TRUE(view->failureLabel().isHidden());
        view->removeFromSuperview();
    }
    ::unsetenv("TREVALYNE_WEB_TEST_PAGES");
}

TEST_F(WebEngineTest, TheAppNeverMapsTheEngine) {
    std::ifstream maps("/proc/self/maps");
    std::stringstream all;
    all << maps.rdbuf();
    EXPECT_EQ(all.str().find("libwebkit2gtk"), std::string::npos);
    EXPECT_EQ(all.str().find("libjavascriptcoregtk"), std::string::npos);
    EXPECT_EQ(all.str().find("libgtk-3"), std::string::npos);
}

// Options grouped by day, each day with its "AT 1000"; once the test says
// so, the page takes one of Monday's away and is busy 4 s: the list still
// shows the rows it had when Tuesday's "AT 1000" is tapped. The page hears
// of Tuesday's, never of Monday's; opened again the list shows the page's
// options as they are.
TEST_F(WebPickerTest, ATapOnAListTheBusyPageChangedChoosesTheRowTappedNeverAnotherOfItsLabel) {
    std::atomic<bool> go{false};
    int busy = 0;
    std::condition_variable heard;
    server.server().Get("/go", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(go ? "yes" : "no", "text/plain");
    });
    server.server().Get("/busy", [&](const httplib::Request&, httplib::Response& res) {
        {
            std::lock_guard lock(mutex);
            ++busy;
        }
        heard.notify_all();
        res.set_content("ok", "text/plain");
    });
    const std::string days =
        "<optgroup label=MONDAY><option value=mon-0900>AT 0900</option><option value=mon-1000>AT 1000</option></optgroup>"
        "<optgroup label=TUESDAY><option value=tue-0900>AT 0900</option><option value=tue-1000>AT 1000</option></optgroup>";
    const std::string script = R"(<p id=o>Nothing chosen</p><script>
s.onchange = () => o.textContent = 'Chose ' + [...s.selectedOptions].map(o => o.value).join(' and ');
let done = false;
setInterval(async () => {
  if (done || (await (await fetch('/go')).text()) !== 'yes') return;
  done = true;
  const x = new XMLHttpRequest(); x.open('GET', '/busy', false); x.send();
  s.querySelector('option[value=mon-0900]').remove();
  const end = Date.now() + 4000; while (Date.now() < end) {}
}, 50);</script>)";
    serve("single", std::string(kHead) + "<select id=s style='font-size:20px'>" + days + "</select>" + script);
    serve("multiple", std::string(kHead) + "<select id=s multiple size=4 style='font-size:16px'>" + days + "</select>" + script);
    for (const bool multiple : {false, true}) {
        SCOPED_TRACE(multiple ? "multiple" : "single");
        go = false;
        {
            std::lock_guard lock(mutex);
            busy = 0;
        }
        WebScreen screen;
        open(screen);
        auto& view = *screen.view;
        load(view, address(multiple ? "multiple" : "single"));
        auto list = openSelect(view, "AT 0900");
        ASSERT_TRUE(list);
        // Each row's words are its option's own.
        EXPECT_EQ(rowLabels(*list), (std::vector<std::string>{"MONDAY", "AT 0900", "AT 1000", "TUESDAY", "AT 0900", "AT 1000"}));
        go = true;
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(heard.wait_for(lock, std::chrono::seconds(static_cast<int>(kSeconds)), [&] { return busy > 0; }));
        }
        driver->tap(*rowShown(*list, 5));
        if (multiple) driver->tapAlertAction(ui::WebView::kDoneTitle);
        driver->settle();
        EXPECT_TRUE(waitForText(view, "Chose tue-1000")) << view.accessibilityText();
        EXPECT_FALSE(view.frameOfText("mon-1000").has_value()) << view.accessibilityText();
        list = openSelect(view, multiple ? "TUESDAY" : "AT 1000");
        ASSERT_TRUE(list);
        EXPECT_EQ(rowLabels(*list), (std::vector<std::string>{"MONDAY", "AT 1000", "TUESDAY", "AT 0900", "AT 1000"}));
        driver->tapAlertAction(ui::WebView::kCancelTitle);
        driver->settle();
        EXPECT_TRUE(waitForText(view, "Chose tue-1000")) << view.accessibilityText();
    }
}

// Date, time and date-and-time fields with bounds and steps, at the top
// and in a frame of another origin (127.0.0.2): the wheels open on a value
// the field allows (its own moved to the nearest allowed one, else the
// nearest to the day shown), so Done at once tells the page a value its
// own check accepts.
TEST_F(WebPickerTest, APickersWheelsOpenOnAValueTheFieldAllowsInAFrameOfAnotherOriginToo) {
    LoopbackServer other;
    const std::string fields = R"(<style>input{display:block;box-sizing:border-box;width:200px;height:40px;margin:0 0 20px}</style>
<input type=date id=d value=2031-03-12 min=2031-03-03 max=2031-03-30 step=7>
<input type=date id=e min=2031-03-03 max=2031-03-30 step=7>
<input type=time id=t value=10:07 min=08:00 step=900>
<input type=datetime-local id=l value=2031-05-06T09:10 min=2031-05-05T08:00 max=2031-05-09T18:00 step=1800>
<script>addEventListener('change', e => {
  const f = e.target, line = (f.validity.valid ? 'Valid ' : 'Refused ') + f.id + ' ' + f.value;
  if (parent !== window) parent.postMessage(line, '*'); else o.textContent = line;
});</script><p id=o>Nothing heard</p>)";
    other.server().Get("/fields", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(kHead) + fields, "text/html");
    });
    other.start("127.0.0.2");
    serve("fields", std::string(kHead) + fields);
    serve("framed", std::string(kHead) + "<iframe src='" + other.baseURL() +
                        "/fields' style='position:absolute;left:0;top:0;width:300px;height:240px;border:0'></iframe>"
                        "<p id=o style='margin-top:260px'>Nothing heard</p>"
                        "<script>addEventListener('message', e => o.textContent = e.data)</script>");
    struct Row {
        double y;
        const char* heard;
    };
    const Row rows[] = {
        {20, "Valid d 2031-03-10"},
        {80, "Valid e 2031-03-03"},
        {140, "Valid t 10:00"},
        {200, "Valid l 2031-05-06T09:00"},
    };
    for (const std::string page : {"fields", "framed"}) {
        SCOPED_TRACE(page);
        WebScreen screen;
        auto& view = openOn(screen, page, "Nothing heard");
        for (const Row& row : rows) {
            SCOPED_TRACE(row.heard);
            ASSERT_TRUE(openWheels(view, row.y));
            driver->tapAlertAction(ui::WebView::kDoneTitle);
            driver->settle();
            ASSERT_TRUE(waitForText(view, row.heard)) << view.accessibilityText();
        }
    }
}

}  // namespace

// A select of more options than a list holds, in groups: the list holds
// the first 16,384 options (their groups' labels besides) and says so above
// them, where it opens, in words that fit a 320-point phone; the page's
// choice past them shows first, marked.
TEST_F(WebPickerTest, AListPastItsBoundSaysHowManyOfTheOptionsItShowsWhereItOpens) {
    start({320, 480});
    serve("most", std::string(kHead) + "<select id=s onchange=\"o.textContent = 'Chose ' + s.value\"></select>"
                                       "<p id=o>Nothing chosen</p><script>for (let g = 0; g < 20; ++g) {"
                                       "const group = document.createElement('optgroup'); group.label = 'Group ' + g;"
                                       "for (let i = 1; i <= 1000; ++i) group.append(new Option('Option ' + (g * 1000 + i)));"
                                       "s.append(group); } s.value = 'Option 19000'</script>");
    WebScreen screen;
    auto& view = openOn(screen, "most", "Nothing chosen");
    auto list = openSelect(view, "Option 19000");
    ASSERT_TRUE(list);
    // The choice, 16,384 options and the labels of the 17 groups they are in.
    EXPECT_EQ(list->numberOfRowsInSection(0), 1 + 16384 + 17);
    auto first = list->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->textLabel()->text(), "Option 19000");
    EXPECT_EQ(first->accessoryType(), ui::TableViewCellAccessoryType::Checkmark);
    const auto header = list->headerViewForSection(0);
    ASSERT_TRUE(header && !header->subviews().empty());
    const auto* note = dynamic_cast<const ui::Label*>(header->subviews().front().get());
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), "Showing the first 16,384 of 20,000 options.");
    // Where the list opens, whole: as tall as its lines, within the list.
    const ui::Rect box = list->convertRect(list->bounds(), nullptr);
    const ui::Rect at = note->convertRect(note->bounds(), nullptr);
    EXPECT_TRUE(box.contains({at.minX(), at.minY()}) && box.contains({at.maxX() - 1, at.maxY() - 1}))
        << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
    EXPECT_EQ(note->numberOfLines(), 0);
    EXPECT_GE(at.height() + 0.5, note->textSize(at.width()).height);
    // The last option listed is the 16,384th, and is chosen as any.
    driver->tap(*rowShown(*list, 1 + 16384 + 17 - 1));
    driver->settle();
    EXPECT_TRUE(waitForText(view, "Chose Option 16384")) << view.accessibilityText();
}

// A framework that draws its multiple select anew every so often, with the
// same options and its own idea of the choice: a row ticked keeps its tick
// on the option made anew with the same value and label, and Done tells
// the page the set once.
TEST_F(WebPickerTest, TicksFollowTheOptionsAPageMakesAnewWithTheSameValueAndLabel) {
    std::atomic<int> drawn{0};
    std::atomic<bool> go{false};
    server.server().Get("/go", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(go ? "yes" : "no", "text/plain");
    });
    server.server().Get("/drawn", [&](const httplib::Request&, httplib::Response& res) {
        ++drawn;
        res.set_content("ok", "text/plain");
    });
    serve("redrawn", std::string(kHead) + R"(<select id=m multiple size=4 style='width:200px;height:100px'></select>
<p id=o>Changes 0</p><script>
let chosen = new Set(['rows']), changes = 0;
const draw = () => m.replaceChildren(...[['squats', 'Squats'], ['rows', 'Rows'], ['lunges', 'Lunges']].map(
    ([v, l]) => new Option(l, v, false, chosen.has(v))));
draw();
m.onchange = () => {
  chosen = new Set([...m.selectedOptions].map(o => o.value));
  o.textContent = 'Changes ' + ++changes + ': ' + [...chosen].join(',');
};
setInterval(async () => {
  if ((await (await fetch('/go')).text()) !== 'yes') return;
  draw();
  fetch('/drawn');
}, 200);</script>)");
    WebScreen screen;
    auto& view = openOn(screen, "redrawn", "Changes 0");
    driver->tap(view.convertPoint({60, view.visibleArea().y() + 8 + 50}, nullptr));
    ASSERT_TRUE(pump([&] {
        driver->layout();
        return optionList() != nullptr;
    }, kSeconds));
    auto list = optionList();
    driver->tap(*list->cellForRowAtIndexPath(ui::IndexPath::forRow(2, 0)));
    driver->settle();
    // The page draws its options anew, again and again, while the list shows.
    go = true;
    ASSERT_TRUE(pump([&] {
        driver->layout();
        return drawn >= 3;
    }, kSeconds));
    EXPECT_EQ(optionList(), list);
    auto lunges = list->cellForRowAtIndexPath(ui::IndexPath::forRow(2, 0));
    ASSERT_TRUE(lunges);
    EXPECT_EQ(lunges->accessoryType(), ui::TableViewCellAccessoryType::Checkmark);
    driver->tapAlertAction(ui::WebView::kDoneTitle);
    driver->settle();
    EXPECT_TRUE(waitForText(view, "Changes 1: rows,lunges")) << view.accessibilityText();
    const int seen = drawn;
    EXPECT_TRUE(pump([&] { return drawn >= seen + 3; }, kSeconds));
    EXPECT_TRUE(waitForText(view, "Changes 1: rows,lunges")) << view.accessibilityText();
    EXPECT_EQ(optionList(), nullptr);
}

// Steps counted as the page counts them, at the top and in a frame of
// another origin (127.0.0.2): from the field's min, else its value
// attribute; whole minutes on a step of seconds; steps that do not divide
// an hour. The wheels open on the field's value when it is allowed (so
// Done at once keeps it), and a turn lands on an allowed value.
TEST_F(WebPickerTest, WheelsCountStepsAsThePageDoesAndKeepAValidValue) {
    LoopbackServer other;
    const std::string fields = R"(<style>input{display:block;box-sizing:border-box;width:200px;height:40px;margin:0 0 20px}</style>
<input type=time id=t value=08:10 step=900>
<input type=date id=d value=2027-01-06 step=7>
<input type=time id=n value=16:51 min=00:00 step=90>
<input type=time id=s value=09:00 min=08:00 step=420>
<input type=datetime-local id=l value=2031-05-06T09:10 step=5400>
<p id=o>Nothing heard</p><script>setInterval(() => {
  const lines = [...document.querySelectorAll('input')].map(f => f.id + (f.validity.valid ? ' valid ' : ' refused ') + f.value);
  if (parent !== window) parent.postMessage(lines.join('<br>'), '*'); else o.innerHTML = lines.join('<br>');
}, 100);</script>)";
    other.server().Get("/fields", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(kHead) + fields, "text/html");
    });
    other.start("127.0.0.2");
    serve("fields", std::string(kHead) + fields);
    serve("framed", std::string(kHead) + "<iframe src='" + other.baseURL() +
                        "/fields' style='position:absolute;left:0;top:0;width:300px;height:300px;border:0'></iframe>"
                        "<p id=o style='margin-top:320px'>Nothing heard</p>"
                        "<script>addEventListener('message', e => o.innerHTML = e.data)</script>");
    // Each field, the time its wheels are turned to (-1: none) and its value after Done.
    struct Row {
        double y;
        int hour, minute;
        const char* heard;
    };
    const Row rows[] = {
        {20, -1, 0, "t valid 08:10"},
        {80, -1, 0, "d valid 2027-01-06"},
        {140, -1, 0, "n valid 16:51"},
        {200, 9, 20, "s valid 09:17"},
        {260, -1, 0, "l valid 2031-05-06T09:10"},
    };
    const foundation::Calendar calendar;
    for (const std::string page : {"fields", "framed"}) {
        SCOPED_TRACE(page);
        WebScreen screen;
        auto& view = openOn(screen, page, "t valid 08:10");
        // Each answered before the next field's wheels open.
        for (const Row& row : rows) {
            SCOPED_TRACE(row.heard);
            auto wheels = openWheels(view, row.y);
            ASSERT_TRUE(wheels);
            if (row.hour >= 0) {
                auto parts = calendar.components(wheels->date());
                parts.hour = row.hour, parts.minute = row.minute, parts.second = 0;
                wheels->userSelect(calendar.date(parts));
            }
            driver->tapAlertAction(ui::WebView::kDoneTitle);
            driver->settle();
        }
        for (const Row& row : rows) EXPECT_TRUE(waitForText(view, row.heard)) << view.accessibilityText();
    }
}

// Date and time fields inside a closed shadow root get the wheels, bounds
// and steps they get outside it.
TEST_F(WebPickerTest, FieldsInAClosedShadowRootKeepTheirBoundsAndSteps) {
    const std::string fields =
        "<style>input{display:block;box-sizing:border-box;width:200px;height:40px;margin:0 0 20px}</style>"
        "<input type=date id=d value=2031-03-12 min=2031-03-03 max=2031-03-30 step=7>"
        "<input type=time id=t value=10:07 min=08:00 step=900>";
    serve("closed", std::string(kHead) + "<div id=h></div><p id=o>Nothing heard</p><script>"
                                         "const root = h.attachShadow({mode: 'closed'}); root.innerHTML = \"" + fields +
                        "\"; root.addEventListener('change', e => { const f = e.target; o.textContent = "
                        "(f.validity.valid ? 'Valid ' : 'Refused ') + f.id + ' ' + f.value; });</script>");
    WebScreen screen;
    auto& view = openOn(screen, "closed", "Nothing heard");
    for (const auto& [y, heard] : {std::pair<double, const char*>{20, "Valid d 2031-03-10"}, {80, "Valid t 10:00"}}) {
        SCOPED_TRACE(heard);
        ASSERT_TRUE(openWheels(view, y));
        driver->tapAlertAction(ui::WebView::kDoneTitle);
        driver->settle();
        ASSERT_TRUE(waitForText(view, heard)) << view.accessibilityText();
    }
}

// A long page opened in its middle: words whose boxes sit in view while
// the text around them lies off screen (fixed, absolute, a field's hint, a
// shadow root, moved by a transform or shifted) are read; words off screen
// are not.
TEST_F(WebEngineTest, WordsPlacedInViewFromContainersOffScreenAreRead) {
    std::string body = std::string(kHead) +
        "<p>First<span style='position:fixed;bottom:4px;left:4px;background:#fff'>Fixed note</span></p>"
        "<div id=host></div>"
        "<p><span id=abs style='position:absolute;left:10px;background:#fff'>Absolute word</span>Early</p>"
        "<div><input id=fld placeholder='Placed hint' style='position:absolute;left:10px'></div>"
        "<p style='transform:translateY(VVpx);background:#eee'>Moved from above</p>"
        "<div style='height:4px'><div style='position:relative;top:TTpx'>Relative shift</div></div>";
    for (int i = 0; i < 400; ++i)
        body += "<p>Paragraph number " + std::to_string(i) + " of the long page.</p>" +
                (i == 200 ? "<p id=mid>Middle mark</p>" : "");
    body += "<script>const m = document.getElementById('mid').offsetTop;"
            "abs.style.top = (m + 60) + 'px'; fld.style.top = (m + 100) + 'px';"
            "document.getElementById('host').attachShadow({mode:'open'}).innerHTML ="
            " \"<span style='position:absolute;left:200px;top:\" + (m + 140) + \"px'>Shadow word</span>\";"
            "for (const p of document.querySelectorAll('p[style*=translateY]'))"
            " p.style.transform = 'translateY(' + (m + 180 - p.offsetTop) + 'px)';"
            "for (const p of document.querySelectorAll('div[style*=relative]'))"
            " p.style.top = (m + 220 - p.parentNode.offsetTop) + 'px';"
            "</script>";
    serve("long", body);
    auto view = makeView();
    load(*view, address("long") + "#mid");
    ASSERT_TRUE(waitForText(*view, "Middle mark")) << view->accessibilityText();
    for (const char* w :
         {"Fixed note", "Absolute word", "Placed hint", "Shadow word", "Moved from above", "Relative shift"})
        EXPECT_TRUE(view->frameOfText(w).has_value()) << w << ": " << view->accessibilityText();
    EXPECT_FALSE(view->frameOfText("Paragraph number 3 ").has_value());
    EXPECT_FALSE(view->frameOfText("Early").has_value());
}
