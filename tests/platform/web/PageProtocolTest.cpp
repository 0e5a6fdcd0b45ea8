// The web view's page process as an untrusted peer: a fake page process (this
// test program started as one, see FakePageProcess below) answers the app's
// frames with lies, and the app ends it as after a crash, keeps nothing it
// did not ask for, and shows the next page from a real process. And pages
// whose links have long addresses, which cost the app no more than short ones.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "WebScreenFixture.h"
#include "foundation/RunLoop.h"
#include "render/Renderer.h"
#include "support/LoopbackServer.h"
#include "testing/Driver.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"
#include "web/Loader.h"
#include "web/PageProcess.h"
#include "web/Wire.h"

namespace {

namespace wire = web::wire;

constexpr const char* kFakeMode = "TREVALYNE_FAKE_PAGE_PROCESS";

// A frame whose head claims `length` bytes, followed by `bytes` (fewer, for
// a lie about its length).
void rawFrame(int fd, wire::Kind kind, std::uint32_t length, const std::string& bytes) {
    wire::Writer head;
    head.u32(static_cast<std::uint32_t>(kind));
    head.u32(length);
    const std::string all = head.bytes() + bytes;
    std::size_t at = 0;
    while (at < all.size()) {
        const ssize_t n = ::send(fd, all.data() + at, all.size() - at, MSG_NOSIGNAL);
        if (n <= 0) ::_exit(0);
        at += static_cast<std::size_t>(n);
    }
}

void frame(int fd, wire::Kind kind, const std::string& payload) {
    rawFrame(fd, kind, static_cast<std::uint32_t>(payload.size()), payload);
}

// A well-formed description of an empty page `height` high.
std::string emptyDescription(std::uint64_t layout, double width, double height) {
    wire::Writer out;
    out.u64(layout);
    out.f64(width);
    out.f64(height);
    // Addresses, groups, words, links, anchors, images; boxes fixed to the
    // screen, their words and their links.
    for (int i = 0; i < 9; ++i) out.u32(0);
    return std::move(out.bytes());
}

std::string tile(std::uint64_t layout, std::uint32_t index, double scale, int w, int h) {
    wire::Writer out;
    out.u64(layout);
    out.u32(index);
    out.f64(scale);
    out.u32(static_cast<std::uint32_t>(w));
    out.u32(static_cast<std::uint32_t>(h));
    out.u32(static_cast<std::uint32_t>(w * h * 4));
    out.bytes().append(static_cast<std::size_t>(w) * h * 4, '\xff');
    return std::move(out.bytes());
}

// The fake page process: prepares every page it is sent, and answers the
// first layout asked of it with the lie its mode names; then reads until
// the app closes its end.
[[noreturn]] void runFakePageProcess(const std::string& mode) {
    const int fd = 3;
    wire::Kind kind;
    std::string payload;
    bool lied = false;
    while (wire::readFrame(fd, kind, payload)) {
        wire::Reader in(payload);
        if (kind == wire::Kind::Load && mode != "flood-prepared") {
            const std::uint64_t page = in.u64();
            wire::Writer out;
            out.u64(mode == "prepared-unknown-page" ? page + 9 : page);
            out.u32(1);
            out.u32(0);
            out.str("");
            out.u32(0);
            frame(fd, wire::Kind::Prepared, out.bytes());
            continue;
        }
        if (kind == wire::Kind::Load && mode == "flood-prepared") {
            // Answers that each answer what was asked, without end.
            wire::Reader again(payload);
            wire::Writer out;
            out.u64(again.u64());
            out.u32(1);
            out.u32(0);
            out.str("");
            out.u32(0);
            for (int i = 0; i < 1'000'000; ++i) frame(fd, wire::Kind::Prepared, out.bytes());
            continue;
        }
        if (kind != wire::Kind::Layout || lied) continue;
        lied = true;
        in.u64();
        const std::uint64_t layout = in.u64();
        in.u32();
        const double width = in.f64();
        in.f64();
        const double scale = in.f64();
        const int w = wire::tilePixelsWide(width, scale), h = wire::tilePixelsHigh(scale);
        if (mode == "oversized-description") {
            // 40 MB claimed; the app must not wait for them.
            wire::Writer id;
            id.u64(layout);
            rawFrame(fd, wire::Kind::LaidOut, 40u << 20, id.bytes());
        } else if (mode == "unasked-description") {
            frame(fd, wire::Kind::LaidOut, emptyDescription(layout + 7, width, 100));
        } else if (mode == "unasked-tiles") {
            for (std::uint32_t i = 0; i < 3; ++i) frame(fd, wire::Kind::TileDrawn, tile(layout, 500 + i, scale, w, h));
        } else if (mode == "made-up-layout-tile") {
            frame(fd, wire::Kind::TileDrawn, tile(std::numeric_limits<std::uint64_t>::max(), 0, scale, w, h));
            frame(fd, wire::Kind::LaidOut, emptyDescription(layout, width, 100));
        } else if (mode == "tile-wider-than-asked") {
            frame(fd, wire::Kind::TileDrawn, tile(layout, 0, scale, w + 8, h));
        } else if (mode == "broken-description") {
            wire::Writer out;
            out.u64(layout);
            out.f64(width);
            out.f64(100);
            out.u32(0x7fffffff);  // addresses it does not have
            frame(fd, wire::Kind::LaidOut, out.bytes());
        } else if (mode == "unasked-address") {
            wire::Writer out;
            out.u64(layout);
            out.u32(0);
            out.str("http://127.0.0.1:1/elsewhere");
            frame(fd, wire::Kind::AddressFound, out.bytes());
        } else if (mode == "garbage") {
            rawFrame(fd, static_cast<wire::Kind>(0x5a5a5a5a), 64, std::string(64, '\x5a'));
        }
    }
    ::_exit(0);
}

// This test program, started as a page process with the fake's mode set,
// runs the fake before any test.
[[maybe_unused]] const bool kFakeRan = [] {
    const char* mode = std::getenv(kFakeMode);
    if (mode && *mode) runFakePageProcess(mode);
    return false;
}();

class PageProtocolTest : public WebServedTest {
protected:
    void TearDown() override {
        ::unsetenv(kFakeMode);
        ::unsetenv("TREVALYNE_WEB_PROCESS");
        WebServedTest::TearDown();
    }
    void serveHome() {
        serve("/", R"HTML(<body style="margin: 0"><p style="margin: 0; height: 30px">Hello there</p>
<div style="background: #ff0000; height: 60px; width: 100px"></div></body>)HTML");
    }
    bool showsHome() {
        return web->url() == server.baseURL() + "/" && driver->showsText("Hello there") &&
               render::near(pixel({50, 60}), render::Pixel{255, 0, 0, 255});
    }
};

// A page whose links are made some 8 KB long by its base.
std::string longAddressPage(const std::string& base, int links) {
    std::string page = "<html><head><base href=\"" + base + "\"></head><body style=\"margin: 0\">";
    page.reserve(static_cast<std::size_t>(links) * 48);
    for (int i = 1; i <= links; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%05d", i);
        page += std::string("<a href=\"p") + name + "\">Go to " + name + "</a><br>";
    }
    return page + "<p>The last line</p></body></html>";
}

}  // namespace

