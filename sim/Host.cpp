#include "Host.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "foundation/RunLoop.h"
#include "render/Renderer.h"
#include "testing/Driver.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/RefreshControl.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/Window.h"

#ifdef TREVALYNE_HAVE_SDL
#include <SDL2/SDL.h>
#include <cairo.h>
#endif

namespace sim {

namespace {

// Transitions run on the real clock here; a step waits for them to end.
constexpr double kSettleSeconds = 0.6;

ui::WindowPtr keyWindow() {
    ui::Window* window = ui::Application::shared().keyWindow();
    if (!window) return nullptr;
    return std::static_pointer_cast<ui::Window>(window->sharedSelf());
}

void pump(double seconds) {
    foundation::RunLoop::main().runUntil([] { return false; }, seconds);
    ui::Application::shared().layoutAllWindows();
}

// Until the app is at rest: nothing queued and no timer (a transition's or
// an animation's end) due within a transition's length; 5 s at most. The
// first frame waits for this rather than for a fixed time.
void settle() {
    auto& loop = foundation::RunLoop::main();
    constexpr double horizon = 0.5;
    const double limit = foundation::clock().now() + 5;
    while (foundation::clock().now() < limit) {
        if (loop.runOnce()) continue;
        const double next = loop.nextTimerTime(), now = foundation::clock().now();
        if (next < 0 || next - now > horizon) break;
        loop.runUntil([] { return false; }, std::max(0.0, next - now));
    }
    ui::Application::shared().layoutAllWindows();
}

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
        if (!tall && (*it)->contentSize().width <= (*it)->bounds().width() + 0.5) tall = *it;
    }
    return tall;
}

std::string shownTexts(testing::Driver& driver) {
    std::string shown;
    for (const std::string& t : driver.visibleTexts()) shown += (shown.empty() ? "\"" : ", \"") + t + "\"";
    return shown;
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
    return false;
}

// The control that shows `text`, when the text belongs to one.
ui::Control* controlShowing(testing::Driver& driver, const std::string& text) {
    for (ui::View* v = driver.findText(text); v; v = v->superview())
        if (auto* control = dynamic_cast<ui::Control*>(v)) return control;
    return nullptr;
}

// After a step: the screen must settle within the time-out, with no spinner
// left turning and the tapped button on again (or gone from the screen).
bool screenSettles(testing::Driver& driver, const Step& step, const Options& options) {
    auto busy = [&] {
        if (spinnerRunning(driver)) return true;
        if (step.kind != Step::Kind::Tap) return false;
        ui::Control* control = controlShowing(driver, step.argument);
        return control && !control->isEnabled();
    };
    if (!driver.runUntil([&] { return !busy(); }, options.timeout)) {
        std::cerr << "frozen screen after \"" << step.source << "\": "
                  << (spinnerRunning(driver) ? "a spinner still turns" : "the button stays off") << "\n";
        return false;
    }
    return true;
}

