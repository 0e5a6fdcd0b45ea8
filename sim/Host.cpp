#include "Host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cctype>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "foundation/RunLoop.h"
#include "net/Transport.h"
#include "foundation/Text.h"
#include "render/Renderer.h"
#include "testing/Driver.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Animation.h"
#include "ui/BasicAnimation.h"
#include "ui/Layer.h"
#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/RefreshControl.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/WebView.h"
#include "ui/Window.h"

#ifdef TREVALYNE_HAVE_SDL
#include <SDL2/SDL.h>
#include <cairo.h>
#include <dlfcn.h>

#include <type_traits>
#endif

namespace sim {

namespace {

ui::WindowPtr keyWindow() {
    ui::Window* window = ui::Application::shared().keyWindow();
    if (!window) return nullptr;
    return std::static_pointer_cast<ui::Window>(window->sharedSelf());
}

void pump(double seconds) {
    foundation::RunLoop::main().runUntil([] { return false; }, seconds);
    ui::Application::shared().layoutAllWindows();
}

// Turns of the main loop that ran something, counted since the first settle.
std::uint64_t& turnsThatRan() {
    static std::uint64_t turns = [] {
        foundation::RunLoop::main().addTurnObserver([] { ++turnsThatRan(); });
        return std::uint64_t{0};
    }();
    return turns;
}

}  // namespace

bool settle(const Rest& rest, const std::function<bool()>& busy) {
    auto& loop = foundation::RunLoop::main();
    auto& clock = foundation::clock();
    std::uint64_t& turns = turnsThatRan();
    const double limit = clock.now() + rest.limit;
    // Work that posts itself again and again never rests, whatever the clock.
    const auto wallLimit = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                  std::chrono::duration<double>(rest.limit));
    std::uint64_t seen = turns;
    double lastRan = clock.now();
    bool atRest = false;
    while (true) {
        if (loop.runOnce() || turns != seen) {
            seen = turns;
            lastRan = clock.now();
            if (lastRan >= limit || std::chrono::steady_clock::now() >= wallLimit) break;
            continue;
        }
        const double now = clock.now();
        const double next = loop.nextTimerTime();
        const bool timerSoon = next >= 0 && next - now <= rest.horizon;
        if (!timerSoon && now - lastRan >= rest.quiet && !(busy && busy())) {
            atRest = true;
            break;
        }
        if (now >= limit) break;
        // Wait for the timer that is due, or a short while for work that
        // other threads post.
        const double until = std::min(limit, timerSoon ? std::max(next, now) : now + std::min(rest.quiet, 0.01));
        if (clock.isManual()) clock.advance(std::max(until - now, 1e-6));
        else loop.runUntil([] { return false; }, std::max(until - now, 0.001));
    }
    ui::Application::shared().layoutAllWindows();
    return atRest;
}

namespace {

bool layerMoves(const ui::Layer& layer, double now) {
    for (const std::string& key : layer.animationKeys())
        if (auto animation = layer.animationForKey(key); animation && !animation->hasFinished(now)) return true;
    for (const auto& sublayer : layer.sublayers())
        if (layerMoves(*sublayer, now)) return true;
    return false;
}

}  // namespace

bool movesOnScreen(const ui::View& root, double now) {
    if (root.isHidden()) return false;
    if (auto* spinner = dynamic_cast<const ui::ActivityIndicatorView*>(&root); spinner && spinner->isAnimating())
        return true;
    if (layerMoves(root.layer(), now)) return true;
    if (auto* scroll = dynamic_cast<const ui::ScrollView*>(&root); scroll && scroll->scrollIndicatorAlpha(now) > 0)
        return true;
    for (const auto& subview : root.subviews())
        if (movesOnScreen(*subview, now)) return true;
    return false;
}

Redraws::Redraws() : turns_(turnsThatRan()) {}

bool Redraws::needed(const ui::View& window) const {
    if (dirty_ || turns_ != turnsThatRan() || ui::activeAnimationCount() > 0) return true;
    return movesOnScreen(window, foundation::clock().now());
}

void Redraws::drawn() {
    dirty_ = false;
    turns_ = turnsThatRan();
}

