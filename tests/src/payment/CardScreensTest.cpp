#include <gmock/gmock.h>

#include "PaymentFixture.h"
#include "app/TermsAndConditions.h"
#include "auth/AuthSupport.h"
#include "backend/SlackNotices.h"
#include "ui/ColorPalette.h"
#include "payment/AddCreditCard.h"
#include "payment/CreditCardInput.h"
#include "payment/PaymentOptions.h"
#include "search/TrainerFilter.h"
#include "support/RefusalReasons.h"
#include "ui/Keyboard.h"
#include "ui/NavigationController.h"

using namespace trevalyne;
using ::testing::ElementsAre;

namespace paymenttest {
namespace {

class CardScreensTest : public PaymentTest {
protected:
    // Where `view` shows in the window (scrolling and transforms included).
    static ui::Rect onScreen(const ui::View& view) { return view.convertRect(view.bounds(), nullptr); }

    // One screen of each kind, ready on the stack.
    std::shared_ptr<CardForm> make(bool passportScreen) {
        if (passportScreen) {
            auto screen = std::make_shared<CreditCardInput>();
            screen->passport = 4;
            return screen;
        }
        return std::make_shared<AddCreditCard>();
    }
};

TEST_F(CardScreensTest, FormFramesByWidth) {
    struct Case {
        ui::Size screen;
        double top, height, row2, month, year, cvv, termsBottom, promoGap;
    };
    const Case cases[] = {{{375, 667}, 100, 40, 170, 37.5, 62.5, 147.5, 320, 30},
                          {{320, 568}, 80, 30, 130, 32, 320.0 / 6, 120, 310, 16}};
    for (const auto& c : cases) {
        for (bool passportScreen : {true, false}) {
            SCOPED_TRACE(std::to_string(c.screen.width) + (passportScreen ? " passport" : " card-only"));
            start(c.screen);
            auto form = show(make(passportScreen));
            driver->layout();
            const double w = c.screen.width, h = c.screen.height;
            EXPECT_EQ(form->cardNumber->frame(), (ui::Rect{20, c.top, w - 40, c.height}));
            // Placed from the view's top, under the bar, as before.
            EXPECT_EQ(onScreen(*form->cardNumber), form->cardNumber->frame());
            EXPECT_EQ(onScreen(*form->termsView), form->termsView->frame());
            EXPECT_EQ(form->expirationMonth->frame(), (ui::Rect{20, c.row2, c.month, c.height}));
            EXPECT_NEAR(form->expirationYear->frame().width(), c.year, 1e-9);
            EXPECT_EQ(form->expirationYear->frame().x(), 20 + c.month + 30);
            EXPECT_EQ(form->cvv->frame(), (ui::Rect{w - 20 - c.cvv, c.row2, c.cvv, c.height}));
            EXPECT_EQ(form->termsView->frame(), (ui::Rect{(w - 295) / 2, h - c.termsBottom - 30, 295, 30}));
            EXPECT_EQ(form->addCardButton->frame(), (ui::Rect{0, h - 60, w, 60}));
            // Raised above the number pad by its transform only.
            EXPECT_EQ(form->addCardButton->transform(), moveViews(-216));
            EXPECT_TRUE(form->cardNumber->isFirstResponder());
            EXPECT_EQ(form->addCardButton->line->superview(), nullptr);
            EXPECT_EQ(form->title(), "Payment");
            if (auto* passport = dynamic_cast<CreditCardInput*>(form.get())) {
                EXPECT_EQ(passport->promoCodeButton->frame().maxY(), passport->termsView->frame().y() - c.promoGap);
                EXPECT_EQ(passport->promoCodeButton->frame().size, (ui::Size{150, 30}));
                EXPECT_EQ(passport->addCardButton->currentTitle(), "Purchase Passport");
            } else {
                EXPECT_EQ(form->addCardButton->currentTitle(), "Add Credit Card");
                EXPECT_FALSE(driver->showsText("+Enter promo code"));
            }
            gallery(passportScreen ? "CreditCardInput-empty" : "AddCreditCard-empty");
        }
    }
}

// The shortest phone is shorter than the form was placed for: its rows keep
// their order, one under the other, and the form scrolls under the raised
// button. Each field takes its own tap and its own digits; the terms box
// shows above the button once the form is scrolled to its end.
TEST_F(CardScreensTest, OnTheShortestPhoneNoRowCoversAnotherAndTheFormScrolls) {
    for (bool passportScreen : {true, false}) {
        SCOPED_TRACE(passportScreen ? "passport" : "card-only");
        start({320, 480});
        auto form = show(make(passportScreen));
        auto* passport = dynamic_cast<CreditCardInput*>(form.get());
        // An accepted code's discount on the link.
        if (passport) passport->promoCodeButton->setTitle("20% Off", ui::ControlState::Normal);
        driver->layout();
        std::vector<std::pair<std::string, const ui::View*>> rows = {
            {"number", form->cardNumber.get()}, {"month", form->expirationMonth.get()},
            {"year", form->expirationYear.get()}, {"code", form->cvv.get()}, {"terms", form->termsView.get()}};
        if (passport) rows.emplace_back("promo", passport->promoCodeButton.get());
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (std::size_t j = i + 1; j < rows.size(); ++j)
                EXPECT_FALSE(onScreen(*rows[i].second).intersects(onScreen(*rows[j].second)))
                    << rows[i].first << " and " << rows[j].first;
        const ui::Rect terms = onScreen(*form->termsView);
        EXPECT_GE(terms.minY(), onScreen(*form->cvv).maxY());
        if (passport) {
            EXPECT_GE(onScreen(*passport->promoCodeButton).minY(), onScreen(*form->cvv).maxY());
            EXPECT_LE(onScreen(*passport->promoCodeButton).maxY(), terms.minY());
        }

        const std::pair<InfoTextField*, std::string> entries[] = {{form->cardNumber.get(), "4242424242424242"},
                                                                  {form->expirationMonth.get(), "12"},
                                                                  {form->expirationYear.get(), "2030"},
                                                                  {form->cvv.get(), "123"}};
        for (const auto& [field, digits] : entries) {
            driver->tap(*field);
            EXPECT_TRUE(field->isFirstResponder()) << field->placeholder();
            driver->typeText(digits);
        }
        driver->settle();
        for (const auto& [field, digits] : entries) EXPECT_EQ(field->text(), digits) << field->placeholder();
        EXPECT_TRUE(form->checkmark->isHidden());               // no tap reached the terms box
        EXPECT_EQ(form->presentedViewController(), nullptr);  // nor the terms link

        // What a swipe moves: the form's scroll view. At its end the terms
        // box is clear of the raised button and of the bar.
        auto scrolling = driver->findViews<ui::ScrollView>();
        ASSERT_EQ(scrolling.size(), 1u);
        scrolling.front()->userScroll(scrolling.front()->maximumContentOffset());
        driver->layout();
        EXPECT_EQ(form->addCardButton->transform(), moveViews(-216));
        EXPECT_LE(onScreen(*form->termsView).maxY(), onScreen(*form->addCardButton).minY());
        EXPECT_GE(onScreen(*form->termsView).minY(), 64);
        driver->tap(*form->checkBox);
        EXPECT_FALSE(form->checkmark->isHidden());
        gallery(passportScreen ? "CreditCardInput-filled-end" : "AddCreditCard-filled-end");
        driver->tapText("terms & conditions");
        driver->settle();
        auto* page = dynamic_cast<ui::NavigationController*>(form->presentedViewController());
        ASSERT_TRUE(page);
        EXPECT_TRUE(dynamic_cast<TermsAndConditions*>(page->topViewController()));
    }
}

// The form's scroll area ends above the bottom button, raised over the
// number pad or not: at rest no field, terms box or link lies under it (a
// finger on the link never presses the button), and where the form then
// holds more than it shows, its indicator says so as it appears.
TEST_F(CardScreensTest, AtRestNothingOfTheFormLiesUnderTheButton) {
    for (ui::Size size : phoneSizes) {
        for (bool passportScreen : {true, false}) {
            SCOPED_TRACE(screentest::sizeName(size) + (passportScreen ? " passport" : " card-only"));
            start(size);
            auto form = show(make(passportScreen));
            driver->settle();
            ASSERT_TRUE(form->cardNumber->isFirstResponder());
            const ui::Rect raised = onScreen(*form->addCardButton);
            EXPECT_EQ(raised, (ui::Rect{0, size.height - 60 - ui::Keyboard::heightForScreenWidth(size.width), size.width, 60}));
            EXPECT_TRUE(screentest::contentUnder(*driver, *form->scrollView, raised).empty())
                << ::testing::PrintToString(screentest::contentUnder(*driver, *form->scrollView, raised));
            // The link is reached where it shows, else scrolled to: on the
            // shortest phone, and on the widest, whose pad is taller.
            const bool scrolls = size.height < 568 || size.width >= 414;
            EXPECT_EQ(form->scrollView->scrollsVertically(), scrolls);
            EXPECT_EQ(form->scrollView->flashScrollIndicatorsCount(), scrolls ? 1 : 0);
            if (scrolls) {
                if (size.height < 568) {
                    EXPECT_EQ(driver->findText("terms & conditions"), nullptr);
                }
                form->scrollView->userScroll(form->scrollView->maximumContentOffset());
                driver->layout();
            }
            EXPECT_TRUE(screentest::contentUnder(*driver, *form->scrollView, raised).empty());
            EXPECT_LE(onScreen(*form->termsView).maxY(), raised.minY());
            driver->tapText("terms & conditions");
            driver->settle();
            auto* page = dynamic_cast<ui::NavigationController*>(form->presentedViewController());
            ASSERT_TRUE(page);
            EXPECT_TRUE(dynamic_cast<TermsAndConditions*>(page->topViewController()));
            EXPECT_FALSE(driver->presentedAlert());
        }
    }
}

TEST_F(CardScreensTest, GalleryAtEverySize) {
    for (const auto& size : phoneSizes) {
        for (bool passportScreen : {true, false}) {
            start(size);
            auto form = show(make(passportScreen));
            typeInto(*form->cardNumber, "4242424242424242");
            gallery(passportScreen ? "CreditCardInput" : "AddCreditCard");
        }
    }
}

TEST_F(CardScreensTest, InputLimits) {
    struct Case {
        const char* field;
        const char* before;
        ui::Range range;
        const char* replacement;
        bool allowed;
    };
    const Case cases[] = {
        {"month", "12", {2, 0}, "3", false},          // a third character
        {"month", "", {0, 0}, "123", false},          // three pasted digits refused whole
        {"month", "12", {1, 1}, "5", true},           // a selected digit replaced
        {"month", "12", {1, 1}, "", true},            // deleting
        {"month", "", {0, 0}, "\xF0\x9F\x98\x80", true},   // an emoji counts 2
        {"month", "1", {1, 0}, "\xF0\x9F\x98\x80", false},
        {"year", "203", {3, 0}, "0", true},
        {"year", "2030", {4, 0}, "1", false},
        {"number", "42424242424242424242", {20, 0}, "4", true},
        {"cvv", "12345", {5, 0}, "6", true},
    };
    for (bool passportScreen : {true, false}) {
        start({375, 667});
        auto form = show(make(passportScreen));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.field) + " " + c.before + " + " + c.replacement);
            const std::string f = c.field;
            auto field = f == "month" ? form->expirationMonth
                         : f == "year" ? form->expirationYear
                         : f == "number" ? form->cardNumber : form->cvv;
            field->setText(c.before);
            EXPECT_EQ(form->textFieldShouldChangeCharactersInRange(field.get(), c.range, c.replacement), c.allowed);
        }
        // Through the number pad: digits only, two of them in the month.
        form->expirationMonth->setText("");
        typeInto(*form->expirationMonth, "1a/23");
        EXPECT_EQ(form->expirationMonth->text(), "12");
    }
}

