#include "account/ChangeScreen.h"

#include "auth/AuthSupport.h"
#include "backend/AppState.h"
#include "backend/Reply.h"
#include "backend/User.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/Presentation.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

ChangeScreen::ChangeScreen() {
    defineAction("save", [this](foundation::Object*) { save(); });
    defineAction("goBack", [this](foundation::Object*) { goBack(); });
}

void ChangeScreen::prepareView(const std::string& title) {
    setTitle(title);
    view()->setBackgroundColor(ui::Color::white());
    if (screenWidth() < 375) {
        margin = 130;
        textFieldHeight = 30;
        headerSize = 16;
    }
}

void ChangeScreen::addField(InfoTextField& field, const std::string& placeholder) {
    field.setAttributedPlaceholder(placeholder, lightGray());
    field.autocorrectionType = ui::TextAutocorrectionType::No;
    field.autocapitalizationType = ui::TextAutocapitalizationType::None;
    view()->addSubview(field.sharedSelf());
    ui::setSize(field, {screenWidth() - 40, textFieldHeight});
    ui::centerHorizontallyInParent(field);
}

void ChangeScreen::addCaption(ui::Label& caption, const std::string& text, ui::View& field) {
    caption.setTranslatesAutoresizingMaskIntoConstraints(false);
    caption.setText(text);
    caption.setTextColor(mediumGray());
    caption.setFont(ui::Font::named("SourceSansPro-Light", headerSize));
    view()->addSubview(caption.sharedSelf());
    ui::setSize(caption, {screenWidth() - 40, 20});
    ui::centerHorizontallyInParent(caption);
    ui::placeAbove(caption, field, 10);
}

void ChangeScreen::addSaveButton() {
    saveButton->setEnabled(true);
    saveButton->setTitle("Save", ui::ControlState::Normal);
    saveButton->setBackgroundColor(trevalyneGreen());
    saveButton->addTarget(this, "save", ui::ControlEvents::TouchUpInside);
    view()->addSubview(saveButton);
    ui::setSize(*saveButton, {screenWidth() - 30, 50});
    ui::centerHorizontallyInParent(*saveButton);
    ui::alignToParent(*saveButton, ui::Edge::Bottom, 250);
}

void ChangeScreen::goBack() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void ChangeScreen::sendSave(const std::optional<std::string>& refusal, const std::function<void(Completion)>& request,
                            const std::string& failedMessage) {
    if (sending_) return;
    saveButton->setEnabled(false);
    const FlowSpinner spinner = startFlowIndicator(*view());
    if (refusal) return refuseSave(spinner, *refusal);
    sending_ = true;
    auto self = std::static_pointer_cast<ChangeScreen>(shared_from_this());
    // Where the client is when the reply lands, should they have left this
    // screen: the stack it was pushed on.
    std::weak_ptr<ui::ViewController> stack;
    if (auto* navigation = navigationController()) stack = navigation->shared_from_this();
    request([self, spinner, failedMessage, stack](const std::optional<std::string>& result,
                                                  const std::optional<net::Error>& error) {
        self->sending_ = false;
        self->finishSave(spinner, result, error, failedMessage, stack);
    });
}

void ChangeScreen::refuseSave(const FlowSpinner& spinner, const std::string& message) {
    stopFlowIndicator(spinner);
    saveButton->setEnabled(true);
    showOKAlert(*this, "Error", message);
}

void ChangeScreen::finishSave(const FlowSpinner& spinner, const std::optional<std::string>& result,
                              const std::optional<net::Error>& error, const std::string& failedMessage,
                              const std::weak_ptr<ui::ViewController>& stack) {
    stopFlowIndicator(spinner);
    saveButton->setEnabled(true);
    // The account signed out since: the reply is no one's any more.
    if (error && error->domain == Reply::errorDomain && error->code == Reply::Stale) return;
    const bool here = isShowingOrCovered(*this);
    if (result != "success") {
        if (here) {
            showOKAlert(*this, "Error", failedMessage);
        } else if (auto where = std::dynamic_pointer_cast<ui::NavigationController>(stack.lock())) {
            // Left before the reply: the change was not made, and the client
            // must not believe it was.
            if (auto* top = where->topViewController()) showAlertFromFront(*top, "Error", failedMessage);
        }
        return;
    }
    // The backend made the change whatever the client did meanwhile: the
    // profile reload brings it into the account (My Account shows it when it
    // lands), and this screen goes back only while it is still shown.
    auto self = std::static_pointer_cast<ChangeScreen>(shared_from_this());
    user()->getUserProfile(user()->accessToken,
                           [self](const std::optional<std::string>&, const std::optional<net::Error>&) {
                               if (isShowingOrCovered(*self)) self->goBack();
                           });
}

}  // namespace trevalyne
