#include "booking/AdditionalComments.h"

#include "app/AppDelegate.h"

namespace trevalyne {

// Asks for the keyboard while loading, so it waits for a tap.
AdditionalComments::AdditionalComments() : CommentEditor("Additional Comments", placeholder, Focus::OnLoad) {}

void AdditionalComments::viewWillAppear(bool animated) {
    CommentEditor::viewWillAppear(animated);
    if (auto analytics = tracker()) {
        analytics->setScreenName("Additional Comments");
        analytics->send(sdk::AnalyticsHit::screenView());
    }
}

}  // namespace trevalyne
