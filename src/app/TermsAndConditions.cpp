/*
 * Shows the terms page full screen in a web view, loaded from the address stored under the
 * "termsURL" setting. The screen closes itself with an animated dismissal. The constructor
 * registers the "close" action name, and viewWillAppear hands that name to the bar's close item.
 */
#include "app/TermsAndConditions.h"

#include "app/AppDelegate.h"
#include "foundation/Settings.h"
#include "net/Transport.h"
#include "ui/BarButtonItem.h"
#include "ui/CloseItem.h"
#include "ui/ColorPalette.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

TermsAndConditions::TermsAndConditions() {
    defineAction("close", [this](foundation::Object*) { close(); });
}

void TermsAndConditions::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("Terms and Conditions");
    terms->setFrame(screenSize());
    view()->addSubview(terms);
    net::URLRequest request;
    request.url = foundation::Settings::shared().string("termsURL");
    terms->loadRequest(request);
}

void TermsAndConditions::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false);
        navigation->navigationBar()->setBarTintColor(navigationColor());
    }
    // The back button is hidden, so the close item on the right is the screen's way out.
    navigationItem().setHidesBackButton(true, false);
    navigationItem().setRightBarButtonItem(closeCross(this, "close"));
    // Every appearance sends a screen view, not only the first.
    tracker()->setScreenName("Terms & Conditions");
    tracker()->send(sdk::AnalyticsHit::screenView());
}

void TermsAndConditions::close() { dismissViewControllerAnimated(true); }

}  // namespace trevalyne