TEST_F(CardScreensTest, TermsTickAndPageAndFocusPerAppearance) {
    for (bool passportScreen : {true, false}) {
        SCOPED_TRACE(passportScreen);
        start({375, 667});
        auto form = show(make(passportScreen));
        EXPECT_TRUE(form->checkmark->isHidden());
        driver->tap(*form->checkBox);
        EXPECT_FALSE(form->checkmark->isHidden());
        driver->tap(*form->checkBox);
        driver->tap(*form->checkBox);
        EXPECT_FALSE(form->checkmark->isHidden());

        form->cvv->becomeFirstResponder();
        driver->tapText("terms & conditions");
        driver->settle();
        auto* terms = dynamic_cast<ui::NavigationController*>(form->presentedViewController());
        ASSERT_TRUE(terms);
        EXPECT_TRUE(dynamic_cast<TermsAndConditions*>(terms->topViewController()));
        form->dismissViewControllerAnimated(false);
        driver->settle();
        EXPECT_TRUE(form->cardNumber->isFirstResponder());  // the focus comes back to the number
        EXPECT_EQ(form->addCardButton->transform(), moveViews(-216));
        EXPECT_FALSE(form->checkmark->isHidden());
    }
}

TEST_F(CardScreensTest, WithACardOnFileThePanelShowsAtOnce) {
    user()->stripeCustomer = "c1";
    auto form = std::static_pointer_cast<CreditCardInput>(show(make(true)));
    EXPECT_FALSE(form->cardNumber->isFirstResponder());
    EXPECT_EQ(form->addCardButton->transform(), moveViews(0));
    EXPECT_TRUE(driver->showsText("Confirm Purchase"));
    EXPECT_TRUE(driver->showsText("4 Sessions"));
}

