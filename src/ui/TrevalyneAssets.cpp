/*
 * Keeps process-wide layout values and the busy spinners. The screen's bounds are read once under
 * a mutex and cached until resetKitGlobals clears them. The first screenSize or startIndicator
 * call registers that reset with the app-state reset hooks. Counted spinners are kept per view in
 * a list keyed by the view's address, with a weak reference so that entries of destroyed views are
 * dropped at the next lookup. loadingIndicator holds the newest spinner, counted or not, and the
 * plain stopIndicator leaves it alone while a live counted entry holds it.
 */
#include "ui/TrevalyneAssets.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "backend/AppState.h"
#include "ui/ColorPalette.h"
#include "ui/Keyboard.h"
#include "ui/Layout.h"
#include "ui/Screen.h"
#include "ui/View.h"

namespace trevalyne {

namespace {

std::mutex& metricsMutex() {
    static std::mutex m;
    return m;
}

std::optional<ui::Rect>& metrics() {
    static std::optional<ui::Rect> size;
    return size;
}

// One screen's counted spinner.
struct CountedSpinner {
    std::weak_ptr<ui::View> host;
    // Only compared against a view's address and never dereferenced; host's expiry tells when the
    // entry is stale.
    const ui::View* key;
    std::shared_ptr<ui::ActivityIndicatorView> spinner;
    // Starts at 1, and the entry is erased when a stop brings it to 0.
    int users;
};

// Main thread only, like the views.
std::vector<CountedSpinner>& countedSpinners() {
    static std::vector<CountedSpinner> spinners;
    return spinners;
}

CountedSpinner* countedFor(const ui::View& view) {
    auto& all = countedSpinners();
    // Dead views' entries go first, so a new view at a reused address never inherits a destroyed
    // view's count.
    std::erase_if(all, [](const CountedSpinner& c) { return c.host.expired(); });
    for (auto& c : all)
        if (c.key == &view) return &c;
    return nullptr;
}

// A test's resetAppState() also forgets the metrics and the spinner, so the
// next screen size a test picks is the one taken.
void registerReset() {
    static std::once_flag once;
    // Registered once per process, however many entry points call registerReset.
    std::call_once(once, [] { addAppStateResetHook(resetKitGlobals); });
}

}  // namespace

ui::Rect screenSize() {
    registerReset();
    std::lock_guard<std::mutex> lock(metricsMutex());
    // The first caller fixes the bounds, and later size changes are not seen until a reset.
    if (!metrics()) metrics() = ui::Screen::main().bounds();
    return *metrics();
}

double screenWidth() { return screenSize().width(); }
double screenHeight() { return screenSize().height(); }

double clearOfKeyboard() {
    // Where the keys end, with a little room between them and a button.
    constexpr double gap = 8;
    return ui::Keyboard::heightForScreenWidth(screenWidth()) + gap;
}

// A keyboard 216 points tall gives 224, so 250 wins; one 300 points tall gives 308.
double aboveKeyboard() { return std::max(250.0, clearOfKeyboard()); }

// With bottom 100, rise 50 and clearOfKeyboard 224, the button rises 124, so its bottom ends just
// clear of the keys.
double riseAboveKeyboard(double bottom, double rise) { return std::max(rise, clearOfKeyboard() - bottom); }

std::shared_ptr<ui::ActivityIndicatorView>& loadingIndicator() {
    static std::shared_ptr<ui::ActivityIndicatorView> indicator;
    return indicator;
}

foundation::Defaults& defaults() { return foundation::Defaults::standard(); }

ui::AffineTransform moveViews(double y) { return ui::AffineTransform::translation(0, y); }
ui::AffineTransform moveHorizontal(double x) { return ui::AffineTransform::translation(x, 0); }

bool contains(const std::string& text, const std::string& other) {
    return !other.empty() && text.find(other) != std::string::npos;
}

void startIndicator() {
    registerReset();
    auto indicator = std::make_shared<ui::ActivityIndicatorView>();
    indicator->setTranslatesAutoresizingMaskIntoConstraints(false);
    indicator->setHidesWhenStopped(true);
    indicator->setColor(trevalyneGreen());
    // Replaces the previous spinner without stopping it or taking it off its view.
    loadingIndicator() = indicator;
}

void stopIndicator() {
    const auto& indicator = loadingIndicator();
    if (!indicator) return;
    // A screen's counted spinner is stopped by its last user only.
    for (const auto& c : countedSpinners())
        if (c.spinner == indicator && !c.host.expired()) return;
    indicator->stopAnimating();
    indicator->removeFromSuperview();
}

void startIndicator(ui::View& view) {
    if (CountedSpinner* counted = countedFor(view)) {
        ++counted->users;
        return;
    }
    showNewIndicator(view);
    // Stored after showNewIndicator, so the entry holds the spinner just made.
    countedSpinners().push_back({view.weak_from_this(), &view, loadingIndicator(), 1});
}

void showNewIndicator(ui::View& view) {
    startIndicator();
    auto spinner = loadingIndicator();
    view.addSubview(spinner);
    ui::setSize(*spinner, {40, 40});
    ui::centerHorizontallyInParent(*spinner);
    ui::centerVerticallyInParent(*spinner, -60);
    spinner->startAnimating();
}

void stopIndicator(ui::View& view) {
    CountedSpinner* counted = countedFor(view);
    // A stop with no entry, or with users left, does nothing; two starts followed by one stop
    // leave users at 1.
    if (!counted || --counted->users > 0) return;
    // Copied before the erase, which invalidates counted.
    const auto spinner = counted->spinner;
    std::erase_if(countedSpinners(), [&](const CountedSpinner& c) { return c.key == &view; });
    spinner->stopAnimating();
    spinner->removeFromSuperview();
}

int indicatorUsers(const ui::View& view) {
    const CountedSpinner* counted = countedFor(view);
    return counted ? counted->users : 0;
}

void resetKitGlobals() {
    {
        std::lock_guard<std::mutex> lock(metricsMutex());
        metrics().reset();
    }
    // The spinners are forgotten without being stopped or taken off their views.
    loadingIndicator().reset();
    countedSpinners().clear();
}

}  // namespace trevalyne
