/*
 * Drives the app's window as a test would. It sets up fresh screen, application, navigation-bar
 * and keyboard state, sends touches, types into the first responder, runs the main run loop until
 * work settles, and finds what is on screen. Finding starts from visibleViews, which walks the
 * view tree clipped by the window and by each clipping ancestor. findText, findLabel, visibleTexts
 * and accessibilityElements all filter that list, and the tap helpers turn a view or element into
 * a point at its centre. Failures go to the fail handler when one is set, and otherwise throw
 * DriverError.
 */
#include "testing/Driver.h"

#include "ui/Control.h"

#include <algorithm>
#include <chrono>

#include "foundation/RunLoop.h"
#include "net/Transport.h"
#include "foundation/Text.h"
#include "render/Renderer.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Control.h"
#include "ui/Keyboard.h"
#include "ui/NavigationBar.h"
#include "ui/Screen.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/WebView.h"

namespace testing {

namespace {

// Views that show something on screen now: not hidden or transparent, with
// an area inside the window and inside every clipping ancestor.
void collectVisible(ui::View* view, const ui::Rect& clip, std::vector<ui::View*>& out) {
    // A hidden view, or one below 0.01 alpha, ends the walk here, so none of its subviews are
    // collected even if they are opaque themselves.
    if (view->isHidden() || view->alpha() < 0.01) return;
    // The view's frame in window coordinates, the same space as clip.
    const ui::Rect r = view->convertRect(view->bounds(), nullptr);
    if (!r.isEmpty() && r.intersects(clip)) out.push_back(view);
    ui::Rect inner = clip;
    // A clipping view narrows the area its subviews may show in to the overlap of clip and its own
    // frame. For example, clip 0,0,320,480 and frame 300,0,100,100 give 300,0,20,100. An empty
    // overlap ends the walk for all of its descendants.
    if (view->clipsToBounds()) {
        const double x0 = std::max(clip.minX(), r.minX()), y0 = std::max(clip.minY(), r.minY());
        const double x1 = std::min(clip.maxX(), r.maxX()), y1 = std::min(clip.maxY(), r.maxY());
        inner = {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
        if (inner.isEmpty()) return;
    }
    for (const ui::ViewPtr& sub : view->subviews()) collectVisible(sub.get(), inner, out);
}

std::string describe(const ui::View& view) {
    std::string text = view.accessibilityText();
    return view.className() + (text.empty() ? "" : " \"" + text + "\"");
}

// Whether a finger on the view's centre reaches it rather than what covers it.
bool fingerReaches(ui::Window& window, ui::View& view) {
    const ui::Rect frame = view.convertRect(view.bounds(), nullptr);
    ui::View* hit = window.hitTest({frame.midX(), frame.midY()});
    // The hit may be a subview of the target, such as a button's title label, or an ancestor that
    // receives touches on its behalf; both count as reaching it.
    return hit && (hit == &view || hit->isDescendantOf(&view) || view.isDescendantOf(hit));
}

// The driver whose window the application was last reset for.
const Driver* newestDriver = nullptr;

}  // namespace

// The screen size is set before the window is made, so the window takes the new main bounds.
// Recording this driver as the newest lets the destructor tell whether a later driver has replaced
// it.
Driver::Driver(ui::Size screen) {
    newestDriver = this;
    ui::Screen::setMainSize(screen);
    ui::Application::shared().reset();
    ui::NavigationBar::resetAppearance();
    // A new screen starts with the keyboard down, whatever the last one left.
    ui::Keyboard::shared().reset();
    window_ = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    window_->setBackgroundColor(ui::Color::white());
    window_->makeKeyAndVisible();
}

// Wraps a window made elsewhere; it is marked attached, so the destructor leaves application state
// alone.
Driver::Driver(ui::WindowPtr window) : window_(std::move(window)), attached_(true) {}

Driver::~Driver() {
    // A driver made to replace this one keeps its window and application.
    if (attached_ || newestDriver != this) return;
    newestDriver = nullptr;
    // Restores application, navigation-bar and keyboard state so that the next test starts as a
    // fresh driver would.
    ui::Application::shared().reset();
    ui::NavigationBar::resetAppearance();
    ui::Keyboard::shared().reset();
}

// When a fail handler is set, execution continues after the failure, which is why every caller
// returns right after reporting one.
void Driver::failure(const std::string& message) const {
    if (fail_) fail_(message);
    else throw DriverError(message);
}

// Runs until idle so the new root's queued work is done before the test looks at the screen.
void Driver::setRoot(std::shared_ptr<ui::ViewController> controller) {
    controller->setAsRootOf(*window_);
    runUntilIdle();
}

std::shared_ptr<ui::NavigationController> Driver::showInNavigation(std::shared_ptr<ui::ViewController> controller) {
    auto nav = ui::NavigationController::make(std::move(controller));
    setRoot(nav);
    return nav;
}

void Driver::layout() {
    window_->layoutIfNeeded();
    ui::Application::shared().layoutAllWindows();
}

// Moves the shared clock first, so timers that fall due within the given seconds fire during the
// run.
void Driver::advance(double seconds) {
    foundation::clock().advance(seconds);
    runUntilIdle();
}

// Four rounds, each a transition's length plus a margin, let chains of up to four transitions
// complete.
void Driver::settle() {
    // Transitions can start further ones (an alert's handler pushes a screen).
    for (int i = 0; i < 4; ++i) advance(ui::TransitionDuration + 0.15);
}

// Lays out after the loop so that queries see frames matching what ran, and returns what the run
// loop's runUntil returned.
bool Driver::runUntil(const std::function<bool()>& done, double wallSeconds) {
    const bool ok = foundation::RunLoop::main().runUntil(done, wallSeconds);
    layout();
    return ok;
}

namespace {
// When the app last moved: now while a transfer or background work is under
// way, else when the busy web page heard from last answered.
std::chrono::steady_clock::time_point lastMoved(const Driver& driver, std::chrono::steady_clock::time_point since) {
    const auto now = std::chrono::steady_clock::now();
    // A transfer or a background job counts as moving right now. Otherwise the result is the
    // newest time any busy web page was heard from, if that is later than since.
    if (net::Transport::shared().underway() > 0 || foundation::DispatchQueue::backgroundWork() > 0) return now;
    for (auto* web : driver.findViews<ui::WebView>())
        if (web->isBusy()) since = std::max(since, web->lastHeard());
    return since;
}
}  // namespace

bool Driver::makesProgress(double quietSeconds) const {
    const auto now = std::chrono::steady_clock::now();
    // A start 24 hours back stands for "long ago", so with nothing busy this reports no progress.
    // With quietSeconds 2 and a busy page heard 0.5 s ago, it returns true.
    return now - lastMoved(*this, now - std::chrono::hours(24)) < std::chrono::duration<double>(quietSeconds);
}

// moved is pushed forward on each poll while something is moving. The wait stops when done holds,
// when nothing has moved for longer than quietSeconds, or after rounds × quietSeconds of wall time
// in all (2 and 10 give 20 s). The result is done, checked again after layout.
bool Driver::runWhileProgress(const std::function<bool()>& done, double quietSeconds, double rounds) {
    const auto limit = std::chrono::duration<double>(quietSeconds);
    auto moved = std::chrono::steady_clock::now();
    foundation::RunLoop::main().runUntil([&] {
        if (done()) return true;
        moved = lastMoved(*this, moved);
        return std::chrono::steady_clock::now() - moved > limit;
    }, rounds * quietSeconds);
    layout();
    return done();
}

void Driver::runUntilIdle() {
    foundation::RunLoop::main().runUntilIdle(5);
    layout();
}

void Driver::tap(const ui::View& view) {
    layout();
    // A view in another window, or in none, cannot be reached by touches sent to this one.
    if (view.window() != window_.get()) {
        failure("tap: " + describe(view) + " is not in the window");
        return;
    }
    const ui::Rect b = view.bounds();
    // The centre of the view's bounds, in window coordinates.
    tap(view.convertPoint({b.midX(), b.midY()}, nullptr));
}

void Driver::tap(ui::Point p) {
    layout();
    if (!window_->bounds().contains(p)) {
        failure("tap: the point (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") is off screen");
        return;
    }
    // A tap is a began touch and an ended touch at the same point, with nothing run between them.
    window_->sendTouch(ui::TouchPhase::Began, p);
    window_->sendTouch(ui::TouchPhase::Ended, p);
    runUntilIdle();
}

void Driver::longPress(const ui::View& view, double seconds) {
    layout();
    if (view.window() != window_.get()) {
        failure("longPress: " + describe(view) + " is not in the window");
        return;
    }
    const ui::Rect b = view.bounds();
    longPress(view.convertPoint({b.midX(), b.midY()}, nullptr), seconds);
}

void Driver::longPress(ui::Point p, double seconds) {
    layout();
    if (!window_->bounds().contains(p)) {
        failure("longPress: the point (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") is off screen");
        return;
    }
    window_->sendTouch(ui::TouchPhase::Began, p);
    // Under a manual clock the hold passes in virtual time. Otherwise the loop runs in real time
    // for the given seconds, with a condition that never ends it early.
    if (foundation::clock().isManual()) advance(seconds);
    else runUntil([] { return false; }, seconds);
    window_->sendTouch(ui::TouchPhase::Ended, p);
    runUntilIdle();
}

void Driver::tapText(const std::string& text) {
    layout();
    ui::View* view = findText(text);
    if (!view) {
        std::string shown;
        // The report lists every visible text so the wanted text can be compared with what is
        // shown.
        for (const std::string& t : visibleTexts()) shown += (shown.empty() ? "\"" : ", \"") + t + "\"";
        failure("tapText: nothing on screen shows \"" + text + "\" (visible texts: " + shown + ")");
        return;
    }
    // On a web page, a finger on the text itself (a link there is followed).
    if (auto* web = dynamic_cast<ui::WebView*>(view)) {
        // frameOfText gives a frame in the web view's own coordinates, which is converted here to
        // window coordinates.
        if (auto frame = web->frameOfText(text)) {
            tap(web->convertPoint({frame->midX(), frame->midY()}, nullptr));
            return;
        }
    }
    tap(*view);
}

void Driver::tapLabel(const std::string& label) {
    layout();
    ui::View* view = findLabel(label);
    if (!view) {
        std::string named;
        for (const AccessibleItem& item : accessibilityElements())
            named += (named.empty() ? "\"" : ", \"") + item.element.label + "\"";
        failure("tapLabel: nothing a finger reaches is named \"" + label + "\" (named: " + named + ")");
        return;
    }
    tap(*view);
}

void Driver::tapBarButton(const ui::BarButtonItem& item) {
    layout();
    ui::View* view = item.view();
    // item.view() is null while the item is not shown in a bar.
    if (!view || view->window() != window_.get()) {
        failure("tapBarButton: the item \"" + item.title() + "\" is not shown in a navigation bar");
        return;
    }
    tap(*view);
}

void Driver::tapAlertAction(const std::string& title) {
    layout();
    ui::AlertController* alert = alertController();
    if (!alert) {
        failure("tapAlertAction: no alert is shown (wanted \"" + title + "\")");
        return;
    }
    for (const auto& action : alert->actions())
        if (action->title() == title) {
            // Taps the first action with that title that has a button; an action without a button
            // lets the search go on to later actions.
            if (ui::Button* button = alert->buttonForAction(action.get())) {
                tap(*button);
                return;
            }
        }
    // Reached when no action with that title has a button. The report lists every action title.
    std::string titles;
    for (const std::string& t : alert->actionTitles()) titles += (titles.empty() ? "\"" : ", \"") + t + "\"";
    failure("tapAlertAction: the alert \"" + alert->title() + "\" has no action \"" + title + "\" (actions: " + titles +
            ")");
}

void Driver::typeText(const std::string& text) {
    ui::Responder* responder = window_->firstResponder();
    auto* field = dynamic_cast<ui::TextField*>(responder);
    auto* textView = dynamic_cast<ui::TextView*>(responder);
    // A web view is checked first. Its page takes the whole text at once, with no number-pad
    // filtering.
    if (auto* web = dynamic_cast<ui::WebView*>(responder)) {
        // A web page's field: the page process types it.
        web->insertText(text);
        runUntilIdle();
        return;
    }
    if (!field && !textView) {
        // What was meant for the field may be a password or a card number:
        // the report names the failure, never the text.
        failure("typeText: no text field or text view is first responder");
        return;
    }
    // A number pad has digit keys only: anything else cannot be typed.
    const bool digitsOnly = field && field->keyboardType == ui::KeyboardType::NumberPad;
    // Text goes in one grapheme at a time. On a number-pad field, anything other than a single
    // ASCII digit is dropped, so "12a3" types "123".
    for (const std::string& c : foundation::graphemes(text)) {
        if (digitsOnly && !(c.size() == 1 && c[0] >= '0' && c[0] <= '9')) continue;
        if (field) field->insertText(c);
        else textView->insertText(c);
    }
    runUntilIdle();
}

void Driver::pressReturn() {
    ui::Responder* responder = window_->firstResponder();
    if (auto* field = dynamic_cast<ui::TextField*>(responder)) field->pressReturn();
    else if (auto* textView = dynamic_cast<ui::TextView*>(responder)) textView->pressReturn();
    else if (auto* web = dynamic_cast<ui::WebView*>(responder)) web->pressReturn();
    else failure("pressReturn: no text field or text view is first responder");
    // Runs until idle even after a failure that did not throw.
    runUntilIdle();
}

std::vector<ui::View*> Driver::visibleViews() const {
    std::vector<ui::View*> out;
    // The window's own bounds are the starting clip.
    collectVisible(window_.get(), window_->bounds(), out);
    return out;
}

ui::View* Driver::findText(const std::string& text) const {
    std::vector<ui::View*> views = visibleViews();
    // Where several views show the text (a screen's title and a row of its
    // open menu), the one a finger acts on: a control, or a view that takes
    // taps, that a touch at its middle reaches.
    ui::View* shown = nullptr;
    // Views were collected parent before children and earlier sibling before later ones, so
    // walking backwards meets the front-most views first.
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        if ((*it)->accessibilityText() != text) continue;
        // A button's own title label shows its text too: answer the button.
        ui::View* found = *it;
        while (found->superview() && found->superview()->accessibilityText() == text) found = found->superview();
        // The first match is remembered and used when no match acts.
        if (!shown) shown = found;
        bool acts = !found->gestureRecognizers().empty();
        // A view acts if it has a gesture recognizer, or if it or one of its ancestors is a
        // control.
        for (ui::View* v = found; v && !acts; v = v->superview()) acts = dynamic_cast<ui::Control*>(v) != nullptr;
        if (acts && fingerReaches(*window_, *found)) return found;
    }
    // Falls back to the front-most view that shows the text. Only when no view shows it is each
    // web view searched for a visible run of the words.
    if (shown) return shown;
    // A web page shows its text in one view: any visible run of its words.
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if (auto* web = dynamic_cast<ui::WebView*>(*it); web && web->frameOfText(text)) return web;
    return nullptr;
}

ui::View* Driver::findLabel(const std::string& label) const {
    std::vector<ui::View*> views = visibleViews();
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        if ((*it)->spokenLabel() != label) continue;
        // A button's own title label: answer the button.
        ui::View* found = *it;
        while (found->superview() && found->superview()->spokenLabel() == label) found = found->superview();
        // Unlike findText there is no fallback, so a label that no finger reaches is not found.
        if (fingerReaches(*window_, *found)) return found;
    }
    return nullptr;
}

