#pragma once
// Replaces the account's phone number.
#include <memory>

#include "account/ChangeField.h"

namespace trevalyne {

class ChangeNumber : public ChangeField {
public:
    ChangeNumber();
    ChangeNumber(std::shared_ptr<InfoTextField> field);

    std::shared_ptr<InfoTextField> phoneNumber;
};

}  // namespace trevalyne
