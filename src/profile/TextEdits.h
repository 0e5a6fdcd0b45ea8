#pragma once
// Literal text replacement and splitting, as the profile and payment
// screens edit the texts they show.
#include <string>
#include <vector>

namespace trevalyne {

// Every occurrence of `what` (non-empty) replaced by `with`, left to right.
std::string replacingAll(std::string text, const std::string& what, const std::string& with);
// The pieces between the separators; an empty text gives no pieces.
std::vector<std::string> splitting(const std::string& text, const std::string& separator);

}  // namespace trevalyne
