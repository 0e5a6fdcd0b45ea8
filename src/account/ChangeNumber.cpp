/*
 * Builds the phone-number change screen. The default constructor makes a fresh InfoTextField and
 * delegates to the other constructor. That one hands the field, the wording, the phone keypad and
 * UpdateProfile::changeMobile to ChangeField, and keeps the same field as phoneNumber.
 */
#include "account/ChangeNumber.h"

#include "backend/UpdateProfile.h"

namespace trevalyne {

ChangeNumber::ChangeNumber() : ChangeNumber(std::make_shared<InfoTextField>()) {}

ChangeNumber::ChangeNumber(std::shared_ptr<InfoTextField> field)
    : ChangeField(field, {"Change Phone Number", "Phone Number", "Enter Phone Number", ui::KeyboardType::PhonePad,
                          "Please enter a new phone number",
                          "Please check the phone number you entered and try again",
                          {"Phone Number Changed", "Your phone number was changed.", "Phone Number Not Changed",
                           "Your phone number was not changed."}, UpdateProfile::changeMobile}),
      phoneNumber(std::move(field)) {
    // This is set in the body, after ChangeField is built, so it replaces whatever value the base
    // left.
    unconfirmed = Unconfirmed::Number;
}

}  // namespace trevalyne