namespace {

// The front-most paging or wide scroll view: the one a swipe moves.
ui::ScrollView* swipeTarget(testing::Driver& driver) {
    auto views = driver.findViews<ui::ScrollView>();
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if ((*it)->contentSize().width > (*it)->bounds().width()) return *it;
    return nullptr;
}

// The front-most scroll view that moves up and down: the one a vertical
// swipe or a pull moves (one with a refresh control first, for a pull).
ui::ScrollView* verticalTarget(testing::Driver& driver, bool wantsRefresh) {
    auto views = driver.findViews<ui::ScrollView>();
    ui::ScrollView* tall = nullptr;
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        if (wantsRefresh && (*it)->refreshControl()) return *it;
        // A web page wider than the screen scrolls both ways.
        if (!tall && ((*it)->contentSize().width <= (*it)->bounds().width() + 0.5 || (*it)->scrollsVertically()))
            tall = *it;
    }
    return tall;
}

// Card data shows in reports as a secure field's text does: one dot a character.
std::string dots(const std::string& text) {
    std::string out;
    for (std::size_t i = 0, n = foundation::graphemeCount(text); i < n; ++i) out += "\u2022";
    return out;
}

std::vector<const ui::TextField*> cardFields(testing::Driver& driver) {
    std::vector<const ui::TextField*> fields;
    for (auto* field : driver.findViews<ui::TextField>())
        if (field->holdsCardData() && !field->text().empty()) fields.push_back(field);
    return fields;
}

std::string shownTexts(testing::Driver& driver) {
    std::string shown;
    for (ui::View* v : driver.visibleViews()) {
        std::string t = v->accessibilityText();
        if (t.empty()) continue;
        if (auto* field = dynamic_cast<ui::TextField*>(v); field && field->holdsCardData() && !field->text().empty())
            t = dots(field->text());
        shown += (shown.empty() ? "\"" : ", \"") + t + "\"";
    }
    return shown;
}

// A report line with the card fields' texts masked wherever the line quotes
// them (the driver's own messages list what the screen shows).
std::string masked(testing::Driver& driver, std::string line) {
    for (const ui::TextField* field : cardFields(driver)) {
        const std::string quoted = "\"" + field->text() + "\"";
        const std::string hidden = "\"" + dots(field->text()) + "\"";
        for (auto at = line.find(quoted); at != std::string::npos; at = line.find(quoted, at + hidden.size()))
            line.replace(at, quoted.size(), hidden);
    }
    return line;
}

// How a failed step is named: a "type" shows its text only when it went into
// a plain field or text view; into a card or secure field, or when nothing
// had the focus (a password meant for a field that never came), one dot a
// character.
std::string stepSource(testing::Driver& driver, const Step& step) {
    if (step.kind != Step::Kind::Type) return step.source;
    ui::Responder* responder = driver.window().firstResponder();
    auto* field = dynamic_cast<ui::TextField*>(responder);
    const bool plain = field ? !field->holdsCardData() && !field->isSecureTextEntry()
                             : dynamic_cast<ui::TextView*>(responder) != nullptr;
    if (plain) return step.source;
    return (step.nowait ? "nowait type " : "type ") + dots(step.argument);
}

// Pictures written by this run, listed at its end.
std::vector<std::string>& writtenPictures() {
    static std::vector<std::string> paths;
    return paths;
}

bool writeSnapshot(testing::Driver& driver, const Options& options, const std::string& name) {
    std::error_code ec;
    std::filesystem::create_directories(options.outDir, ec);
    const std::string path = (std::filesystem::path(options.outDir) / (name + ".png")).string();
    driver.layout();
    if (!render::writeWindowPNG(driver.window(), path, 2)) {
        std::cerr << "snapshot: cannot write " << path << "\n";
        return false;
    }
    std::cout << "screenshot: " << path << "\n";
    writtenPictures().push_back(path);
    return true;
}

void listPictures() {
    if (writtenPictures().empty()) return;
    std::cout << "screens of this run:\n";
    for (const auto& path : writtenPictures()) std::cout << "  " << path << "\n";
    writtenPictures().clear();
}

// A spinner still turning on screen.
bool spinnerRunning(testing::Driver& driver) {
    for (auto* spinner : driver.findViews<ui::ActivityIndicatorView>())
        if (spinner->isAnimating()) return true;
    // A web page that has not yet answered a tap, typing or a swipe.
    for (auto* web : driver.findViews<ui::WebView>())
        if (web->isBusy()) return true;
    return false;
}