std::vector<std::string> Driver::visibleTexts() const {
    std::vector<std::string> texts;
    for (ui::View* v : visibleViews()) {
        std::string t = v->accessibilityText();
        if (!t.empty()) texts.push_back(std::move(t));
    }
    return texts;
}

std::vector<Driver::AccessibleItem> Driver::accessibilityElements() const {
    std::vector<AccessibleItem> items;
    for (ui::View* v : visibleViews()) {
        auto elements = v->accessibilityElements();
        // A view with no elements of its own gives one item from its spoken label and frame, or
        // none when the label is empty.
        if (elements.empty()) {
            std::string t = v->spokenLabel();
            if (t.empty()) continue;
            ui::AccessibilityElement element;
            element.label = std::move(t);
            element.frame = v->convertRect(v->bounds(), nullptr);
            items.push_back({v, std::move(element)});
            continue;
        }
        for (auto& element : elements) {
            // Element frames are in the view's coordinates and are converted to window coordinates
            // so that activate can tap them.
            element.frame = v->convertRect(element.frame, nullptr);
            items.push_back({v, std::move(element)});
        }
    }
    return items;
}

void Driver::activate(const AccessibleItem& item) {
    layout();
    // Taps the element's centre, so if something covers the element, the touch reaches whatever
    // covers it.
    tap(ui::Point{item.element.frame.midX(), item.element.frame.midY()});
}

