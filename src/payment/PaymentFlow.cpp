#include "payment/PaymentFlow.h"

#include "backend/AppState.h"
#include "backend/User.h"
#include "backend/Workouts.h"
#include "sdk/CallLog.h"
#include "search/TrainerFilter.h"
#include "ui/NavigationController.h"

namespace trevalyne {

std::string priceText(double price) { return pricesLoaded() ? sdk::describe(price) : "--"; }

std::string planText(double plan) { return sdk::describe(plan); }

void reloadAccount(std::function<void()> then) {
    user()->getUserProfile(user()->accessToken, [then](const auto&, const auto&) {
        user()->getCreditCard(user()->accessToken, [](const auto&, const auto&) {});
        upcomingWorkouts().clear();
        pastWorkouts().clear();
        Workouts::getWorkouts(user()->accessToken, [](const auto&, const auto&) {});
        if (then) then();
    });
}

void leavePaymentFlow(ui::ViewController& screen, std::function<void()> then) {
    auto* navigation = screen.navigationController();
    if (auto* presenter = navigation ? navigation->presentingViewController() : nullptr) {
        // The presenter closes the whole flow, with whatever still shows over
        // it (an alert a late reply raised): asked of the screen, the
        // dismissal would close only that.
        presenter->dismissViewControllerAnimated(true, std::move(then));
        return;
    }
    // Callers run from a reply's screen part, so the flow is still shown.
    if (navigation) navigation->pushViewController(std::make_shared<TrainerFilter>(), true);
    if (then) then();
}

}  // namespace trevalyne