// A screen that waits on work underway is a busy machine's slow one; one
// that waits on none is frozen.
bool appMakesProgress(testing::Driver& driver) { return driver.makesProgress(30); }

// Until `done`, within the time-out; past it, on while the app still waits
// on work underway, up to a bound only a run about to fail comes near.
bool waitUntil(testing::Driver& driver, const Options& options, const std::function<bool()>& done) {
    constexpr double kSlowSeconds = 600;
    if (driver.runUntil(done, options.timeout)) return true;
    if (options.timeout >= kSlowSeconds || !appMakesProgress(driver)) return false;
    driver.runUntil([&] { return done() || !appMakesProgress(driver); }, kSlowSeconds - options.timeout);
    return done();
}

// After a step: until the app is at rest (a transition ended, a reply
// arrived and no spinner turns), rather than for a fixed time.
void settleStep(testing::Driver& driver, const Options& options) {
    Rest rest;
    rest.limit = std::min(rest.limit, options.timeout);
    settle(rest, [&] { return spinnerRunning(driver); });
}

// A "nowait" step: until what it started is drawn (a transition or an
// animation ended), whatever requests still run and whatever spinner turns.
void afterStep(testing::Driver& driver, const Step& step, const Options& options) {
    if (!step.nowait) {
        settleStep(driver, options);
        return;
    }
    Rest drawn;
    drawn.limit = std::min(drawn.limit, options.timeout);
    settle(drawn);
    driver.layout();
}

// The control that shows `text`, when the text belongs to one.
ui::Control* controlShowing(testing::Driver& driver, const std::string& text) {
    for (ui::View* v = driver.findText(text); v; v = v->superview())
        if (auto* control = dynamic_cast<ui::Control*>(v)) return control;
    return nullptr;
}

// A web page or a JSON body, as a broken reply would bring it.
bool looksLikeARawReply(const std::string& text) {
    const auto start = text.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && (text[start] == '{' || text[start] == '[')) return true;
    if (text.find("\":") != std::string::npos) return true;
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1))
        if (at + 1 < text.size() && (std::isalpha(static_cast<unsigned char>(text[at + 1])) || text[at + 1] == '!'))
            return true;
    return false;
}

// Controls that are off before a tap; a tap that turns one of them on chose
// a side of a switch, which leaves the tapped side off on purpose.
std::vector<foundation::Weak<ui::Control>> controlsOff(testing::Driver& driver) {
    std::vector<foundation::Weak<ui::Control>> off;
    for (auto* control : driver.findViews<ui::Control>())
        if (!control->isEnabled()) off.emplace_back(control);
    return off;
}

// After a step: the screen must settle within the time-out, with no spinner
// left turning and the tapped button on again (or gone from the screen, or
// switched over to another control that came on).
bool screenSettles(testing::Driver& driver, const Step& step, const Options& options,
                   const std::vector<foundation::Weak<ui::Control>>& offBefore) {
    auto switchedOver = [&] {
        return std::any_of(offBefore.begin(), offBefore.end(),
                           [](const auto& control) { return control && control->isEnabled(); });
    };
    auto busy = [&] {
        if (spinnerRunning(driver)) return true;
        if (step.kind != Step::Kind::Tap) return false;
        // A button kept off while an alert says why (and offers a way on) is
        // the app waiting for the user, not a frozen screen.
        if (driver.presentedAlert()) return false;
        ui::Control* control = controlShowing(driver, step.argument);
        return control && !control->isEnabled() && !switchedOver();
    };
    if (!waitUntil(driver, options, [&] { return !busy(); })) {
        std::cerr << "frozen screen after \"" << stepSource(driver, step) << "\": "
                  << (spinnerRunning(driver) ? "a spinner still turns" : "the button stays off") << "\n";
        return false;
    }
    return true;
}

