/*
 * Loads the web page at the bundle setting "faqURL" into a screen-sized web view. On every
 * appearance it sets up the side-menu bar and reports an "FAQ" screen view.
 */
#include "app/FAQ.h"

#include "app/AppDelegate.h"
#include "foundation/Settings.h"
#include "net/Transport.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

FAQ::FAQ() = default;

void FAQ::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("FAQ");
    faq->setFrame(screenSize());
    view()->addSubview(faq);
    net::URLRequest request;
    request.url = foundation::Settings::shared().string("faqURL");
    faq->loadRequest(request);
}

void FAQ::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    sideMenu.setUpBar();
    tracker()->setScreenName("FAQ");
    tracker()->send(sdk::AnalyticsHit::screenView());
}

}  // namespace trevalyne
