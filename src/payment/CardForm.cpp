/*
 * Lays out the card form shared by the card screens and drives the path from its bottom button to
 * a stored card. buildForm places the fields inside the scroll view's content and listens for the
 * keyboard. placeAddCardButton and showButton pin the button to the view's bottom and lift it by
 * raisedBy_. The path runs checkTerms, checkCardDetails, getStripeToken (validate, notice on an
 * invalid card, token request) and storeToken (backend store, with an account read-back when the
 * reply is lost). It ends in cardWentOnFile and the subclass's cardStored. roadStarted and
 * roadEnded bracket an attempt, and failures call roadEnded so the form is usable again.
 */
#include "payment/CardForm.h"

#include <algorithm>

#include "app/AppDelegate.h"
#include "app/TermsAndConditions.h"
#include "auth/AuthSupport.h"
#include "backend/AppState.h"
#include "backend/NoticeOutbox.h"
#include "backend/Reply.h"
#include "backend/Request.h"
#include "backend/SlackNotices.h"
#include "backend/User.h"
#include "foundation/Text.h"
#include "sdk/Analytics.h"
#include "sdk/PaymentTokenClient.h"
#include "ui/Animation.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/Keyboard.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/Presentation.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

// Texts longer than 9 characters give 0, so the result always fits in unsigned (999999999 at
// most). Empty or any non-digit also gives 0: "07" gives 7, while "7a" and "" give 0.
unsigned wholeNumber(const std::string& text) {
    if (text.empty() || text.size() > 9) return 0;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

// Every view is created here, before the view loads, so subclass callbacks can reach them. They
// are laid out only in buildForm.
CardForm::CardForm()
    : cardNumber(std::make_shared<InfoTextField>(ui::Rect{})),
      expirationMonth(std::make_shared<InfoTextField>(ui::Rect{})),
      expirationYear(std::make_shared<InfoTextField>(ui::Rect{})),
      cvv(std::make_shared<InfoTextField>(ui::Rect{})),
      addCardButton(std::make_shared<NextButton>(ui::Rect{})),
      termsView(std::make_shared<ui::View>()),
      termsLabel(std::make_shared<ui::Label>()),
      termsButton(std::make_shared<ui::Button>()),
      checkBox(std::make_shared<ui::Button>()),
      checkmark(std::make_shared<ui::ImageView>()),
      scrollView(std::make_shared<ContentScrollView>()) {
    // The form is placed from the view's top, under the bar, as it was
    // before it could scroll.
    automaticallyAdjustsScrollViewInsets = false;
    // Registers the names that buildForm's addTarget calls refer to. A target naming an
    // unregistered action would have nothing to call.
    defineAction("agreeToTerms", [this](foundation::Object*) { agreeToTerms(); });
    defineAction("showTerms", [this](foundation::Object*) { showTerms(); });
}

void CardForm::buildForm() {
    setTitle("Payment");
    view()->setBackgroundColor(ui::Color::white());
    // The narrow-screen metrics must be set before any constraint below reads them. Below 375
    // points, every gap and field shrinks: rows start at 80 instead of 100, gaps are 20 instead of
    // 30, fields are 30 tall instead of 40, and the terms row sits 310 up instead of 320.
    if (screenWidth() < 375) {
        topMargin = 80;
        margin = 20;
        textFieldHeight = 30;
        termsMargin = 310;
    }
    view()->addSubview(scrollView);
    // The scroll area ends above the bottom button, and above it again
    // while it is raised over the number pad.
    scrollView->fillParentAbove(addCardButtonHeight);
    // With a minimum content height, a shorter screen scrolls the form instead of squeezing its
    // rows together.
    scrollView->setMinimumContentHeight(laidOutScreenHeight);
    scrollView->setBottomReserve(10);
    ui::View& form = *scrollView->content();
    // The pad is taller on wider phones: the button rises by what it covers.
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, ui::KeyboardWillShowNotification, [this](const foundation::Notification& note) { keyboardWillShow(note); });

    // This form is the delegate of all four fields, so its character check applies to each. Only
    // the expiry fields get a limit.
    for (const auto& field : {cardNumber, expirationMonth, expirationYear, cvv}) {
        field->setDelegate(this);
        field->keyboardType = ui::KeyboardType::NumberPad;
    }
    cardNumber->textContentType = ui::TextContentType::CreditCardNumber;
    expirationMonth->textContentType = ui::TextContentType::CreditCardExpiration;
    expirationYear->textContentType = ui::TextContentType::CreditCardExpiration;
    cvv->textContentType = ui::TextContentType::CreditCardSecurityCode;

    cardNumber->setPlaceholder("Credit Card Number");
    form.addSubview(cardNumber);
    ui::setSize(*cardNumber, {screenWidth() - 40, textFieldHeight});
    ui::centerHorizontallyInParent(*cardNumber);
    ui::alignToParent(*cardNumber, ui::Edge::Top, topMargin);

    expirationMonth->setPlaceholder("MM");
    // The month and year drop their own lines. The single underline built below spans both fields.
    expirationMonth->line->removeFromSuperview();
    form.addSubview(expirationMonth);
    ui::setSize(*expirationMonth, {screenWidth() / 10, textFieldHeight});
    ui::alignEdge(*expirationMonth, ui::Edge::Left, *cardNumber);
    ui::placeBelow(*expirationMonth, *cardNumber, margin);

    expirationYear->setPlaceholder("YYYY");
    expirationYear->line->removeFromSuperview();
    form.addSubview(expirationYear);
    ui::setSize(*expirationYear, {screenWidth() / 6, textFieldHeight});
    ui::centerVerticallyOn(*expirationYear, *expirationMonth);
    ui::placeRightOf(*expirationYear, *expirationMonth, 30);

    auto slash = std::make_shared<ui::Label>();
    slash->setTranslatesAutoresizingMaskIntoConstraints(false);
    slash->setText("/");
    slash->setFont(ui::Font::named("SourceSansPro-Light", 20));
    slash->setTextColor(mediumGray());
    form.addSubview(slash);
    ui::setSize(*slash, {20, textFieldHeight});
    ui::centerVerticallyOn(*slash, *expirationMonth);
    // The slash is 20 wide and starts 5 right of the month, so it ends 25 past the month. That
    // leaves 5 before the year, which starts at 30.
    ui::placeRightOf(*slash, *expirationMonth, 5);

    auto underline = std::make_shared<ui::View>();
    underline->setTranslatesAutoresizingMaskIntoConstraints(false);
    underline->setBackgroundColor(mediumGray());
    form.addSubview(underline);
    ui::setHeight(*underline, 0.5);
    // Runs from the month's left edge to the year's right edge, along the year's bottom, 0.5
    // thick.
    ui::alignEdge(*underline, ui::Edge::Left, *expirationMonth);
    ui::alignEdge(*underline, ui::Edge::Right, *expirationYear);
    ui::alignEdge(*underline, ui::Edge::Bottom, *expirationYear);

    cvv->setPlaceholder("Security Code");
    form.addSubview(cvv);
    ui::setSize(*cvv, {screenWidth() / 2 - 40, textFieldHeight});
    ui::alignEdge(*cvv, ui::Edge::Right, *cardNumber);
    // Same row as the expiry fields, since both are placed `margin` below the card number, but
    // right-aligned to the number's right edge.
    ui::placeBelow(*cvv, *cardNumber, margin);

    termsView->setTranslatesAutoresizingMaskIntoConstraints(false);
    termsView->setBackgroundColor(ui::Color::clear());
    form.addSubview(termsView);
    ui::setSize(*termsView, {295, 30});
    ui::centerHorizontallyInParent(*termsView);
    // The terms row is pinned by its bottom, termsMargin up from the bottom of the content.
    ui::alignToParent(*termsView, ui::Edge::Bottom, termsMargin);

    checkBox->setTranslatesAutoresizingMaskIntoConstraints(false);
    for (auto state : {ui::ControlState::Normal, ui::ControlState::Highlighted, ui::ControlState::Selected})
        checkBox->setBackgroundImage(ui::Image::named("checkbox_background"), state);
    checkBox->addTarget(this, "agreeToTerms", ui::ControlEvents::TouchUpInside);
    checkBox->accessibilityLabel = "Agree to Terms";
    termsView->addSubview(checkBox);
    ui::setSize(*checkBox, {25, 25});
    ui::centerVerticallyInParent(*checkBox);
    ui::alignToParent(*checkBox, ui::Edge::Left);

    checkmark->setTranslatesAutoresizingMaskIntoConstraints(false);
    checkmark->setImage(ui::Image::named("check_green"));
    // The checkmark's visibility is the agreement itself. agreeToTerms toggles it, and checkTerms
    // refuses while it is hidden.
    checkmark->setHidden(true);
    checkBox->addSubview(checkmark);
    ui::setSize(*checkmark, {25, 25});
    ui::centerInParent(*checkmark, 4, -4);

    termsLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    termsLabel->setText("I agree to Trevalyne\u2019s");
    termsLabel->setTextColor(ui::Color::lightGray());
    termsLabel->setTextAlignment(ui::TextAlignment::Center);
    termsLabel->setFont(ui::Font::named("SourceSansPro-LightIt", 16));
    termsLabel->sizeToFit();
    termsView->addSubview(termsLabel);
    ui::setHeight(*termsLabel, 30);
    ui::placeRightOf(*termsLabel, *checkBox, 5);
    ui::centerVerticallyInParent(*termsLabel);

    termsButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    termsButton->setTitle("terms & conditions", ui::ControlState::Normal);
    termsButton->setTitleColor(mediumGray(), ui::ControlState::Normal);
    termsButton->titleLabel()->setFont(ui::Font::named("SourceSansPro-LightIt", 16));
    termsButton->setBackgroundColor(ui::Color::clear());
    termsButton->addTarget(this, "showTerms", ui::ControlEvents::TouchUpInside);
    termsView->addSubview(termsButton);
    ui::setSize(*termsButton, {125, 30});
    ui::alignToParent(*termsButton, ui::Edge::Right);
    ui::centerVerticallyInParent(*termsButton, 0.5);
}

