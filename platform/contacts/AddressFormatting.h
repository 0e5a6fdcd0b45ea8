#pragma once
// Postal address text from an address dictionary ("Street", "City",
// "State", "ZIP", "Country"), the way the address book writes it: the street
// line, then "City ST ZIP", then the country only when asked, joined by line
// feeds. Parts that are missing or not texts are left out; none at all
// gives nothing.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace contacts {

std::optional<std::string> stringWithAddressDictionary(const nlohmann::ordered_json& address, bool addCountryName);

}  // namespace contacts