// "swipe up until TEXT": a finger's swipe at a time until TEXT shows. At the
// list's end it waits for the list to grow (rows a reply still brings) and
// swipes on; the time-out bounds the whole.
bool swipeUntilShown(testing::Driver& driver, const Step& step, const Options& options) {
    const bool up = step.argument == "up";
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(options.timeout));
    while (!driver.showsText(step.until)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            std::cerr << "swipe: \"" << step.until << "\" did not come into view\n";
            return false;
        }
        ui::ScrollView* scroll = verticalTarget(driver, false);
        if (!scroll) {
            std::cerr << "swipe: nothing on screen scrolls up and down\n";
            return false;
        }
        const ui::Point offset = scroll->contentOffset();
        const double end = up ? scroll->maximumContentOffset().y : scroll->minimumContentOffset().y;
        if (std::abs(end - offset.y) < 0.5) {
            // At the end: until the list grows or the text shows.
            driver.runUntil([&] {
                if (driver.showsText(step.until)) return true;
                ui::ScrollView* now = verticalTarget(driver, false);
                if (!now) return true;
                const double last = up ? now->maximumContentOffset().y : now->minimumContentOffset().y;
                return std::abs(last - now->contentOffset().y) >= 0.5;
            }, std::min(0.25, options.timeout));
            continue;
        }
        const double by = 0.8 * scroll->bounds().height();
        scroll->userScroll({offset.x, up ? std::min(end, offset.y + by) : std::max(end, offset.y - by)});
        settleStep(driver, options);
    }
    return true;
}

bool runStep(testing::Driver& driver, const Step& step, const Options& options) {
    switch (step.kind) {
    case Step::Kind::Tap:
        // A person waits for a button that is off (a place still looked up)
        // to come on before tapping it; a hurried "nowait" tap does not.
        if (!step.nowait)
            driver.runUntil([&] {
                ui::Control* control = controlShowing(driver, step.argument);
                return !control || control->isEnabled();
            }, options.timeout);
        driver.tapText(step.argument);
        afterStep(driver, step, options);
        return true;
    case Step::Kind::TapNamed:
        if (!step.nowait)
            driver.runUntil([&] {
                ui::Control* control = nullptr;
                for (ui::View* v = driver.findLabel(step.argument); v && !control; v = v->superview())
                    control = dynamic_cast<ui::Control*>(v);
                return !control || control->isEnabled();
            }, options.timeout);
        driver.tapLabel(step.argument);
        afterStep(driver, step, options);
        return true;
    case Step::Kind::TapAt:
    case Step::Kind::Hold: {
        // Edges and the middle are this window's.
        const auto p = stepPoint(step.argument, driver.window().bounds().size);
        if (!p) return false;
        if (step.kind == Step::Kind::TapAt) {
            driver.tap(*p);
        } else {
            std::istringstream in(step.argument);
            std::string x, y;
            double seconds = 1;
            in >> x >> y >> seconds;
            driver.longPress(*p, seconds);
        }
        afterStep(driver, step, options);
        return true;
    }
    case Step::Kind::Type:
        driver.typeText(step.argument);
        afterStep(driver, step, options);
        return true;
    case Step::Kind::Clear: {
        // Key by key, as a person empties a field (a card number refused).
        ui::Responder* responder = driver.window().firstResponder();
        auto* field = dynamic_cast<ui::TextField*>(responder);
        auto* text = dynamic_cast<ui::TextView*>(responder);
        if (!field && !text) {
            std::cerr << "clear: no text field or text view is first responder\n";
            return false;
        }
        // From the end, wherever a tap left the caret.
        if (field) field->setCaretOffset(field->text().size());
        else text->setSelectedRange({text->text().size(), 0});
        for (int keys = 0; keys < 1000 && (field ? field->deleteBackward() : text->deleteBackward()); ++keys) {
        }
        afterStep(driver, step, options);
        return true;
    }
    case Step::Kind::TypeCode: {
        // The code comes with the reply that moved the screen on, so it is
        // there by now when it comes at all.
        const auto code = options.lastSMSCode ? options.lastSMSCode() : std::nullopt;
        if (!code) {
            std::cerr << "typecode: no SMS code has been delivered\n";
            return false;
        }
        driver.typeText(*code);
        return true;
    }
    case Step::Kind::Return:
        driver.pressReturn();
        afterStep(driver, step, options);
        return true;
    case Step::Kind::Wait:
        pump(std::stod(step.argument));
        return true;
    case Step::Kind::WaitFor:
        if (!waitUntil(driver, options, [&] { return driver.showsText(step.argument); })) {
            std::cerr << "waitfor: \"" << step.argument << "\" did not appear\n";
            return false;
        }
        return true;
    case Step::Kind::Expect:
        if (!waitUntil(driver, options, [&] { return driver.showsText(step.argument); })) {
            std::cerr << "expect: \"" << step.argument << "\" is not on screen\n";
            return false;
        }
        afterStep(driver, step, options);
        return true;
    case Step::Kind::ExpectNo:
        if (!driver.runUntil([&] { return !driver.showsText(step.argument); }, options.timeout)) {
            std::cerr << "expectno: \"" << step.argument << "\" is still on screen\n";
            return false;
        }
        afterStep(driver, step, options);
        return true;
    case Step::Kind::Pull: {
        ui::ScrollView* scroll = verticalTarget(driver, true);
        if (!scroll) {
            std::cerr << "pull: nothing on screen scrolls up and down\n";
            return false;
        }
        ui::Point offset = scroll->minimumContentOffset();
        offset.y -= ui::RefreshControl::pullThreshold + 20;
        scroll->userScroll(offset);
        afterStep(driver, step, options);
        return true;
    }
    case Step::Kind::Swipe: {
        if (!step.until.empty()) return swipeUntilShown(driver, step, options);
        if (step.argument == "up" || step.argument == "down") {
            ui::ScrollView* scroll = verticalTarget(driver, false);
            if (!scroll) {
                std::cerr << "swipe: nothing on screen scrolls up and down\n";
                return false;
            }
            // A finger moving up shows what lies further down.
            ui::Point offset = scroll->contentOffset();
            offset.y += (step.argument == "up" ? 0.8 : -0.8) * scroll->bounds().height();
            scroll->userScroll(offset);
            afterStep(driver, step, options);
            return true;
        }
        // A web page takes the swipe (the box under the finger that scrolls
        // sideways, else the page); else another wide view.
        for (ui::WebView* web : driver.findViews<ui::WebView>())
            if (web->swipeSideways((step.argument == "left" ? 0.8 : -0.8) * web->bounds().width())) {
                afterStep(driver, step, options);
                return true;
            }
        ui::ScrollView* scroll = swipeTarget(driver);
        if (!scroll) {
            std::cerr << "swipe: nothing on screen scrolls sideways\n";
            return false;
        }
        const double width = scroll->bounds().width();
        ui::Point offset = scroll->contentOffset();
        offset.x += step.argument == "left" ? width : -width;
        scroll->userScroll(offset);
        afterStep(driver, step, options);
        return true;
    }
    case Step::Kind::Snapshot:
        return writeSnapshot(driver, options, step.argument);
    case Step::Kind::If:
    case Step::Kind::End:
        // The run loop below walks the blocks.
        return true;
    case Step::Kind::Restart:
        // The run loop below restarts; a step alone cannot.
        return false;
    }
    return false;
}

