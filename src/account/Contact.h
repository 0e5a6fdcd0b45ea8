#pragma once
// One person of the invitation list: the name shown and the phone number in digits.
#include <optional>
#include <string>

#include "foundation/Object.h"

namespace trevalyne {

class Contact : public foundation::Object {
public:
    Contact() = default;
    Contact(std::string name, std::string number) : name(std::move(name)), number(std::move(number)) {}

    std::optional<std::string> name;
    std::optional<std::string> number;

    bool operator==(const Contact& other) const { return name == other.name && number == other.number; }
};

}  // namespace trevalyne
