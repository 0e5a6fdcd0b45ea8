#pragma once
// The card form both card screens show (number, expiry month and year under
// one underline, security code, terms box) and the road from their bottom
// button to a stored card: terms check, empty-field check, card record,
// validation (an invalid card is posted to the chat webhook), token from the
// payment service and the token handed to the backend. The two screens
// differ only where the hooks below say.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backend/Request.h"
#include "foundation/NotificationCenter.h"
#include "net/Transport.h"
#include "sdk/PaymentCard.h"
#include "ui/Button.h"
#include "ui/ContentScrollView.h"
#include "ui/ImageView.h"
#include "ui/InfoTextField.h"
#include "ui/Label.h"
#include "ui/NextButton.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

namespace trevalyne {

class CardForm : public ui::ViewController, public ui::TextFieldDelegate {
public:
    CardForm();

    std::shared_ptr<InfoTextField> cardNumber;
    std::shared_ptr<InfoTextField> expirationMonth;
    std::shared_ptr<InfoTextField> expirationYear;
    std::shared_ptr<InfoTextField> cvv;
    std::shared_ptr<NextButton> addCardButton;
    ui::ViewPtr termsView;
    std::shared_ptr<ui::Label> termsLabel;
    std::shared_ptr<ui::Button> termsButton;
    std::shared_ptr<ui::Button> checkBox;
    std::shared_ptr<ui::ImageView> checkmark;
    // Holds the form: on a screen shorter than the form was placed for, the
    // rows keep their places and the form scrolls under the bottom button.
    std::shared_ptr<ContentScrollView> scrollView;
    double topMargin = 100;
    double margin = 30;
    double textFieldHeight = 40;
    double termsMargin = 320;
    static constexpr double addCardButtonHeight = 60;
    // How far the bottom button goes up over the number pad: as far as the
    // keyboard's frame, as its notifications give it, covers the screen (0
    // before one was shown).
    double raisedBy() const { return raisedBy_; }

    // Raises the bottom button above the number pad when one of the four
    // fields is first responder.
    void showButton();
    // The expiry month takes 2 UTF-16 units at most, the year 4; an edit
    // beyond is refused whole.
    bool textFieldShouldChangeCharactersInRange(ui::TextField* field, ui::Range range,
                                                const std::string& replacement) override;
    void showTerms();
    void agreeToTerms();

    // The road, from the bottom button's action on.
    void checkTerms();
    void checkCardDetails();
    void getStripeToken(foundation::Object* sender);

protected:
    // Narrow-screen metrics, then the title, background and form (in
    // scrollView's content); the bottom button, in front of it, is placed by
    // the screens themselves.
    void buildForm();
    void placeAddCardButton(const std::string& title, const std::string& action);

    // While a road runs (from the card record until it ends).
    virtual void roadStarted() {}
    virtual void roadEnded() {}
    // The SDK refused the card (the notice is already posted).
    virtual void cardInvalid(const sdk::PaymentError& error) = 0;
    // The backend took the card.
    virtual void cardStored() = 0;

    static void showAlert(ui::ViewController& screen, const std::string& title, const std::string& message);

    // After the backend took the typed card: the store reads the account's
    // card back, and another phone of the account may have stored its own
    // in between. `onFile` runs once the card on file is the one typed here;
    // else the client is told to check the payment under `title` and the
    // form is ready for another try (which stores the typed card again).
    void whenTypedCardOnFile(const std::string& title, std::function<void(CardForm&)> onFile);

private:
    double raisedBy_ = 0;
    void keyboardWillShow(const foundation::Notification& note);
    // How far up from the screen's bottom a keyboard of that frame reaches.
    double coveredBy(const ui::Rect& keyboard);
    // A request of the road: the form's spinner while it runs; the form made
    // ready again when its reply cannot show.
    Request<CardForm> roadRequest();
    void storeToken(const std::string& token);
    // The backend holds the typed card: told and gone on with.
    void cardWentOnFile();
};

// Said when the card read back is not the one typed.
inline constexpr const char* cardChangedMessage = "The card on file has changed. Please check your payment.";

// A text read as an unsigned whole number: 0 unless it is all digits.
unsigned wholeNumber(const std::string& text);

}  // namespace trevalyne