ui::ViewController* Driver::topViewController() const {
    std::shared_ptr<ui::ViewController> root = ui::ViewController::rootOf(*window_);
    ui::ViewController* c = root.get();
    // Follows presented controllers first, then a navigation controller's top, and repeats until
    // neither applies. A controller that presents itself stops the climb.
    while (c) {
        if (ui::ViewController* presented = c->presentedViewController(); presented && presented != c) {
            c = presented;
            continue;
        }
        if (auto* nav = dynamic_cast<ui::NavigationController*>(c); nav && nav->topViewController()) {
            c = nav->topViewController();
            continue;
        }
        break;
    }
    return c;
}

ui::AlertController* Driver::alertController() const {
    std::shared_ptr<ui::ViewController> root = ui::ViewController::rootOf(*window_);
    ui::AlertController* found = nullptr;
    // Walks the presented chain and keeps the last alert met, so an alert presented over another
    // alert wins.
    for (ui::ViewController* c = root.get(); c;) {
        ui::ViewController* presented = c->presentedViewController();
        if (!presented || presented == c) break;
        if (auto* alert = dynamic_cast<ui::AlertController*>(presented)) found = alert;
        c = presented;
    }
    // Else one a view shows over its own area (a web page's dialog).
    return found ? found : ui::AlertController::shownInViewOf(*window_);
}

PresentedAlert Driver::presentedAlert() const {
    ui::AlertController* alert = alertController();
    if (!alert) return std::nullopt;
    // Copies the title, message and action titles, so the result stays valid after the alert is
    // dismissed.
    return AlertInfo{alert->title(), alert->message(), alert->actionTitles()};
}

void Driver::snapshot(const std::string& path) const {
    // Only this window is laid out before rendering, and the image is written at the main screen's
    // scale.
    window_->layoutIfNeeded();
    if (!render::writePNG(*window_, path, ui::Screen::main().scale()))
        failure("snapshot: could not write " + path);
}

}  // namespace testing
