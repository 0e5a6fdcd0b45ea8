// How the web view takes a page off the wire: what has arrived shows while
// the rest comes, and stays when the reply ends early; a reply it cannot show
// says so; a link to a file is not fetched. The loopback server writes its
// replies by hand, as far as the test lets it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "WebScreenFixture.h"
#include "foundation/RunLoop.h"
#include "render/Renderer.h"
#include "support/RawServer.h"
#include "testing/Driver.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"
#include "web/Loader.h"
#include "web/Tidy.h"

namespace {

// Lets a reply go on one piece at a time, as the test says.
class Gate {
public:
    void release(int pieces = 1) {
        std::lock_guard lock(mutex_);
        tokens_ += pieces;
        changed_.notify_all();
    }
    // From now on every wait ends at once, and says so.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // False once open for good (the test is over).
    bool take() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return open_ || tokens_ > 0; });
        if (tokens_ == 0) return false;
        --tokens_;
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int tokens_ = 0;
    bool open_ = false;
};

std::string paragraph(int i) { return "<p>Paragraph " + std::to_string(i) + " of the long page</p>\n"; }

// A page of `count` paragraphs.
std::string longPage(int count) {
    std::string page = "<html><body style=\"margin: 0\">\n";
    for (int i = 1; i <= count; ++i) page += paragraph(i);
    return page + "</body></html>\n";
}

// The last paragraph whole within the first `bytes` of `page`.
int lastWholeParagraph(const std::string& page, std::size_t bytes) {
    int last = 0;
    for (int i = 1;; ++i) {
        const auto at = page.find(paragraph(i));
        if (at == std::string::npos || at + paragraph(i).size() > bytes) return last;
        last = i;
    }
}

std::string head(const std::vector<std::string>& lines) {
    std::string out = "HTTP/1.1 200 OK\r\n";
    for (const auto& line : lines) out += line + "\r\n";
    return out + "\r\n";
}

class WebLoadTest : public WebScreenTest {
protected:
    void TearDown() override {
        gate.open();
        WebScreenTest::TearDown();
    }
    void serve(const std::string& target, RawServer::Reply reply) {
        std::lock_guard lock(mutex);
        replies[target] = std::move(reply);
    }
    void load(const std::string& target) {
        net::URLRequest request;
        request.url = server.baseURL() + target;
        web->loadRequest(request);
    }
    bool pageHas(const std::string& text) const { return web->pageText().find(text) != std::string::npos; }

    std::mutex mutex;
    std::map<std::string, RawServer::Reply> replies;
    Gate gate;
    RawServer server{[this](const RawServer::Request& r) {
        std::lock_guard lock(mutex);
        auto it = replies.find(r.target);
        return it == replies.end() ? RawServer::answer(404, "<p>Not here</p>", {{"Content-Type", "text/html"}})
                                   : it->second;
    }};
};

}  // namespace

