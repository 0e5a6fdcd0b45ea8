/*
 * Builds postal text from an address object: the street line, then the city joined to "State ZIP",
 * then the country when asked. Each line is kept only when it is non-empty, and the lines are
 * joined by line feeds.
 */
#include "contacts/AddressFormatting.h"

#include <vector>

namespace contacts {

namespace {

// A missing key or a non-string value gives "", which append and the line checks treat as absent.
std::string part(const nlohmann::ordered_json& address, const char* key) {
    auto it = address.find(key);
    return it != address.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void append(std::string& line, const std::string& text, const char* separator) {
    if (text.empty()) return;
    if (!line.empty()) line += separator;
    line += text;
}

}  // namespace

std::optional<std::string> stringWithAddressDictionary(const nlohmann::ordered_json& address, bool addCountryName) {
    if (!address.is_object()) return std::nullopt;
    std::vector<std::string> lines;
    if (std::string street = part(address, "Street"); !street.empty()) lines.push_back(street);
    std::string city = part(address, "City");
    std::string stateZip = part(address, "State");
    append(stateZip, part(address, "ZIP"), " ");
    // City "Austin", State "TX" and ZIP "78701" give "TX 78701", then "Austin TX 78701". With no
    // city the line is just "TX 78701".
    append(city, stateZip, " ");
    if (!city.empty()) lines.push_back(city);
    if (addCountryName)
        if (std::string country = part(address, "Country"); !country.empty()) lines.push_back(country);
    if (lines.empty()) return std::nullopt;
    std::string text;
    for (const auto& l : lines) append(text, l, "\n");
    return text;
}

}  // namespace contacts