TEST_F(CardScreensTest, TheCardOnlyButtonActsOnceAfterReappearing) {
    auto form = show(make(false));
    form->checkmark->setHidden(false);
    // Back from the terms page: the button is configured again.
    driver->tapText("terms & conditions");
    driver->settle();
    form->dismissViewControllerAnimated(false);
    driver->settle();
    fillCard(*form, "424242424");
    driver->tap(*form->addCardButton);
    ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
    drain();
    ASSERT_TRUE(hook->waitForPosts(1));
    drain();
    EXPECT_EQ(hook->posts().size(), 1u);
}

TEST_F(CardScreensTest, ChecksBeforeTheCardSendNothing) {
    struct Case {
        bool ticked;
        const char* cvc;
        const char* alert;
    };
    const Case cases[] = {{false, "", "Please agree to Trevalyne's terms & conditions"},
                          {true, "", "Please fill out all of the credit card fields"}};
    for (bool passportScreen : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.alert) + (passportScreen ? " passport" : " card-only"));
            start({375, 667});
            auto form = show(make(passportScreen));
            if (!c.ticked) fillCard(*form, "", "", "", "");
            else fillCard(*form, "4242424242424242", "12", "2030", c.cvc);
            form->checkmark->setHidden(!c.ticked);
            backend->clearRequests();
            driver->tap(*form->addCardButton);
            driver->settle();
            ASSERT_TRUE(driver->presentedAlert());
            EXPECT_EQ(driver->presentedAlert()->title, c.alert);
            EXPECT_EQ(driver->presentedAlert()->message, "");
            EXPECT_FALSE(busy());
            drain();
            EXPECT_TRUE(payments->requests().empty());
            EXPECT_EQ(backend->requestCount(), 0u);
            EXPECT_TRUE(hook->posts().empty());
        }
    }
}

