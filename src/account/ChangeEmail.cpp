/*
 * Sets up the shared change-field screen for e-mail, with an e-mail keyboard, its prompts and
 * notices, and UpdateProfile::changeEmail as the request.
 */
#include "account/ChangeEmail.h"

#include "backend/UpdateProfile.h"

namespace trevalyne {

// Makes its own field, so email and the base screen share one field.
ChangeEmail::ChangeEmail() : ChangeEmail(std::make_shared<InfoTextField>()) {}

ChangeEmail::ChangeEmail(std::shared_ptr<InfoTextField> field)
    : ChangeField(field, {"Change Email", "Email Address", "Enter Email Address", ui::KeyboardType::EmailAddress,
                          "Please enter a new email address", "Please check the email you entered and try again",
                          {"Email Changed", "Your email address was changed. Log in with your new email address.",
                           "Email Not Changed",
                           "Your email address was not changed. Log in with your current email address."},
                          UpdateProfile::changeEmail}),
      email(std::move(field)) {
    // Set after the base is built, marking e-mail as the unconfirmed value.
    unconfirmed = Unconfirmed::Email;
}

}  // namespace trevalyne