// Added to the root view rather than the scroll content, so the button stays at the screen's
// bottom in front of the form. It is full width and addCardButtonHeight (60) tall.
void CardForm::placeAddCardButton(const std::string& title, const std::string& action) {
    auto root = view();
    root->addSubview(addCardButton);
    addCardButton->line->removeFromSuperview();
    addCardButton->setBackgroundColor(trevalyneGreen());
    addCardButton->setTitle(title, ui::ControlState::Normal);
    addCardButton->addTarget(this, action, ui::ControlEvents::TouchUpInside);
    ui::setSize(*addCardButton, {screenWidth(), addCardButtonHeight});
    ui::centerHorizontallyInParent(*addCardButton);
    ui::alignToParent(*addCardButton, ui::Edge::Bottom);
}

void CardForm::showButton() {
    // The button stays put unless one of the four fields is editing, so a keyboard from elsewhere
    // does not move it.
    const bool editing = cardNumber->isFirstResponder() || expirationMonth->isFirstResponder() ||
                         expirationYear->isFirstResponder() || cvv->isFirstResponder();
    if (!editing) return;
    // A keyboard already up when the form came keeps its frame; otherwise
    // the button rises when the keyboard's notification comes (it shows
    // after the field began editing).
    if (raisedBy_ <= 0 && ui::Keyboard::shared().isVisible()) raisedBy_ = coveredBy(ui::Keyboard::shared().frame());
    if (raisedBy_ <= 0) return;
    auto button = addCardButton;
    const double rise = raisedBy_;
    // The button is moved by a transform, not by its constraints. For a keyboard covering 216, it
    // moves up 216 and the scroll view treats 60 + 216 = 276 as covered, so the form can scroll
    // clear of it.
    ui::animateWithSpring(0.5, 0, 1.0, 0.8, ui::AnimationOptions::CurveEaseOut,
                          [button, rise] { button->setTransform(moveViews(-rise)); });
    scrollView->setCoveredBottom(addCardButtonHeight + rise);
}

