#include "ui/TrevalyneAssets.h"

#include <mutex>
#include <optional>

#include "backend/AppState.h"
#include "ui/ColorPalette.h"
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

// A test's resetAppState() also forgets the metrics and the spinner, so the
// next screen size a test picks is the one taken.
void registerReset() {
    static std::once_flag once;
    std::call_once(once, [] { addAppStateResetHook(resetKitGlobals); });
}

}  // namespace

ui::Rect screenSize() {
    registerReset();
    std::lock_guard<std::mutex> lock(metricsMutex());
    if (!metrics()) metrics() = ui::Screen::main().bounds();
    return *metrics();
}

double screenWidth() { return screenSize().width(); }
double screenHeight() { return screenSize().height(); }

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
    loadingIndicator() = indicator;
}

void stopIndicator() {
    const auto& indicator = loadingIndicator();
    if (!indicator) return;
    indicator->stopAnimating();
    indicator->removeFromSuperview();
}

void resetKitGlobals() {
    {
        std::lock_guard<std::mutex> lock(metricsMutex());
        metrics().reset();
    }
    loadingIndicator().reset();
}

}  // namespace trevalyne
