#pragma once
// A phone screen with one web view on it, on the manual clock: what the web
// view tests set up and tear down alike.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/RunLoop.h"
#include "net/Transport.h"
#include "render/Renderer.h"
#include "support/LoopbackServer.h"
#include "support/Quiet.h"
#include "testing/Driver.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"

class WebScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().adoptCurrentThread();
        foundation::RunLoop::main().reset();
        foundation::clock().setManual(1'700'000'000);
        driver = std::make_unique<testing::Driver>(ui::Size{375, 667});
        controller = std::make_shared<ui::ViewController>();
        driver->setRoot(controller);
        newView();
    }
    void TearDown() override {
        web->removeFromSuperview();
        web.reset();
        driver.reset();
        foundation::RunLoop::main().reset();
    }
    // Real seconds a wait for a page process's work may take: only a bound,
    // as a sanitized page process on a loaded core is slow to start.
    static constexpr double kSlowWait = 60;

    // A fresh web view in place of the last one, once what the last one
    // asked for has been answered and handled (as between runs).
    void newView() {
        if (web) {
            web->removeFromSuperview();
            web.reset();
            EXPECT_TRUE(quiet::untilQuiet(kSlowWait)) << "replies to the last view still on their way";
        }
        web = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 667});
        controller->view()->addSubview(web);
    }
    // The window's pixel at a point, drawn at 2x.
    render::Pixel pixel(ui::Point p) {
        driver->layout();
        return render::pixelAtPoint(render::renderWindow(driver->window(), 2), p, 2);
    }

    std::unique_ptr<testing::Driver> driver;
    std::shared_ptr<ui::ViewController> controller;
    std::shared_ptr<ui::WebView> web;
};

// The same, with pages served on loopback and every path asked for counted.
class WebServedTest : public WebScreenTest {
protected:
    void SetUp() override {
        WebScreenTest::SetUp();
        server.server().set_keep_alive_max_count(1);
        server.server().set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard lock(mutex);
            paths.push_back(req.path);
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    void serve(const std::string& path, const std::string& body, const std::string& type = "text/html") {
        server.server().Get(path, [body, type](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, type);
        });
    }
    void load(const std::string& path) {
        net::URLRequest request;
        request.url = server.baseURL() + path;
        web->loadRequest(request);
    }
    // Until the view shows the page at `path` (and nothing is loading).
    // Only a bound on the wait: a sanitized page process on a loaded core
    // takes seconds to start and lay out a large page.
    bool waitForPage(const std::string& path, double seconds = kSlowWait) {
        return driver->runUntil([&] { return web->url() == server.baseURL() + path && !web->isLoading(); }, seconds);
    }
    int requestsFor(const std::string& path) {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count(paths.begin(), paths.end(), path));
    }
    static bool gone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0; }

    LoopbackServer server;
    std::mutex mutex;
    std::vector<std::string> paths;
};