// The "end" that closes the "if" at `at` (parseScript pairs them).
std::size_t matchingEnd(const std::vector<Step>& steps, std::size_t at) {
    int depth = 0;
    for (std::size_t i = at; i < steps.size(); ++i) {
        if (steps[i].kind == Step::Kind::If) ++depth;
        if (steps[i].kind == Step::Kind::End && --depth == 0) return i;
    }
    return steps.size();
}

}  // namespace

StepResult playStep(testing::Driver& driver, const Step& step, const Options& options) {
    bool failed = false;
    driver.setFailureHandler([&](const std::string&) { failed = true; });
    const auto offBefore = step.kind == Step::Kind::Tap ? controlsOff(driver)
                                                       : std::vector<foundation::Weak<ui::Control>>{};
    const bool done = runStep(driver, step, options) && !failed;
    if (!done) return StepResult::Failed;
    if (!step.nowait && !screenSettles(driver, step, options, offBefore)) return StepResult::Frozen;
    return StepResult::Done;
}

void settleScreen(testing::Driver& driver, const Options& options) { settleStep(driver, options); }

std::string screenTexts(testing::Driver& driver) { return shownTexts(driver); }

bool looksLikeRawReply(const std::string& text) { return looksLikeARawReply(text); }

bool snapshotTo(testing::Driver& driver, const Options& options, const std::string& name) {
    return writeSnapshot(driver, options, name);
}

void relaunch(const Options& options, const std::vector<std::string>& extra) {
    if (options.commandLine.empty() || !options.handOver) return;
    std::cout.flush();
    std::cerr.flush();
    // Nothing of this launch's but the console goes on to the next: its
    // connections close as a killed app's do.
    std::error_code ec;
    std::vector<int> open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) open.push_back(std::stoi(name));
    }
    for (int fd : open)
        if (fd > 2) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    std::vector<std::string> args = options.commandLine;
    const auto handed = options.handOver();
    args.insert(args.end(), handed.begin(), handed.end());
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    std::cerr << "cannot launch the app again: " << std::strerror(errno) << "\n";
}

