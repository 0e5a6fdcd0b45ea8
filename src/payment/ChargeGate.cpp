#include "payment/ChargeGate.h"

#include "backend/AppState.h"
#include "backend/User.h"
#include "foundation/NotificationCenter.h"
#include "ui/AlertController.h"
#include "ui/Presentation.h"

namespace trevalyne {

ChargeGate::ChargeGate(ui::ViewController& screen, std::vector<std::shared_ptr<ui::Button>> buttons,
                       std::function<void()> changed)
    : screen_(screen), buttons_(std::move(buttons)), changed_(std::move(changed)) {
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, AccountReadNotification, [this](const foundation::Notification&) { readChanged(); });
}

ChargeGate::~ChargeGate() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }

bool ChargeGate::accountCurrent() { return user()->accountRead() == User::AccountRead::Current; }

void ChargeGate::appeared() {
    quiet = false;
    if (user()->accountRead() == User::AccountRead::Failed && !user()->accessToken.empty())
        user()->readAccountAgain();
    show(screenAllows_);
}

void ChargeGate::show(bool screenAllows) {
    screenAllows_ = screenAllows;
    const auto read = user()->accountRead();
    const bool on = screenAllows && read == User::AccountRead::Current;
    // Off after a failed read, the button still takes a tap: that tap says
    // why and offers to read again.
    for (const auto& button : buttons_) {
        button->setEnabled(on || (screenAllows && read == User::AccountRead::Failed));
        button->setAlpha(on ? 1 : offAlpha);
    }
}

bool ChargeGate::allows() {
    if (accountCurrent()) return true;
    if (user()->accountRead() == User::AccountRead::Failed) tellUnread();
    return false;
}

void ChargeGate::readChanged() {
    show(screenAllows_);
    if (changed_) changed_();
    if (user()->accountRead() == User::AccountRead::Failed) tellUnread();
}

void ChargeGate::tellUnread() {
    // Told by the screen the client looks at; one under another screen
    // reads again when it is shown.
    if (quiet || !isShowingOrCovered(screen_)) return;
    // Once: while one is shown or waits its turn (every screen that charges
    // tells, a covered one too), another adds nothing, and it is this
    // gate's to take back as well as the one's that told it.
    static std::weak_ptr<ui::AlertController> told;
    if (!told.expired()) {
        told_ = told;
        return;
    }
    auto alert = ui::AlertController::make("Error", accountUnreadMessage, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::make("Try Again", ui::AlertActionStyle::Default, [](ui::AlertAction&) {
        if (user()->accountRead() == User::AccountRead::Failed && !user()->accessToken.empty())
            user()->readAccountAgain();
    }));
    alert->addAction(ui::AlertAction::make("Cancel", ui::AlertActionStyle::Cancel, [](ui::AlertAction&) {}));
    // Behind an alert already shown (a refusal's) it waits its turn rather
    // than going on top of it and away with it.
    ui::ViewController* from = &frontmostController(screen_);
    if (from->isAlert() && from->presentingViewController()) from = from->presentingViewController();
    from->presentViewController(alert, true);
    told = alert;
    told_ = alert;
}

void ChargeGate::takeBack() { withdrawAlert(told_); }

}  // namespace trevalyne
