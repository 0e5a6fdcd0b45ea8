// How a page's reply ends: a slow page that keeps coming is not cut (the
// limit is on silence), what came of a paragraph shows while the rest comes,
// an encoded body that stops short says so, and a UTF-16 label without a
// byte-order mark is read as browsers read it. The loopback server writes
// its replies by hand, at the pace the test sets.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Utf16Page.h"
#include "WebScreenFixture.h"
#include "support/RawServer.h"
#include "web/Tidy.h"

namespace {

std::string replyHead(const std::vector<std::string>& lines) {
    std::string out = "HTTP/1.1 200 OK\r\n";
    for (const auto& line : lines) out += line + "\r\n";
    return out + "\r\n";
}

// `text` packed by zlib: gzip (windowBits 31), zlib-wrapped (15) or raw (-15) deflate.
std::string zipped(const std::string& text, int windowBits) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Lets a reply go on once the test says so.
class HeldReply {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

class WebReplyEndTest : public WebScreenTest {
protected:
    void TearDown() override {
        gate.open();
        WebScreenTest::TearDown();
    }
    void serve(const std::string& target, RawServer::Reply reply) {
        std::lock_guard lock(mutex);
        replies[target] = std::move(reply);
    }
    void load(const std::string& target, double timeout = 60) {
        net::URLRequest request;
        request.url = server.baseURL() + target;
        request.timeout = timeout;
        web->loadRequest(request);
    }
    bool pageHas(const std::string& text) const { return web->pageText().find(text) != std::string::npos; }