int runHeadless(const Options& options) {
    // The first frame: as soon as launching has run out of work.
    Rest launched;
    launched.quiet = 0;
    settle(launched);
    ui::WindowPtr window = keyWindow();
    if (!window) {
        std::cerr << "the app made no key window\n";
        return 1;
    }
    testing::Driver driver(window);
    bool failed = false;
    driver.setFailureHandler([&](const std::string& message) {
        std::cerr << masked(driver, message) << "\n";
        failed = true;
    });
    // Closes the alert on screen; false when it shows a broken reply
    // rather than a message, which fails the run.
    auto closeAlert = [&](int number) {
        auto alert = driver.presentedAlert();
        if (!alert || alert->actions.empty()) return true;
        std::cerr << "  alert \"" << alert->title << "\": " << alert->message << "\n";
        if ((alert->title.empty() && alert->message.empty()) || looksLikeARawReply(alert->message)) {
            std::cerr << "the alert shows no message or a raw reply\n";
            writeSnapshot(driver, options, "raw-alert-step-" + std::to_string(number));
            listPictures();
            return false;
        }
        driver.tapAlertAction(alert->actions.front());
        settleStep(driver, options);
        return true;
    };
    int missed = 0, recovered = 0;
    const Step* lastTap = nullptr;
    bool spareKept = false;
    const auto& steps = options.steps;
    for (std::size_t index = options.firstStep; index < steps.size(); ++index) {
        const Step& step = steps[index];
        const int number = static_cast<int>(index) + 1;
        if (step.kind == Step::Kind::Restart) {
            std::cout << "step " << number << ": the app ends and starts again" << std::endl;
            relaunch(options, {"--first-step", std::to_string(index + 1)});
            std::cerr << "step " << number << " failed: this run cannot restart the app\n";
            return 1;
        }
        if (step.kind == Step::Kind::If) {
            // Decided on a screen at rest, not mid-transition, and once the
            // replies the screen waits for have landed: a reply a busy
            // backend holds may still bring the very text asked about.
            settleStep(driver, options);
            waitUntil(driver, options,
                      [&] { return net::Transport::shared().underway() == 0 && !spinnerRunning(driver); });
            settle();
            if (!driver.showsText(step.argument)) index = matchingEnd(steps, index);
            continue;
        }
        if (step.kind == Step::Kind::End) continue;
        // The app's first frame is drawn (a snapshot of it is no use of the
        // app): the web view's spare process starts now, not beside the
        // launch, whose first frame it would slow.
        if (!spareKept && step.kind != Step::Kind::Snapshot) {
            spareKept = true;
            ui::WebView::keepSpareProcess();
        }
        failed = false;
        const auto offBefore = step.kind == Step::Kind::Tap ? controlsOff(driver)
                                                            : std::vector<foundation::Weak<ui::Control>>{};
        const bool done = runStep(driver, step, options) && !failed;
        if (!done) {
            std::cerr << "step " << number;
            if (step.line > 0) std::cerr << " (line " << step.line << ")";
            std::cerr << " failed: " << stepSource(driver, step) << "\n  on screen: " << shownTexts(driver) << "\n";
            writeSnapshot(driver, options, "failed-step-" + std::to_string(number));
            if (!options.keepGoing) {
                listPictures();
                return 1;
            }
            ++missed;
            // Faults make alerts; close one so the road can go on.
            if (!closeAlert(number)) return 1;
            // As a user would: tap the last button again once, then look again.
            const bool check = step.kind == Step::Kind::Expect || step.kind == Step::Kind::ExpectNo;
            if (check && lastTap && driver.showsText(lastTap->argument)) {
                std::cerr << "  again: " << lastTap->source << "\n";
                failed = false;
                if (runStep(driver, *lastTap, options) && !failed) {
                    failed = false;
                    if (runStep(driver, step, options) && !failed) {
                        std::cerr << "  recovered\n";
                        --missed;
                        ++recovered;
                    }
                }
                if (!closeAlert(number)) return 1;
            }
        }
        if (step.kind == Step::Kind::Tap) lastTap = &step;
        // A waiting step waits as the race explorer's steps do (no spinner,
        // the tapped button on again), so that its saved runs replay alike;
        // only under faults does a screen that stays busy fail the run.
        if (!step.nowait && (done || options.keepGoing) && !screenSettles(driver, step, options, offBefore) &&
            options.keepGoing) {
            writeSnapshot(driver, options, "frozen-step-" + std::to_string(number));
            listPictures();
            return 1;
        }
    }
    // The script is done, not the app: what it still sends (the team's
    // notice of the last answer) goes before the run ends, as on a phone
    // left open; a restart step is where requests are cut.
    Rest sent;
    sent.limit = std::min(options.timeout, 30.0);
    // Nothing on its way (no transfer, no background job that may start
    // one), the run ends at once: a launch timed to its first frame pays no
    // quiet spell after it.
    sent.quiet = 0;
    settle(sent, [] {
        return net::Transport::shared().underway() > 0 || foundation::DispatchQueue::backgroundWork() > 0;
    });
    if (recovered) std::cout << recovered << " step(s) went through on a second tap\n";
    if (missed) std::cout << missed << " step(s) could not complete under the faults; no screen froze\n";
    listPictures();
    return 0;
}