TEST_F(CardScreensTest, InvalidCardsAreRefusedAndPosted) {
    struct Case {
        const char* number;
        const char* year;
        const char* cvc;
        const char* shownYear;
        const char* description;
        const char* developer;
    };
    const Case cases[] = {
        {"424242424", "2030", "123", "2030", "Your card's number is invalid",
         "Card number must be between 10 and 19 digits long and Luhn valid."},
        {"4242424242424242", "19", "123", "2019", "Your card's expiration year is invalid",
         "expYear must be this year or a year in the future"},
        {"4242424242424242", "9", "123", "9", "Your card's expiration year is invalid",
         "expYear must be this year or a year in the future"},
        {"4242424242424242", "2030", "12", "2030", "Your card's security code is invalid",
         "Card CVC must be numeric, 3 digits for Visa, Discover, MasterCard, JCB, and Discover cards, and 3 or 4 "
         "digits for American Express cards."},
    };
    for (bool passportScreen : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.description) + c.year + (passportScreen ? " passport" : " card-only"));
            start({375, 667});
            auto form = show(make(passportScreen));
            form->checkmark->setHidden(false);
            fillCard(*form, c.number, "12", c.year, c.cvc);
            driver->tap(*form->addCardButton);
            driver->settle();
            EXPECT_EQ(form->expirationYear->text(), c.shownYear);
            auto alert = driver->presentedAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title, passportScreen ? "Please enter valid credit card details" : c.description);
            EXPECT_EQ(alert->message, passportScreen ? "" : c.developer);
            EXPECT_FALSE(busy());
            EXPECT_TRUE(form->view()->isUserInteractionEnabled());
            EXPECT_TRUE(navigation->navigationBar()->isUserInteractionEnabled());
            EXPECT_TRUE(form->addCardButton->isEnabled());
            ASSERT_TRUE(hook->waitForPosts(1));
            auto post = hook->posts()[0]["attachments"][0];
            EXPECT_EQ(post["title"], "Stripe Credit Card Error");
            EXPECT_EQ(post["text"], std::string("Error Message - ") + c.description + "\n" + c.developer + "\n\n");
            EXPECT_EQ(post["color"], hexRGB(trevalyneRed()));
            ASSERT_EQ(post["fields"].size(), 1u);
            EXPECT_EQ(post["fields"][0]["title"], "Client Info");
            EXPECT_EQ(post["fields"][0]["value"], "Ana Lee\nana@example.com\n5551234");
            EXPECT_TRUE(payments->requests().empty());
        }
    }
}