TEST_F(WebLoadTest, WhatArrivedShowsWhileTheRestIsAwaitedAndStaysWhenTheReplyEndsEarly) {
    const std::string page = longPage(3000);  // some 130 KB
    ASSERT_GT(page.size(), 100'000u);
    const struct {
        const char* name;
        std::size_t sent;  // bytes of the page sent before the reply ends
        bool chunked;
        bool stalls;  // then nothing comes until the test lets the connection close
    } cases[] = {
        {"3 KB, then nothing", 3 * 1024, false, true},
        {"6 KB, then a closed connection", 6 * 1024, false, false},
        {"6 KB in a chunk, then a closed connection", 6 * 1024, true, false},
        {"40 KB, then nothing", 40 * 1024, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newView();
        const std::string part = page.substr(0, c.sent);
        RawServer::Reply reply;
        if (c.chunked) {
            char size[16];
            std::snprintf(size, sizeof size, "%zx\r\n", page.size());
            reply.bytes = head({"Content-Type: text/html", "Transfer-Encoding: chunked"}) + size + part;
        } else {
            reply.bytes = head({"Content-Type: text/html", "Content-Length: " + std::to_string(page.size())}) + part;
        }
        const bool stalls = c.stalls;
        reply.stream = [this, stalls]() -> std::optional<std::string> {
            if (stalls) gate.take();
            return std::nullopt;
        };
        serve("/page", reply);
        load("/page");
        const int last = lastWholeParagraph(page, c.sent);
        ASSERT_GT(last, 20);
        const std::string lastText = "Paragraph " + std::to_string(last) + " of the long page";
        if (c.stalls) {
            // Shown while the rest is awaited, the spinner still turning.
            ASSERT_TRUE(driver->runUntil([&] { return pageHas("Paragraph 20 of the long page"); }, kSlowWait))
                << web->pageText().substr(0, 200);
            EXPECT_TRUE(driver->showsText("Paragraph 1 of the long page"));
            EXPECT_TRUE(web->isLoading());
            EXPECT_TRUE(web->activityIndicator().isAnimating());
            EXPECT_FALSE(pageHas(web::kIncompleteNote));
            gate.release();
        }
        // The reply ends early: what came stays, saying so.
        ASSERT_TRUE(driver->runUntil([&] { return !web->isLoading() && pageHas(web::kIncompleteNote); }, kSlowWait))
            << web->pageText().substr(0, 200);
        EXPECT_TRUE(pageHas(lastText));
        EXPECT_FALSE(pageHas("Paragraph " + std::to_string(last + 2) + " "));
        EXPECT_EQ(web->url(), server.baseURL() + "/page");
        EXPECT_TRUE(driver->showsText("Paragraph 1 of the long page"));
        EXPECT_FALSE(driver->showsText(ui::WebView::kFailureText));
        EXPECT_FALSE(web->activityIndicator().isAnimating());
        // The note comes after what arrived.
        EXPECT_GT(web->pageText().find(web::kIncompleteNote), web->pageText().find(lastText));
    }
}

TEST_F(WebLoadTest, AnArrivingPageIsLaidOutInStepsNotOnEveryPiece) {
    const std::string page = longPage(1000);
    const std::size_t first = 3 * 1024, piece = 1024;
    const int pieces = static_cast<int>((page.size() - first + piece - 1) / piece);
    auto next = std::make_shared<std::size_t>(first);
    RawServer::Reply reply;
    reply.bytes = head({"Content-Type: text/html", "Content-Length: " + std::to_string(page.size())}) +
                  page.substr(0, first);
    reply.stream = [this, page, next, piece]() -> std::optional<std::string> {
        if (*next >= page.size() || !gate.take()) return std::nullopt;
        std::string out = page.substr(*next, piece);
        *next += out.size();
        return out;
    };
    serve("/trickle", reply);
    load("/trickle");
    web::Loader& loader = *web->loader();
    const std::string early = "Paragraph " + std::to_string(lastWholeParagraph(page, first)) + " of the long page";
    ASSERT_TRUE(driver->runUntil([&] { return pageHas(early) && !loader.layoutRunning(); }));
    const std::uint64_t layouts = loader.layoutsStarted();

    // Twenty pieces come while the clock stands: nothing is laid out again.
    gate.release(20);
    const std::size_t twenty = first + 20 * piece;
    ASSERT_TRUE(driver->runUntil([&] { return loader.bytesArrived() >= twenty; }));
    driver->runUntilIdle();
    EXPECT_EQ(loader.layoutsStarted(), layouts);
    const std::string later = "Paragraph " + std::to_string(lastWholeParagraph(page, twenty)) + " of the long page";
    EXPECT_FALSE(pageHas(later));
    EXPECT_TRUE(web->isLoading());

    // A step later, one layout shows them all, where the reader was.
    web->scrollView().userScroll({0, 300});
    foundation::clock().advance(web::Loader::kArrivalStepInterval);
    ASSERT_TRUE(driver->runUntil([&] { return pageHas(later) && !loader.layoutRunning(); }));
    EXPECT_EQ(loader.layoutsStarted(), layouts + 1);
    EXPECT_EQ(web->scrollView().contentOffset().y, 300);
    EXPECT_TRUE(web->isLoading());

    // The rest, and the reply's end: the whole page, without a note.
    gate.release(pieces - 20);
    ASSERT_TRUE(driver->runUntil([&] { return !web->isLoading(); }));
    EXPECT_TRUE(pageHas("Paragraph 1000 of the long page"));
    EXPECT_FALSE(pageHas(web::kIncompleteNote));
    EXPECT_LE(loader.layoutsStarted(), layouts + 3);
    EXPECT_EQ(web->scrollView().contentOffset().y, 300);
}

TEST_F(WebLoadTest, WhatTheViewCanShowIsShownAndAnythingElseSaysItCouldNotBeShown) {
    // A picture header that claims 100000 x 100000 pixels.
    const std::string liar("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0", 29);
    const std::string drawing = R"SVG(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">
<rect width="200" height="100" fill="#ff0000"/><image href="file:///etc/passwd" width="10" height="10"/></svg>)SVG";
    const struct {
        const char* name;
        std::string bytes;
        bool shown;
    } cases[] = {
        {"a page served as bytes",
         head({"Content-Type: application/octet-stream", "Content-Length: 13"}) + "<p>Hello</p>\n", false},
        {"a picture that claims 100000 x 100000",
         head({"Content-Type: image/png", "Content-Length: " + std::to_string(liar.size())}) + liar, false},
        {"a download", head({"Content-Type: text/html", "Content-Disposition: attachment; filename=\"a.html\"",
                             "Content-Length: 13"}) + "<p>Hello</p>\n",
         false},
        {"bytes of no type", head({"Content-Length: 6"}) + std::string("\0\1\2\3\4\5", 6), false},
        {"a drawing", head({"Content-Type: image/svg+xml", "Content-Length: " + std::to_string(drawing.size())}) + drawing,
         true},
    };
    const auto askedFor = [&](const std::string& target) {
        int asked = 0;
        for (const auto& r : server.requests()) asked += r.target == target;
        return asked;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newView();
        serve("/reply", RawServer::Reply{false, c.bytes, {}});
        const int askedBefore = askedFor("/reply");
        load("/reply");
        ASSERT_TRUE(driver->runUntil([&] { return !web->isLoading(); }));
        driver->runUntilIdle();
        EXPECT_FALSE(web->activityIndicator().isAnimating());
        if (c.shown) {
            // The drawing's bitmap may come after the first layout: pictures
            // that come are laid out a few times a second, on the clock.
            EXPECT_TRUE(driver->runUntil([&] {
                foundation::clock().advance(web::Loader::kPictureLayoutInterval);
                return render::near(pixel({100, 50}), render::Pixel{255, 0, 0, 255});
            }));
            EXPECT_TRUE(render::near(pixel({300, 50}), render::Pixel{255, 255, 255, 255}));
            // It stays: the page's own picture is not fetched again as a
            // photo (which an SVG is not) to take its place.
            ASSERT_TRUE(driver->runUntil([&] { return !web->loader()->layoutRunning(); }));
            for (int i = 0; i < 3; ++i) {
                foundation::clock().advance(web::Loader::kPictureLayoutInterval);
                driver->runUntilIdle();
            }
            EXPECT_TRUE(render::near(pixel({100, 50}), render::Pixel{255, 0, 0, 255}));
            EXPECT_EQ(askedFor("/reply"), askedBefore + 1);
            EXPECT_EQ(web->url(), server.baseURL() + "/reply");
            EXPECT_FALSE(driver->showsText(ui::WebView::kFailureText));
        } else {
            EXPECT_TRUE(driver->showsText(ui::WebView::kFailureText));
            EXPECT_EQ(web->url(), "");
            EXPECT_FALSE(driver->showsText("Hello"));
        }
    }
}

TEST_F(WebLoadTest, ALinkToAFileIsNotFetchedItsConnectionClosesAndTheUserIsTold) {
    serve("/", RawServer::answer(200, R"HTML(<body style="margin: 0"><h1>Downloads</h1>
<p><a href="/files/app.zip">Get the app</a></p><p><a href="/files/notes.txt">Get the notes</a></p></body>)HTML",
                                 {{"Content-Type", "text/html"}}));
    // 1 GB each, sent as fast as the other end takes it.
    constexpr long long kGigabyte = 1ll << 30;
    const auto endless = [](std::vector<std::string> lines) {
        RawServer::Reply reply;
        reply.bytes = head(lines);
        auto sent = std::make_shared<long long>(0);
        reply.stream = [sent]() -> std::optional<std::string> {
            if (*sent >= kGigabyte) return std::nullopt;
            *sent += 64 * 1024;
            return std::string(64 * 1024, 'z');
        };
        return reply;
    };
    serve("/files/app.zip", endless({"Content-Type: application/zip", "Content-Length: " + std::to_string(kGigabyte)}));
    serve("/files/notes.txt", endless({"Content-Type: text/plain", "Content-Disposition: attachment; filename=notes.txt",
                                       "Content-Length: " + std::to_string(kGigabyte)}));
    load("/");
    ASSERT_TRUE(driver->runUntil([&] { return driver->showsText("Get the app") && !web->isLoading(); }));
    int left = 0;
    for (const char* link : {"Get the app", "Get the notes"}) {
        SCOPED_TRACE(link);
        driver->tapText(link);
        ++left;
        // Its connection is closed at its first bytes.
        ASSERT_TRUE(driver->runUntil([&] { return server.streamsLeft() == left && !web->isLoading(); }))
            << server.streamedBytes() << " bytes sent";
        EXPECT_LT(server.streamedBytes(), left * (4ll << 20));
        driver->runUntilIdle();
        // The page stays, and a note says the file cannot be opened here, for a while.
        EXPECT_TRUE(driver->showsText(ui::WebView::kCannotOpenText));
        EXPECT_TRUE(driver->showsText("Downloads"));
        EXPECT_EQ(web->url(), server.baseURL() + "/");
        EXPECT_FALSE(driver->showsText(ui::WebView::kFailureText));
        foundation::clock().advance(ui::WebView::kNoticeSeconds);
        driver->runUntilIdle();
        EXPECT_FALSE(driver->showsText(ui::WebView::kCannotOpenText));
    }
}