    std::mutex mutex;
    std::map<std::string, RawServer::Reply> replies;
    HeldReply gate;
    RawServer server{[this](const RawServer::Request& r) {
        std::lock_guard lock(mutex);
        auto it = replies.find(r.target);
        return it == replies.end() ? RawServer::answer(404, "<p>Not here</p>", {{"Content-Type", "text/html"}})
                                   : it->second;
    }};
};

// A page of questions sent a piece at a time, `pause` apart. The pause
// paces a slow server; no check depends on how long the page took.
RawServer::Reply trickledReply(const std::string& page, std::size_t piece, std::chrono::milliseconds pause) {
    auto next = std::make_shared<std::size_t>(0);
    RawServer::Reply reply;
    reply.bytes = replyHead({"Content-Type: text/html", "Content-Length: " + std::to_string(page.size())});
    reply.stream = [page, piece, pause, next]() -> std::optional<std::string> {
        if (*next >= page.size()) return std::nullopt;
        if (*next > 0) std::this_thread::sleep_for(pause);
        std::string out = page.substr(*next, piece);
        *next += out.size();
        return out;
    };
    return reply;
}

}  // namespace

TEST_F(WebReplyEndTest, ASlowPageThatKeepsComingIsNotCutAtTheTimeLimit) {
    std::string page = "<html><body><h1>Questions</h1>";
    for (int i = 0; i < 40; ++i) page += "<p>Answer " + std::to_string(i) + "</p>\n";
    page += "<p>The last answer</p></body></html>";
    // Some 3 s in all, never 0.2 s without a byte: past a 1.5 s limit on
    // the whole transfer, well within one on silence.
    const std::size_t piece = page.size() / 15 + 1;
    serve("/faq", trickledReply(page, piece, std::chrono::milliseconds(200)));
    load("/faq", 1.5);
    ASSERT_TRUE(driver->runUntil([&] { return !web->isLoading(); }, 20));
    EXPECT_TRUE(pageHas("The last answer")) << web->pageText();
    EXPECT_FALSE(pageHas(web::kIncompleteNote));
    const auto last = web->frameOfText("Questions");
    ASSERT_TRUE(last);
    EXPECT_LT(last->y(), 60);
}

TEST_F(WebReplyEndTest, APageTricklingSlowerThanAByteASecondIsNotCutWhileBytesKeepComing) {
    std::string page = "<html><body><h1>Questions</h1>";
    for (int i = 0; i < 40; ++i) page += "<p>Answer " + std::to_string(i) + "</p>\n";
    page += "<p>The last answer</p></body></html>";
    // All but the last answer's end at once, then one byte every 1.2 s for
    // some 15 s: slower than a byte a second all along (well past the few
    // seconds a speed is averaged over), never 3 s silent.
    const std::size_t head = page.find("The last answer</p>");
    auto next = std::make_shared<std::size_t>(0);
    RawServer::Reply reply;
    reply.bytes = replyHead({"Content-Type: text/html", "Content-Length: " + std::to_string(page.size())});
    reply.stream = [page, head, next]() -> std::optional<std::string> {
        if (*next >= page.size()) return std::nullopt;
        if (*next == 0) {
            *next = head;
            return page.substr(0, head);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        const std::size_t n = *next < head + 12 ? 1 : page.size() - *next;
        std::string out = page.substr(*next, n);
        *next += n;
        return out;
    };
    serve("/faq", reply);
    load("/faq", 3);
    ASSERT_TRUE(driver->runUntil([&] { return !web->isLoading(); }, kSlowWait));
    EXPECT_TRUE(pageHas("The last answer")) << web->pageText();
    EXPECT_FALSE(pageHas(web::kIncompleteNote));
}

TEST_F(WebReplyEndTest, OtherTransfersKeepTheirTimeLimitAndSilenceEndsAWebOne) {
    const std::string page(4000, 'x');
    serve("/slow", trickledReply(page, 200, std::chrono::milliseconds(200)));
    // A backend request's limit is on the whole transfer, as before.
    std::mutex m;
    std::condition_variable cv;
    std::optional<net::TransferResult> result;
    net::URLRequest request;
    request.url = server.baseURL() + "/slow";
    request.timeout = 1;
    net::Transport::shared().perform(request, [&](net::TransferResult r) {
        std::lock_guard lock(m);
        result = std::move(r);
        cv.notify_all();
    });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return result.has_value(); }));
    }
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->code, -1001);
    // Cut while the page still came, never silent: the server saw the client
    // go before the end (a limit on silence would have let it come whole).
    ASSERT_TRUE(driver->runUntil([&] { return server.streamsLeft() == 1; }));
    EXPECT_LT(server.streamedBytes(), static_cast<long long>(page.size()));

    // One bounded by silence ends once nothing comes.
    RawServer::Reply stalled;
    stalled.bytes = replyHead({"Content-Type: text/html", "Content-Length: 5000"});
    stalled.stream = [this]() -> std::optional<std::string> {
        gate.wait();
        return std::nullopt;
    };
    serve("/stalled", stalled);
    result.reset();
    request.url = server.baseURL() + "/stalled";
    request.silenceTimeout = 1;
    net::Transport::shared().perform(request, [&](net::TransferResult r) {
        std::lock_guard lock(m);
        result = std::move(r);
        cv.notify_all();
    });
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return result.has_value(); }));
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->code, -1001);
}

TEST_F(WebReplyEndTest, WhatCameOfAParagraphShowsWhileTheRestComes) {
    std::string words;
    for (int i = 1; i <= 400; ++i) words += "word" + std::to_string(i) + " ";
    RawServer::Reply reply;
    const std::string sent = "<html><body><h1>Terms</h1><p>" + words + "wor";
    reply.bytes = replyHead({"Content-Type: text/html", "Content-Length: 100000"}) + sent;
    reply.stream = [this]() -> std::optional<std::string> {
        gate.wait();
        return std::nullopt;
    };
    serve("/terms", reply);
    load("/terms");
    ASSERT_TRUE(driver->runUntil([&] { return pageHas("word400"); })) << web->pageText().substr(0, 200);
    EXPECT_TRUE(web->isLoading());
    // Its words are drawn where they stand, under the heading; the word
    // half come is not.
    const auto heading = web->frameOfText("Terms");
    const auto first = web->frameOfText("word1 word2");
    ASSERT_TRUE(heading && first);
    EXPECT_GT(first->y(), heading->maxY() - 1);
    EXPECT_FALSE(pageHas("wor "));
    EXPECT_EQ(web->pageText().substr(web->pageText().size() - 7), "word400");
    gate.open();
    ASSERT_TRUE(driver->runUntil([&] { return !web->isLoading(); }));
    EXPECT_TRUE(pageHas(web::kIncompleteNote));
}