TEST_F(CardScreensTest, TokenErrorShowsTheServiceErrorWithoutANotice) {
    for (bool passportScreen : {true, false}) {
        SCOPED_TRACE(passportScreen);
        start({375, 667});
        payments->reply(FakeBackend::json({{"message", "Your card was declined."}}, 402).heldBack());
        auto form = show(make(passportScreen));
        form->checkmark->setHidden(false);
        fillCard(*form);
        driver->tap(*form->addCardButton);
        EXPECT_TRUE(busy());
        ASSERT_TRUE(payments->releaseHeld());
        ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
        EXPECT_EQ(driver->presentedAlert()->title, "");
        EXPECT_NE(driver->presentedAlert()->message.find("Your card was declined."), std::string::npos);
        EXPECT_FALSE(busy());
        EXPECT_TRUE(form->view()->isUserInteractionEnabled());
        EXPECT_TRUE(form->addCardButton->isEnabled());
        drain();
        EXPECT_TRUE(hook->posts().empty());
        EXPECT_TRUE(backend->requests("POST", "cards").empty());
    }
}

TEST_F(CardScreensTest, AStoredCardOnThePassportScreenLeadsToThePanel) {
    backend->on("POST", "cards", FakeBackend::json({{"result", "success"}}).heldBack());
    auto form = std::static_pointer_cast<CreditCardInput>(show(make(true)));
    form->checkmark->setHidden(false);
    fillCard(*form);
    form->cvv->becomeFirstResponder();
    driver->tap(*form->addCardButton);
    // Locked while the card travels.
    EXPECT_FALSE(form->view()->isUserInteractionEnabled());
    EXPECT_FALSE(navigation->navigationBar()->isUserInteractionEnabled());
    EXPECT_FALSE(navigation->view()->isUserInteractionEnabled());
    ASSERT_TRUE(pump([&] { return !backend->requests("POST", "cards").empty(); }));  // after the token
    ASSERT_TRUE(backend->releaseHeld("POST", "cards"));
    ASSERT_TRUE(pump([&] { return driver->showsText("Confirm Purchase"); }));
    EXPECT_TRUE(form->view()->isUserInteractionEnabled());
    EXPECT_FALSE(form->cvv->isFirstResponder());
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    EXPECT_FALSE(busy());
    EXPECT_THAT(calls("Analytics"), ::testing::Contains("Analytics.send(event, category=User, action=Add Credit Card)"));
    auto stored = backend->requests("POST", "cards");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_THAT(stored[0].names(), ElementsAre("access_token", "stripeToken"));
    EXPECT_EQ(stored[0].value("stripeToken"), "tok_test");
    // The token request carries the key from the settings.
    ASSERT_EQ(payments->requests().size(), 1u);
    EXPECT_EQ(payments->requests()[0].headers["authorization"], "Bearer pk_live_TREVALYNEexample00000000");
    gallery("ConfirmPurchase-panel-after-card");
}