void CardForm::keyboardWillShow(const foundation::Notification& note) {
    const ui::Rect* frame = note.value<ui::Rect>(ui::KeyboardFrameEndUserInfoKey);
    // A note without an end frame, or one arriving while the view is off any window, leaves
    // raisedBy_ unchanged.
    if (!frame || !isViewLoaded() || !view()->window()) return;
    raisedBy_ = coveredBy(*frame);
    showButton();
}

double CardForm::coveredBy(const ui::Rect& keyboard) {
    // The keyboard's frame is in window coordinates.
    const ui::Rect shown = view()->convertRect(view()->bounds(), nullptr);
    // The view's bounds are converted to window coordinates, the keyboard frame's space, and the
    // overlap is clamped at 0. A view ending at 667 with a keyboard top at 451 gives 216. A
    // keyboard at or below 667 gives 0.
    return std::max(0.0, shown.maxY() - keyboard.minY());
}

bool CardForm::textFieldShouldChangeCharactersInRange(ui::TextField* field, ui::Range range,
                                                      const std::string& replacement) {
    std::size_t limit = 0;
    if (field == expirationMonth.get()) limit = 2;
    else if (field == expirationYear.get()) limit = 4;
    else return true;
    // The resulting length is current plus inserted minus replaced. The min keeps the unsigned
    // subtraction from wrapping. Month "12" plus "3" with nothing selected gives 3, which is
    // refused. Selecting both digits and pasting "05" gives 2 + 2 - 2 = 2, which is allowed.
    const std::size_t length = foundation::utf16Length(field->text()) + foundation::utf16Length(replacement);
    return length - std::min(length, range.length) <= limit;
}

