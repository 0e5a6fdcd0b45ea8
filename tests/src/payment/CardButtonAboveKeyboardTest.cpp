// While a card field is edited the form's bottom button stands on the number
// pad, whatever its height on the phone: all of it shows above the pad.
#include <gmock/gmock.h>

#include "PaymentFixture.h"
#include "payment/AddCreditCard.h"
#include "payment/CreditCardInput.h"
#include "ui/Keyboard.h"

using namespace trevalyne;

namespace paymenttest {
namespace {

class CardButtonAboveKeyboardTest : public PaymentTest {
protected:
    static ui::Rect onScreen(const ui::View& view) { return view.convertRect(view.bounds(), nullptr); }
};

TEST_F(CardButtonAboveKeyboardTest, TheButtonRisesByThePadsHeightOnEveryPhone) {
    for (ui::Size size : phoneSizes) {
        for (bool passportScreen : {true, false}) {
            SCOPED_TRACE(screentest::sizeName(size) + (passportScreen ? " passport" : " card-only"));
            start(size);
            std::shared_ptr<CardForm> form;
            if (passportScreen) {
                auto screen = std::make_shared<CreditCardInput>();
                screen->passport = 4;
                form = screen;
            } else {
                form = std::make_shared<AddCreditCard>();
            }
            show(form);
            driver->settle();
            ASSERT_TRUE(form->cardNumber->isFirstResponder());
            ASSERT_TRUE(ui::Keyboard::shared().isVisible());
            const ui::Rect pad = ui::Keyboard::shared().frame();
            // 216 points where it was measured, 253 on the 414-point phones.
            EXPECT_EQ(pad.height(), size.width >= 414 ? 253 : 216);
            const ui::Rect button = onScreen(*form->addCardButton);
            EXPECT_EQ(button, (ui::Rect{0, pad.minY() - 60, size.width, 60}));
            EXPECT_EQ(form->raisedBy(), pad.height());
            // The title is drawn above the pad, and a finger there reaches the button.
            const ui::Rect title = onScreen(*form->addCardButton->titleLabel());
            EXPECT_LE(title.maxY(), pad.minY());
            EXPECT_EQ(form->scrollView->coveredBottom(), 60 + pad.height());

            // Another field takes over the pad: the button stays on it.
            driver->tap(*form->cvv);
            driver->settle();
            EXPECT_TRUE(form->cvv->isFirstResponder());
            EXPECT_EQ(onScreen(*form->addCardButton), button);
        }
    }
}

}  // namespace
}  // namespace paymenttest
