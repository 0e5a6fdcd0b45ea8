#include "account/ChangeScreen.h"

#include "auth/AuthSupport.h"
#include "backend/AppState.h"
#include "backend/Request.h"
#include "backend/User.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/Presentation.h"
#include "ui/TrevalyneAssets.h"
#include "ui/WholeText.h"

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
    ui::setSize(caption, {screenWidth() - 40, lineHolding(caption, 20)});
    ui::centerHorizontallyInParent(caption);
    ui::placeAbove(caption, field, 10);
}

void ChangeScreen::addSaveButton(double bottom) {
    saveButton->setEnabled(true);
    saveButton->setTitle("Save", ui::ControlState::Normal);
    saveButton->setBackgroundColor(trevalyneGreen());
    saveButton->addTarget(this, "save", ui::ControlEvents::TouchUpInside);
    view()->addSubview(saveButton);
    ui::setSize(*saveButton, {screenWidth() - 30, saveHeight});
    ui::centerHorizontallyInParent(*saveButton);
    ui::alignToParent(*saveButton, ui::Edge::Bottom, bottom);
}

void ChangeScreen::goBack() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void ChangeScreen::sendSave(const std::optional<std::string>& refusal, const std::function<void(Completion)>& request,
                            const std::string& failedMessage, const Notice& madeAfterLogOut) {
    if (sending_) return;
    if (refusal) return showOKAlert(*this, "Error", *refusal);
    sending_ = true;
    saveButton->setEnabled(false);
    // The save belongs to the stack the screen was pushed on, not to the
    // screen alone: a reply that lands after the client went back is still
    // told where they are now.
    auto* navigation = navigationController();
    std::shared_ptr<ui::ViewController> stack = navigation ? navigation->shared_from_this() : shared_from_this();
    std::weak_ptr<ui::ViewController> weakStack = stack;
    RequestOwner owner(std::weak_ptr<const void>(stack), [weakStack] {
        auto shown = weakStack.lock();
        return shown && shown->viewIfLoaded() && shown->viewIfLoaded()->window();
    });
    std::weak_ptr<ChangeScreen> weakSelf = std::static_pointer_cast<ChangeScreen>(shared_from_this());
    auto sent = Request(std::move(owner)).busy(*view()).ifLeft([weakSelf] {
        if (auto screen = weakSelf.lock()) screen->endSave();
    });
    // The backend made the change whatever covers the stack or was left
    // meanwhile: the profile reload brings it into the account (My Account
    // shows it when it lands). Only a screen still shown waits for it to go
    // back. Made after a log-out, it is told instead: the old value no
    // longer signs the client in.
    auto told = sent.anyway([weakSelf, owner = sent.owner(), madeAfterLogOut](const std::optional<std::string>& result,
                                                                             const std::optional<net::Error>& error) {
        if (!owner.sessionIsCurrent()) {
            // Only an answer says what was done: without one nothing is told.
            if (!result || !error || error->domain != Reply::errorDomain || error->code != Reply::Stale) return;
            if (Reply::isSuccess(result)) showAlertInFront(madeAfterLogOut.title, madeAfterLogOut.message);
            else showAlertInFront(madeAfterLogOut.refusedTitle, madeAfterLogOut.refusedMessage);
            return;
        }
        if (!Reply::isSuccess(result)) return;
        if (owner.isCurrent() && weakSelf.lock()) return;
        user()->getUserProfile(user()->accessToken, [](const auto&, const auto&) {});
    });
    request(told.then([weakSelf, weakStack, failedMessage, unconfirmed = unconfirmed](
                          const std::optional<std::string>& result, const std::optional<net::Error>& error) {
                    auto screen = weakSelf.lock();
                    const bool here = screen && isShowingOrCovered(*screen);
                    if (!Reply::isSuccess(result)) {
                        if (screen) screen->endSave();
                        // The backend's reason, when the one rule lets it through;
                        // an outcome nothing could tell says how to check it; a
                        // change that never reached the backend says nothing of
                        // what was typed.
                        const bool unsure = Reply::isUnconfirmed(error);
                        const bool notSent = Reply::wasNotMade(error);
                        const std::string title = unsure ? unconfirmedTitle : notSent ? notSentTitle : "Error";
                        const std::string said = unsure    ? unconfirmedText(unconfirmed)
                                                 : notSent ? notSentText(unconfirmed)
                                                           : Reply::toldWhy(error).value_or(failedMessage);
                        if (here) {
                            showOKAlert(*screen, title, said);
                        } else if (auto where = std::dynamic_pointer_cast<ui::NavigationController>(weakStack.lock())) {
                            // Left before the reply: the change was not made,
                            // and the client must not believe it was.
                            if (auto* top = where->topViewController()) showAlertFromFront(*top, title, said);
                        }
                        return;
                    }
                    if (!screen) return;  // reloaded above (told)
                    // Made: the screen stays busy, Save off, until the account
                    // is reloaded and it goes back, so that it never looks
                    // idle while it is about to leave.
                    user()->getUserProfile(user()->accessToken,
                                           Request(*screen)
                                               .busy(*screen->view())
                                               .ifLeft([weakSelf] {
                                                   if (auto left = weakSelf.lock()) left->endSave();
                                               })
                                               .then([](ChangeScreen& shown) {
                                                   shown.endSave();
                                                   shown.goBack();
                                               }));
                }));
}

void ChangeScreen::endSave() {
    sending_ = false;
    saveButton->setEnabled(true);
}

}  // namespace trevalyne