TEST_F(CardScreensTest, AStoredCardClosesTheCardOnlyScreenAndReloads) {
    user()->stripeCustomer = "";
    auto chooserHost = present(std::make_shared<PaymentOptions>());
    auto form = std::make_shared<AddCreditCard>();
    presented->pushViewController(form, false);
    driver->settle();
    form->checkmark->setHidden(false);
    fillCard(*form);
    backend->clearRequests();
    backend->on("POST", "cards", FakeBackend::json({{"result", "success"}}).heldBack());
    driver->tap(*form->addCardButton);
    EXPECT_FALSE(form->addCardButton->isEnabled());  // one attempt at a time
    ASSERT_TRUE(pump([&] { return !backend->requests("POST", "cards").empty(); }));  // after the token
    ASSERT_TRUE(backend->releaseHeld("POST", "cards"));
    ASSERT_TRUE(pump([&] {
        driver->advance(0.1);
        return host->presentedViewController() == nullptr && backend->requests("GET", "workouts").size() == 1;
    }));
    drain();
    EXPECT_THAT(calls("Analytics"), ::testing::Contains("Analytics.send(event, category=User, action=Add Credit Card)"));
    // The card's own refresh, then refreshData: profile, card, workouts.
    auto sent = endpoints();
    EXPECT_EQ(sent.front(), "cards");
    EXPECT_EQ(backend->requests("GET", "workouts").size(), 1u);
    EXPECT_EQ(backend->requests("POST", "cards").size(), 1u);
    EXPECT_EQ(backend->requests("GET", "profile").size(), 2u);
    EXPECT_EQ(backend->requests("GET", "cards").size(), 2u);
}

// The card-only form's cross closes the payment flow on every way in: from
// the chooser the booking review presents, presented alone, and from the
// chooser pushed on the main stack (after a password reset), which leads
// home as the chooser's own cross does. Nothing is stored.
TEST_F(CardScreensTest, TheCardOnlyCrossClosesOnEveryWayIn) {
    enum class Way { PresentedChooser, PresentedAlone, PushedChooser };
    for (ui::Size size : {ui::Size{320, 480}, ui::Size{375, 667}})
        for (Way way : {Way::PresentedChooser, Way::PresentedAlone, Way::PushedChooser}) {
            SCOPED_TRACE(screentest::sizeName(size) + " way " + std::to_string(static_cast<int>(way)));
            start(size);
            user()->stripeCustomer = "";
            if (way == Way::PresentedAlone) {
                present(std::make_shared<AddCreditCard>());
            } else {
                if (way == Way::PresentedChooser) present(std::make_shared<PaymentOptions>());
                else show(std::make_shared<PaymentOptions>());
                driver->tapText("Quick Start");
                driver->settle();
            }
            auto* form = dynamic_cast<AddCreditCard*>(driver->topViewController());
            ASSERT_TRUE(form);
            fillCard(*form);
            auto cross = form->navigationItem().rightBarButtonItem();
            ASSERT_TRUE(cross);
            backend->clearRequests();
            driver->tapBarButton(*cross);
            driver->settle();
            EXPECT_EQ(host->presentedViewController(), nullptr);
            EXPECT_FALSE(dynamic_cast<AddCreditCard*>(driver->topViewController())) << "the cross did nothing";
            if (way == Way::PushedChooser) EXPECT_TRUE(dynamic_cast<TrainerFilter*>(top()));
            else EXPECT_EQ(top(), host.get());
            drain();
            EXPECT_TRUE(backend->requests("POST", "cards").empty());
            EXPECT_TRUE(payments->requests().empty());
        }
}

// A reply that came but cannot be read is told as such, never as a lost
// connection.
TEST_F(CardScreensTest, AFailedStorageSaysSoAndStays) {
    struct Case {
        std::string name;
        FakeBackend::Response reply;
        const char* message;
        bool refused = false;
    };
    std::vector<Case> cases = {
        {"refused", FakeBackend::json({{"result", "error"}}), "Your card could not be saved. Please try again"}};
    for (const auto& c : screentest::noAnswerCases())
        cases.push_back({c.name, c.reply, c.lost ? unreachableMessage : somethingWrongMessage, c.refused});
    for (bool passportScreen : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            start({375, 667});
            backend->on("POST", "cards", c.reply);
            auto form = show(make(passportScreen));
            // The account read after the attempt shows no card: nothing was stored.
            backend->on("GET", "cards", FakeBackend::json({{"result", "success"}, {"data", ordered_json::array()}}));
            form->checkmark->setHidden(false);
            fillCard(*form);
            {
                screentest::BackendRefusing refusing(c.refused);
                driver->tap(*form->addCardButton);
                ASSERT_TRUE(pump([&] { return driver->presentedAlert().has_value(); }));
            }
            EXPECT_EQ(driver->presentedAlert()->title, "Error");
            EXPECT_EQ(driver->presentedAlert()->message, c.message);
            EXPECT_FALSE(busy());
            EXPECT_TRUE(form->view()->isUserInteractionEnabled());
            // Once the account is read again after the attempt.
            ASSERT_TRUE(pump([&] { return form->addCardButton->isEnabled(); }));
            EXPECT_EQ(top(), form.get());
            EXPECT_FALSE(driver->showsText("Confirm Purchase"));
            for (const auto& call : calls("Analytics")) EXPECT_EQ(call.find("action=Add Credit Card"), std::string::npos);
        }
    }
}