TEST_F(WebReplyEndTest, AnEncodedBodyThatStopsShortSaysSoAndWholeOnesShowWhole) {
    std::string page = "<html><body><h1>Questions</h1>";
    // Words that do not repeat, so that half the packed bytes is some of them.
    for (int i = 0; i < 600; ++i) page += "<p>Answer " + std::to_string(i * 7919 % 10007) + "</p>";
    page += "<h2>The last heading</h2></body></html>";
    const struct {
        const char* name;
        const char* encoding;
        std::string body;
        bool whole;
    } cases[] = {
        {"gzip, whole", "gzip", zipped(page, 31), true},
        {"deflate in its zlib wrapper, whole", "deflate", zipped(page, 15), true},
        {"raw deflate, whole", "deflate", zipped(page, -15), true},
        {"gzip cut inside a whole reply", "gzip", zipped(page, 31).substr(0, zipped(page, 31).size() / 2), false},
        {"deflate cut inside a whole reply", "deflate", zipped(page, 15).substr(0, zipped(page, 15).size() / 2),
         false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newView();
        const std::string target = "/page" + std::to_string(n++);
        serve(target, RawServer::Reply{false,
                                       replyHead({"Content-Type: text/html", std::string("Content-Encoding: ") + c.encoding,
                                             "Content-Length: " + std::to_string(c.body.size())}) +
                                           c.body});
        load(target);
        ASSERT_TRUE(driver->runUntil([&] { return !web->isLoading() && pageHas("Questions"); }))
            << web->pageText().substr(0, 200);
        EXPECT_TRUE(driver->showsText("Questions"));
        EXPECT_EQ(pageHas("The last heading"), c.whole);
        EXPECT_EQ(pageHas(web::kIncompleteNote), !c.whole);
    }
}

TEST_F(WebReplyEndTest, AUtf16LabelWithoutAMarkIsReadAsBrowsersReadIt) {
    const std::string latin = "<html><body><h1>Caf\xE9 cr\xE8me</h1><p>Na\xEFve r\xE9sum\xE9</p></body></html>";
    const struct {
        const char* name;
        std::string type;
        std::string body;
    } cases[] = {
        {"utf-16: little end first", "text/html; charset=utf-16", utf16Page(latin, true).substr(2)},
        {"UTF-16LE", "text/html; charset=UTF-16LE", utf16Page(latin, true).substr(2)},
        {"utf-16be", "text/html; charset=utf-16be", utf16Page(latin, false).substr(2)},
        {"a page whose bytes say utf-16 is ASCII-compatible",
         "text/html",
         "<html><head><meta charset=\"utf-16\"></head><body><h1>Caf\xC3\xA9 cr\xC3\xA8me</h1>"
         "<p>Na\xC3\xAFve r\xC3\xA9sum\xC3\xA9</p></body></html>"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        newView();
        const std::string target = "/utf16-" + std::to_string(n++);
        serve(target, RawServer::Reply{false, replyHead({"Content-Type: " + c.type,
                                                    "Content-Length: " + std::to_string(c.body.size())}) +
                                                  c.body});
        load(target);
        ASSERT_TRUE(driver->runUntil([&] { return !web->isLoading(); }));
        EXPECT_EQ(web->pageText(), "Caf\xC3\xA9 cr\xC3\xA8me Na\xC3\xAFve r\xC3\xA9sum\xC3\xA9");
        const auto heading = web->frameOfText("Caf\xC3\xA9 cr\xC3\xA8me");
        const auto line = web->frameOfText("Na\xC3\xAFve");
        ASSERT_TRUE(heading && line);
        EXPECT_GT(line->y(), heading->maxY() - 1);
    }
}