void CardForm::showTerms() {
    presentViewController(ui::NavigationController::make(std::make_shared<TermsAndConditions>()), true);
}

void CardForm::agreeToTerms() { checkmark->setHidden(!checkmark->isHidden()); }

void CardForm::showAlert(ui::ViewController& screen, const std::string& title, const std::string& message) {
    showAlertFromFront(screen, title, message);
}

void CardForm::checkTerms() {
    if (checkmark->isHidden()) return showAlert(*this, "Please agree to Trevalyne's terms & conditions", "");
    checkCardDetails();
}

void CardForm::checkCardDetails() {
    // Only emptiness is checked here. Digits, dates and the number itself are judged by
    // card.validate later.
    for (const auto& field : {cardNumber, expirationMonth, expirationYear, cvv})
        if (field->text().empty()) return showAlert(*this, "Please fill out all of the credit card fields", "");
    getStripeToken(this);
}

void CardForm::getStripeToken(foundation::Object*) {
    // The road starts before validation, so the invalid branch must end it again.
    roadStarted();

    sdk::PaymentCard card;
    card.number = cardNumber->text();
    card.cvc = cvv->text();
    card.expMonth = wholeNumber(expirationMonth->text());
    // A two-digit year is written back into the field with "20" in front, so "27" becomes "2027"
    // and the client sees the year that was sent. Non-digit months or years become 0 for validate
    // to reject.
    if (foundation::utf16Length(expirationYear->text()) == 2) expirationYear->setText("20" + expirationYear->text());
    card.expYear = wholeNumber(expirationYear->text());

    if (auto invalid = card.validate()) {
        roadEnded();
        const std::string description = invalid->description;
        const std::string developerMessage = invalid->userInfo[sdk::PaymentErrorMessageKey];
        // The notice carries the client's name, email and phone plus the SDK's description and
        // developer message. It is posted before the subclass's cardInvalid shows anything.
        auto& notice = stripeError();
        notice.fields = std::vector<SlackAttachmentField>{
            SlackAttachmentField("Client Info", noticeLine(user()->firstname + " " + user()->lastname) + "\n" +
                                                    noticeLine(user()->email) + "\n" + noticeLine(user()->mobile))};
        notice.text = "Error Message - " + noticeLine(description) + "\n" + noticeLine(developerMessage) + "\n\n";
        notice.color = trevalyneRed();
        NoticeOutbox::post(notice);
        cardInvalid(*invalid);
        return;
    }

    // The client asked for the card to be saved: the save goes on even when
    // the form is left before the token comes (it is shown once stored);
    // only what the form itself shows waits for it to be seen.
    // The save lives as long as its reply is awaited, in its session.
    std::weak_ptr<CardForm> form = std::static_pointer_cast<CardForm>(shared_from_this());
    auto save = std::make_shared<char>();
    RequestOwner owner(std::weak_ptr<const void>(save), [] { return true; });
    auto client = std::make_shared<sdk::PaymentTokenClient>(stripePublishableKey());
    client->createToken(card, Request(std::move(owner))
                                  .busy(*view())
                                  .ifLeft([form] {
                                      // A request left before its reply ends the road only if the
                                      // form still exists.
                                      if (auto left = form.lock()) left->roadEnded();
                                  })
                                  .then([form, save](const std::optional<sdk::PaymentToken>& token,
                                               const std::optional<sdk::PaymentError>& error) {
                                      auto self = form.lock();
                                      // Without a token the attempt ends there. The alert shows
                                      // only if the form is showing or covered, and it falls back
                                      // to a fixed text when no error came.
                                      if (!token) {
                                          if (!self) return;
                                          self->roadEnded();
                                          if (isShowingOrCovered(*self))
                                              showAlert(*self, "", error ? error->fullDescription()
                                                                         : "The payment service gave no token");
                                          return;
                                      }
                                      // With the form gone, the token is still stored with an
                                      // empty completion, so the card the client asked to save is
                                      // kept.
                                      if (self) self->storeToken(token->tokenId);
                                      else user()->addCreditCard(token->tokenId, [](const auto&, const auto&) {});
                                  }));
}