TEST_F(PageProtocolTest, APageProcessThatBreaksTheProtocolIsEndedAndTheNextPageShows) {
    serveHome();
    server.start();
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    ASSERT_FALSE(ec);
    for (const std::string mode : {"oversized-description", "unasked-description", "unasked-tiles",
                                   "made-up-layout-tile", "tile-wider-than-asked", "broken-description",
                                   "unasked-address", "prepared-unknown-page", "garbage"}) {
        SCOPED_TRACE(mode);
        newView();
        ::setenv("TREVALYNE_WEB_PROCESS", self.c_str(), 1);
        ::setenv(kFakeMode, mode.c_str(), 1);
        load("/");
        pid_t fake = -1;
        // Ended as after a crash, without waiting for the time limit (the
        // clock does not move), and its page is not shown.
        const bool ended = driver->runUntil([&] {
            if (web->loader()->processId() > 0) fake = web->loader()->processId();
            return web->loader()->processesLost() == 1 && !web->isLoading();
        }, kSlowWait);
        ::unsetenv(kFakeMode);
        ::unsetenv("TREVALYNE_WEB_PROCESS");
        ASSERT_TRUE(ended);
        EXPECT_TRUE(driver->runUntil([&] { return gone(fake); }));
        EXPECT_EQ(web->loader()->processId(), -1);
        EXPECT_EQ(web->url(), "");
        EXPECT_FALSE(web->loader()->tilesAsked());
        // The next load, in a real process: laid out and drawn, tiles and all.
        load("/");
        EXPECT_TRUE(driver->runUntil([&] { return showsHome(); }, kSlowWait)) << web->pageText();
        EXPECT_NE(web->loader()->processId(), fake);
    }
}