#ifdef TREVALYNE_HAVE_SDL

namespace {

// The window libraries load only when a window opens: a headless run (the
// road, the tests) does not map SDL and the display and sound libraries it
// brings along.
struct SDLCalls {
    decltype(&SDL_Init) Init = nullptr;
    decltype(&SDL_GetError) GetError = nullptr;
    decltype(&SDL_CreateWindow) CreateWindow = nullptr;
    decltype(&SDL_CreateRenderer) CreateRenderer = nullptr;
    decltype(&SDL_CreateTexture) CreateTexture = nullptr;
    decltype(&SDL_Quit) Quit = nullptr;
    decltype(&SDL_SetHint) SetHint = nullptr;
    decltype(&SDL_StartTextInput) StartTextInput = nullptr;
    decltype(&SDL_PollEvent) PollEvent = nullptr;
    decltype(&SDL_UpdateTexture) UpdateTexture = nullptr;
    decltype(&SDL_RenderClear) RenderClear = nullptr;
    decltype(&SDL_RenderCopy) RenderCopy = nullptr;
    decltype(&SDL_RenderPresent) RenderPresent = nullptr;
    decltype(&SDL_DestroyTexture) DestroyTexture = nullptr;
    decltype(&SDL_DestroyRenderer) DestroyRenderer = nullptr;
    decltype(&SDL_DestroyWindow) DestroyWindow = nullptr;
};

const SDLCalls* loadSDL() {
    static const SDLCalls* calls = []() -> const SDLCalls* {
        void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return nullptr;
        static SDLCalls c;
        bool ok = true;
        auto bind = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            ok = ok && fn;
        };
        bind(c.Init, "SDL_Init");
        bind(c.GetError, "SDL_GetError");
        bind(c.CreateWindow, "SDL_CreateWindow");
        bind(c.CreateRenderer, "SDL_CreateRenderer");
        bind(c.CreateTexture, "SDL_CreateTexture");
        bind(c.Quit, "SDL_Quit");
        bind(c.SetHint, "SDL_SetHint");
        bind(c.StartTextInput, "SDL_StartTextInput");
        bind(c.PollEvent, "SDL_PollEvent");
        bind(c.UpdateTexture, "SDL_UpdateTexture");
        bind(c.RenderClear, "SDL_RenderClear");
        bind(c.RenderCopy, "SDL_RenderCopy");
        bind(c.RenderPresent, "SDL_RenderPresent");
        bind(c.DestroyTexture, "SDL_DestroyTexture");
        bind(c.DestroyRenderer, "SDL_DestroyRenderer");
        bind(c.DestroyWindow, "SDL_DestroyWindow");
        return ok ? &c : nullptr;
    }();
    return calls;
}

}  // namespace