// Each road request is owned by this form and shows its spinner. Its ifLeft makes the form ready
// again if the form still exists.
Request<CardForm> CardForm::roadRequest() {
    std::weak_ptr<CardForm> form = std::static_pointer_cast<CardForm>(shared_from_this());
    // Left before the reply (the card, if stored, stays stored: the account
    // reloads it whoever is on screen): the form is made ready again.
    return std::move(Request(*this).busy(*view()).ifLeft([form] {
        if (auto shown = form.lock()) shown->roadEnded();
    }));
}

void CardForm::whenTypedCardOnFile(const std::string& title, std::function<void(CardForm&)> onFile) {
    // The typed last four are taken now, before the account read, for comparison with the card the
    // read brings back.
    const std::string typed = User::lastFourDigits(cardNumber->text());
    user()->afterCardStored(roadRequest().then([typed, title, onFile = std::move(onFile)](CardForm& self, bool cardRead) {
        // The road ends before either branch, so the button returns whether onFile runs or the
        // alert shows.
        self.roadEnded();
        // Unread, the card held is the one from before the store: the store
        // succeeded, so the typed card is the one this session put on file.
        const std::string& held = user()->ccLast4;
        // The alert shows only for a read that found a different card. For example, typed 1234 but
        // read 5678. An unread account or an empty ccLast4 goes on to onFile.
        if (cardRead && !held.empty() && held != typed) {
            showAlertFromFront(self, title, cardChangedMessage);
            return;
        }
        if (onFile) onFile(self);
    }));
}

void CardForm::storeToken(const std::string& token) {
    const std::string before = user()->ccLast4;
    const std::string typed = User::lastFourDigits(cardNumber->text());
    // `before` is the card on file ahead of this store. A lost reply counts as stored only if a
    // read shows the typed card where another had been. With before 1111 and typed 2222, a read
    // showing 2222 counts. If before was already 2222, the read cannot tell the stores apart, so
    // the error is shown.
    user()->addCreditCard(token, roadRequest().then([before, typed](CardForm& self, const std::optional<std::string>&,
                                                                    const std::optional<net::Error>& error) {
        // A refusal is a definite backend answer, so it never goes through the read-back below,
        // even though it is an error.
        const bool refused = error && error->domain == Reply::errorDomain && error->code == Reply::Refused;
        if (error && !refused && Reply::mayHaveArrived(error)) {
            // The reply was lost, not the card perhaps: the account read
            // that follows the store tells whether the typed card went on file.
            user()->afterCardStored(self.roadRequest().then([before, typed, error](CardForm& form, bool cardRead) {
                if (cardRead && user()->ccLast4 == typed && before != typed) return form.cardWentOnFile();
                form.roadEnded();
                showAlert(form, "Error", noAnswerMessage(error));
            }));
            return;
        }
        if (error) {
            // The backend did not keep the card: say so rather than go on as
            // if it had.
            self.roadEnded();
            // A refusal asks for another try. Any other error gets the no-answer message built
            // from it.
            showAlert(self, "Error", refused ? "Your card could not be saved. Please try again" : noAnswerMessage(error));
            return;
        }
        self.cardWentOnFile();
    }));
}

void CardForm::cardWentOnFile() {
    // The analytics event is sent before the subclass's cardStored, which may leave the screen.
    tracker()->send(sdk::AnalyticsHit::event("User", "Add Credit Card"));
    cardStored();
}

}  // namespace trevalyne
