// Pages in other scripts: every letter, symbol and emoji a client may write
// draws as itself, not as the box of a face that lacks it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <cairo.h>

#include "foundation/RunLoop.h"
#include "render/Renderer.h"
#include "support/LoopbackServer.h"
#include "testing/Driver.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"

namespace {

class WebScriptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(1'700'000'000);
        driver = std::make_unique<testing::Driver>(ui::Size{320, 480});
        auto controller = std::make_shared<ui::ViewController>();
        driver->setRoot(controller);
        web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 320, 480});
        controller->view()->addSubview(web);
    }
    void TearDown() override {
        web->removeFromSuperview();
        web.reset();
        driver.reset();
        foundation::RunLoop::main().reset();
    }

    // The pixels of the view showing `text` large, once it shows.
    std::string shown(const std::string& path, const std::string& text) {
        net::URLRequest request;
        request.url = server.baseURL() + path;
        web->loadRequest(request);
        EXPECT_TRUE(driver->runUntil([&] { return web->url() == request.url && !web->isLoading(); })) << text;
        // The page's tiles come from its page process after the load ends.
        std::string pixels;
        EXPECT_TRUE(driver->runUntil([&] {
            driver->layout();
            pixels = render();
            return inked(pixels) != 0;
        })) << text;
        return pixels;
    }

    std::string render() {
        const render::Surface surface = render::renderWindow(driver->window(), 1);
        cairo_surface_flush(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        const int height = cairo_image_surface_get_height(surface.get());
        return std::string(reinterpret_cast<const char*>(cairo_image_surface_get_data(surface.get())),
                           static_cast<std::size_t>(stride) * height);
    }

    // How many bytes of the pixels are not white.
    static std::size_t inked(const std::string& pixels) {
        return static_cast<std::size_t>(std::count_if(pixels.begin(), pixels.end(), [](char c) { return c != '\xFF'; }));
    }

    LoopbackServer server;
    std::unique_ptr<testing::Driver> driver;
    std::shared_ptr<ui::WebView> web;
};

}  // namespace

TEST_F(WebScriptsTest, EveryScriptDrawsItsOwnGlyphs) {
    const char* samples[] = {
        "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9 \xE6\x9D\x8E \xE2\x9C\x93",  // Дмитрий 李 ✓
        "\xD0\x94",          // Cyrillic
        "\xE6\x9D\x8E",      // CJK
        "\xD8\xB3",          // Arabic
        "\xD7\xA9",          // Hebrew
        "\xE0\xA4\xA8",      // Devanagari
        "\xF0\x9F\x98\x80",  // emoji
        "\xE2\x86\x92",      // arrow
        "\xE2\x98\x85",      // star
        "\xE2\x9C\x93",      // check mark
    };
    // The same number of characters no face has: drawn as boxes.
    auto boxes = [](const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == ' ') out += ' ';
            else if ((c & 0xC0) != 0x80) out += "\xEE\x80\x80";  // U+E000
        }
        return out;
    };
    auto page = [](const std::string& text) {
        return "<html><body style=\"margin:0\"><p style=\"font-size:40px;margin:0\">" + text + "</p></body></html>";
    };
    int n = 0;
    for (const char* sample : samples) {
        const std::string path = "/sample" + std::to_string(n), boxed = "/boxed" + std::to_string(n);
        const std::string a = page(sample), b = page(boxes(sample));
        server.server().Get(path, [a](const httplib::Request&, httplib::Response& res) { res.set_content(a, "text/html; charset=utf-8"); });
        server.server().Get(boxed, [b](const httplib::Request&, httplib::Response& res) { res.set_content(b, "text/html; charset=utf-8"); });
        ++n;
    }
    server.start();
    for (int i = 0; i < n; ++i) {
        const std::string drawn = shown("/sample" + std::to_string(i), samples[i]);
        EXPECT_EQ(web->pageText(), samples[i]);
        const std::string boxed = shown("/boxed" + std::to_string(i), samples[i]);
        EXPECT_NE(inked(drawn), 0u) << samples[i];
        EXPECT_TRUE(drawn != boxed) << samples[i];
    }
}