int runWindowed(const Options& options) {
    const SDLCalls* sdl = loadSDL();
    if (!sdl) {
        std::cerr << "no window library (" << dlerror() << "); running headless\n";
        return runHeadless(options);
    }
    if (sdl->Init(SDL_INIT_VIDEO) != 0) {
        std::cerr << "no display (" << sdl->GetError() << "); running headless\n";
        return runHeadless(options);
    }
    const int width = static_cast<int>(options.screen.width);
    const int height = static_cast<int>(options.screen.height);
    SDL_Window* sdlWindow = sdl->CreateWindow("Trevalyne", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                             height, SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = sdlWindow ? sdl->CreateRenderer(sdlWindow, -1, 0) : nullptr;
    SDL_Texture* texture = renderer ? sdl->CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, width * 2, height * 2)
                                    : nullptr;
    if (!texture) {
        std::cerr << "cannot open a window (" << sdl->GetError() << "); running headless\n";
        sdl->Quit();
        return runHeadless(options);
    }
    sdl->SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    sdl->StartTextInput();

    auto& loop = foundation::RunLoop::main();
    bool pressed = false;
    Redraws redraws;
    bool drawnOnce = false;
    auto present = [&] {
        sdl->RenderClear(renderer);
        sdl->RenderCopy(renderer, texture, nullptr, nullptr);
        sdl->RenderPresent(renderer);
    };
    auto frame = [&] {
        ui::WindowPtr window = keyWindow();
        SDL_Event event;
        bool exposed = false;
        while (sdl->PollEvent(&event)) {
            if (event.type == SDL_QUIT) {
                loop.stop();
                return;
            }
            if (event.type == SDL_WINDOWEVENT) {
                // Uncovered or moved: the last frame again, nothing drawn anew.
                exposed = true;
                continue;
            }
            if (!window) continue;
            redraws.inputArrived();
            testing::Driver driver(window);
            driver.setFailureHandler([](const std::string&) {});
            switch (event.type) {
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_LEFT) {
                    pressed = true;
                    window->sendTouch(ui::TouchPhase::Began, {double(event.button.x), double(event.button.y)});
                }
                break;
            case SDL_MOUSEMOTION:
                if (pressed) window->sendTouch(ui::TouchPhase::Moved, {double(event.motion.x), double(event.motion.y)});
                break;
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT && pressed) {
                    pressed = false;
                    window->sendTouch(ui::TouchPhase::Ended, {double(event.button.x), double(event.button.y)});
                }
                break;
            case SDL_MOUSEWHEEL:
                if (ui::ScrollView* scroll = swipeTarget(driver)) {
                    ui::Point offset = scroll->contentOffset();
                    offset.x -= event.wheel.x * scroll->bounds().width();
                    scroll->userScroll(offset);
                }
                break;
            case SDL_TEXTINPUT:
                driver.typeText(event.text.text);
                break;
            case SDL_KEYDOWN: {
                ui::Responder* responder = window->firstResponder();
                if (event.key.keysym.sym == SDLK_BACKSPACE) {
                    if (auto* field = dynamic_cast<ui::TextField*>(responder)) field->deleteBackward();
                    else if (auto* text = dynamic_cast<ui::TextView*>(responder)) text->deleteBackward();
                } else if (event.key.keysym.sym == SDLK_RETURN) {
                    driver.pressReturn();
                } else if (event.key.keysym.sym == SDLK_LEFT || event.key.keysym.sym == SDLK_RIGHT) {
                    if (ui::ScrollView* scroll = swipeTarget(driver)) {
                        ui::Point offset = scroll->contentOffset();
                        offset.x += (event.key.keysym.sym == SDLK_RIGHT ? 1 : -1) * scroll->bounds().width();
                        scroll->userScroll(offset);
                    }
                }
                break;
            }
            default:
                break;
            }
        }
        if (!window) return;
        // A window at rest is not drawn again: the run loop wakes every
        // frame for input, and most of those frames change nothing.
        if (!redraws.needed(*window)) {
            if (exposed && drawnOnce) present();
            return;
        }
        ui::Application::shared().layoutAllWindows();
        render::Surface surface = render::renderWindow(*window, 2);
        redraws.drawn();
        // After the first frame, not beside the launch: the web view's spare process.
        if (!drawnOnce) ui::WebView::keepSpareProcess();
        drawnOnce = true;
        cairo_surface_flush(surface.get());
        sdl->UpdateTexture(texture, nullptr, cairo_image_surface_get_data(surface.get()),
                          cairo_image_surface_get_stride(surface.get()));
        present();
    };
    loop.run(frame);

    sdl->DestroyTexture(texture);
    sdl->DestroyRenderer(renderer);
    sdl->DestroyWindow(sdlWindow);
    sdl->Quit();
    return 0;
}

#else

int runWindowed(const Options& options) { return runHeadless(options); }

#endif

}  // namespace sim
