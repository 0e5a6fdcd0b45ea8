#pragma once
// Replaces the account's e-mail address.
#include <memory>

#include "account/ChangeField.h"

namespace trevalyne {

class ChangeEmail : public ChangeField {
public:
    ChangeEmail();
    ChangeEmail(std::shared_ptr<InfoTextField> field);

    std::shared_ptr<InfoTextField> email;
};

}  // namespace trevalyne