// A store whose reply is lost may have kept the card all the same: the
// account read that follows tells, before the client is told anything.
TEST_F(CardScreensTest, AStoreWhoseReplyIsLostIsToldAsTheCardReadShows) {
    struct Case {
        const char* name;
        FakeBackend::Response cardsRead;
        bool wentOn;
    };
    const ordered_json typedCard = {{"result", "success"}, {"data", {{"brand", "Visa"}, {"last4", "4242"}}}};
    const ordered_json otherCard = {{"result", "success"}, {"data", {{"brand", "Visa"}, {"last4", "1881"}}}};
    const Case cases[] = {
        {"the typed card is on file", FakeBackend::json(typedCard), true},
        {"no card on file", FakeBackend::json({{"result", "success"}, {"data", ordered_json::array()}}), false},
        {"another card on file", FakeBackend::json(otherCard), false},
        {"the read is lost too", FakeBackend::drop(), false},
    };
    for (bool passportScreen : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (passportScreen ? " (passport)" : " (card only)"));
            start({375, 667});
            backend->on("GET", "cards", FakeBackend::json({{"result", "success"}, {"data", ordered_json::array()}}));
            auto form = show(make(passportScreen));
            drain();
            user()->ccBrand.clear();
            user()->ccLast4.clear();
            backend->on("POST", "cards", FakeBackend::drop());
            backend->on("GET", "cards", c.cardsRead);
            form->checkmark->setHidden(false);
            fillCard(*form);
            driver->tap(*form->addCardButton);
            ASSERT_TRUE(pump([&] { return !backend->requests("POST", "cards").empty(); }));
            ASSERT_TRUE(pump([&] { return !busy() && !user()->isStoringCard(); }));
            drain();
            const auto alert = driver->presentedAlert();
            const bool toldUnreachable = alert && alert->title == "Error" && alert->message == unreachableMessage;
            EXPECT_EQ(toldUnreachable, !c.wentOn);
            bool told = false;
            for (const auto& call : calls("Analytics")) told |= call.find("action=Add Credit Card") != std::string::npos;
            EXPECT_EQ(told, c.wentOn);
        }
    }
}

TEST_F(CardScreensTest, NoCardDataInAnyRequestOrConsoleLine) {
    for (bool passportScreen : {true, false}) {
        start({375, 667});
        auto form = show(make(passportScreen));
        form->checkmark->setHidden(false);
        fillCard(*form, "4000056655665556", "11", "2031", "737");
        driver->tap(*form->addCardButton);
        ASSERT_TRUE(pump([&] { return !backend->requests("POST", "cards").empty(); }));
        drain();
        fillCard(*form, "4000056655665557", "11", "2031", "737");  // invalid: posted to the webhook
        form->checkTerms();
        ASSERT_TRUE(hook->waitForPosts(1));
        drain();
        for (const std::string secret : {"4000056655665556", "4000056655665557", "737", "2031", "tok_test"}) {
            SCOPED_TRACE(secret);
            for (const auto& r : backend->requests()) {
                if (secret == "tok_test") continue;  // the token alone goes to the backend
                EXPECT_EQ(r.target.find(secret), std::string::npos);
                EXPECT_EQ(r.body.find(secret), std::string::npos);
            }
            for (const auto& r : hook->requests()) EXPECT_EQ(r.body.find(secret), std::string::npos);
            EXPECT_FALSE(consoleMentions(secret));
            for (const auto& call : sdk::CallLog::shared().calls())
                EXPECT_EQ(call.describe().find(secret), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace paymenttest