bool runStep(testing::Driver& driver, const Step& step, const Options& options) {
    switch (step.kind) {
    case Step::Kind::Tap:
        driver.tapText(step.argument);
        pump(kSettleSeconds);
        return true;
    case Step::Kind::TapAt: {
        std::istringstream in(step.argument);
        ui::Point p;
        in >> p.x >> p.y;
        driver.tap(p);
        pump(kSettleSeconds);
        return true;
    }
    case Step::Kind::Hold: {
        std::istringstream in(step.argument);
        ui::Point p;
        double seconds = 1;
        in >> p.x >> p.y >> seconds;
        driver.longPress(p, seconds);
        pump(kSettleSeconds);
        return true;
    }
    case Step::Kind::Type:
        driver.typeText(step.argument);
        return true;
    case Step::Kind::Return:
        driver.pressReturn();
        pump(kSettleSeconds);
        return true;
    case Step::Kind::Wait:
        pump(std::stod(step.argument));
        return true;
    case Step::Kind::WaitFor:
        if (!driver.runUntil([&] { return driver.showsText(step.argument); }, options.timeout)) {
            std::cerr << "waitfor: \"" << step.argument << "\" did not appear\n";
            return false;
        }
        return true;
    case Step::Kind::Expect:
        if (!driver.runUntil([&] { return driver.showsText(step.argument); }, options.timeout)) {
            std::cerr << "expect: \"" << step.argument << "\" is not on screen\n";
            return false;
        }
        pump(0);
        return true;
    case Step::Kind::ExpectNo:
        if (!driver.runUntil([&] { return !driver.showsText(step.argument); }, options.timeout)) {
            std::cerr << "expectno: \"" << step.argument << "\" is still on screen\n";
            return false;
        }
        pump(0);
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
        pump(kSettleSeconds);
        return true;
    }
    case Step::Kind::Swipe: {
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
            pump(kSettleSeconds);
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
        pump(kSettleSeconds);
        return true;
    }
    case Step::Kind::Snapshot:
        return writeSnapshot(driver, options, step.argument);
    case Step::Kind::If:
    case Step::Kind::End:
        // The run loop below walks the blocks.
        return true;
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

int runHeadless(const Options& options) {
    settle();
    ui::WindowPtr window = keyWindow();
    if (!window) {
        std::cerr << "the app made no key window\n";
        return 1;
    }
    testing::Driver driver(window);
    bool failed = false;
    driver.setFailureHandler([&](const std::string& message) {
        std::cerr << message << "\n";
        failed = true;
    });
    int missed = 0;
    const auto& steps = options.steps;
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const Step& step = steps[index];
        const int number = static_cast<int>(index) + 1;
        if (step.kind == Step::Kind::If) {
            // Decided on a screen at rest, not mid-transition.
            settle();
            if (!driver.showsText(step.argument)) index = matchingEnd(steps, index);
            continue;
        }
        if (step.kind == Step::Kind::End) continue;
        failed = false;
        const bool done = runStep(driver, step, options) && !failed;
        if (!done) {
            std::cerr << "step " << number;
            if (step.line > 0) std::cerr << " (line " << step.line << ")";
            std::cerr << " failed: " << step.source << "\n  on screen: " << shownTexts(driver) << "\n";
            writeSnapshot(driver, options, "failed-step-" + std::to_string(number));
            if (!options.keepGoing) {
                listPictures();
                return 1;
            }
            ++missed;
            // Faults make alerts; close one so the road can go on.
            if (auto alert = driver.presentedAlert(); alert && !alert->actions.empty()) {
                std::cerr << "  alert \"" << alert->title << "\": " << alert->message << "\n";
                driver.tapAlertAction(alert->actions.front());
                pump(kSettleSeconds);
            }
        }
        if (options.keepGoing && !screenSettles(driver, step, options)) {
            writeSnapshot(driver, options, "frozen-step-" + std::to_string(number));
            listPictures();
            return 1;
        }
    }
    if (missed) std::cout << missed << " step(s) could not complete under the faults; no screen froze\n";
    listPictures();
    return 0;
}

#ifdef TREVALYNE_HAVE_SDL

int runWindowed(const Options& options) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::cerr << "no display (" << SDL_GetError() << "); running headless\n";
        return runHeadless(options);
    }
    const int width = static_cast<int>(options.screen.width);
    const int height = static_cast<int>(options.screen.height);
    SDL_Window* sdlWindow = SDL_CreateWindow("Trevalyne", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                             height, SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = sdlWindow ? SDL_CreateRenderer(sdlWindow, -1, 0) : nullptr;
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, width * 2, height * 2)
                                    : nullptr;
    if (!texture) {
        std::cerr << "cannot open a window (" << SDL_GetError() << "); running headless\n";
        SDL_Quit();
        return runHeadless(options);
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_StartTextInput();

    auto& loop = foundation::RunLoop::main();
    bool pressed = false;
    auto frame = [&] {
        ui::WindowPtr window = keyWindow();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) {
                loop.stop();
                return;
            }
            if (!window) continue;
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
        ui::Application::shared().layoutAllWindows();
        render::Surface surface = render::renderWindow(*window, 2);
        cairo_surface_flush(surface.get());
        SDL_UpdateTexture(texture, nullptr, cairo_image_surface_get_data(surface.get()),
                          cairo_image_surface_get_stride(surface.get()));
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    };
    loop.run(frame);

    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(sdlWindow);
    SDL_Quit();
    return 0;
}

#else

int runWindowed(const Options& options) { return runHeadless(options); }

#endif

}  // namespace sim