TEST_F(PageProtocolTest, APageProcessThatFloodsTheAppWithValidFramesIsEndedAndTheViewRecovers) {
    serveHome();
    server.start();
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    ASSERT_FALSE(ec);
    ::setenv("TREVALYNE_WEB_PROCESS", self.c_str(), 1);
    ::setenv(kFakeMode, "flood-prepared", 1);
    load("/");
    pid_t fake = -1;
    const bool started = driver->runUntil([&] {
        fake = web->loader()->processId();
        return fake > 0;
    });
    ::unsetenv(kFakeMode);
    ::unsetenv("TREVALYNE_WEB_PROCESS");
    ASSERT_TRUE(started);
    // The main thread handles none of its frames meanwhile: what waits for
    // it stays within the bound, and the process past it is ended.
    // Waits for its end without running the main loop: a process's
    // descriptor becomes readable when it exits.
    // One already ended and reaped by the app has no descriptor left.
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, fake, 0));
    if (process >= 0) {
        pollfd ended{process, POLLIN, 0};
        EXPECT_EQ(::poll(&ended, 1, 60'000), 1);
        ::close(process);
    } else {
        EXPECT_EQ(errno, ESRCH);
    }
    EXPECT_TRUE(driver->runUntil([&] { return gone(fake); }));
    // As after a crash: the page is not shown, the view says so, and the
    // next load shows in a new process.
    ASSERT_TRUE(driver->runUntil([&] { return web->loader()->processesLost() == 1 && !web->isLoading(); }, kSlowWait));
    EXPECT_EQ(web->url(), "");
    EXPECT_TRUE(driver->runUntil([&] { return driver->showsText(ui::WebView::kFailureText); }, kSlowWait));
    load("/");
    EXPECT_TRUE(driver->runUntil([&] { return showsHome(); }, kSlowWait)) << web->pageText();
    EXPECT_NE(web->loader()->processId(), fake);
}

TEST_F(PageProtocolTest, LongLinkAddressesStayInThePageProcessUntilTheirLinkIsTapped) {
    const std::string folder = "/" + std::string(8000, 'a') + "/";
    // Pages at the long addresses (too long for a route's pattern).
    server.server().set_pre_routing_handler([this, folder](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex);
            paths.push_back(req.path);
        }
        if (req.path.rfind(folder + "p", 0) != 0) return httplib::Server::HandlerResponse::Unhandled;
        res.set_content("<p>Page " + req.path.substr(folder.size() + 1) + "</p>", "text/html");
        return httplib::Server::HandlerResponse::Handled;
    });
    serve("/links", longAddressPage(folder, 2500));
    serve("/more-links", longAddressPage(folder, 8000));
    server.start();
    load("/links");
    ASSERT_TRUE(waitForPage("/links", 60));
    auto page = web->page();
    ASSERT_TRUE(page);
    EXPECT_GE(page->links.size(), 2500u);
    // 2,500 addresses of 8 KB would be 20 MB: the app keeps a frame and an
    // index per link, and no address.
    const std::size_t perLink = sizeof(web::LaidOutPage::LinkBox) + sizeof(std::string);
    EXPECT_LE(page->linkBytes(), page->links.size() * perLink + wire::kInlineAddressBudget);
    EXPECT_LT(page->linkBytes(), 1u << 20);
    driver->tapText("Go to 00002");
    ASSERT_TRUE(waitForPage(folder + "p00002"));
    EXPECT_TRUE(driver->showsText("Page 00002"));
    EXPECT_EQ(requestsFor(folder + "p00002"), 1);

    // 8,000 of them: the whole page shows, not its beginning under a note.
    load("/more-links");
    ASSERT_TRUE(waitForPage("/more-links", 120));
    EXPECT_EQ(web->pageText().find("This page was shortened"), std::string::npos);
    EXPECT_NE(web->pageText().find("Go to 08000 The last line"), std::string::npos);
    EXPECT_EQ(web->loader()->processesLost(), 0u);
    EXPECT_LT(web->page()->linkBytes(), 3u << 20);
    driver->tapText("Go to 00001");
    ASSERT_TRUE(waitForPage(folder + "p00001"));
    EXPECT_TRUE(driver->showsText("Page 00001"));
}

TEST_F(PageProtocolTest, ShortAddressesComeWithThePageAndAFragmentLinkScrollsAtOnce) {
    std::string body = R"HTML(<p><a href="#end">Jump down</a> <a href="/next">Next page</a></p>)HTML";
    for (int i = 0; i < 80; ++i) body += "<p>Filler paragraph " + std::to_string(i) + "</p>";
    body += R"HTML(<h2 id="end">The end</h2>)HTML";
    serve("/long", body);
    serve("/next", "<p>Second page</p>");
    server.start();
    load("/long");
    ASSERT_TRUE(waitForPage("/long"));
    auto page = web->page();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->addresses.size(), 2u);
    EXPECT_EQ(page->addresses[0], server.baseURL() + "/long#end");
    EXPECT_EQ(page->addresses[1], server.baseURL() + "/next");
    driver->tapText("Jump down");
    EXPECT_GT(web->scrollView().contentOffset().y, 500);
    EXPECT_EQ(web->url(), server.baseURL() + "/long#end");
}
