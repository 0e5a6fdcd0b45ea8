/*
 * Literal, non-overlapping find-and-replace and splitting on std::string.
 */
#include "profile/TextEdits.h"

namespace trevalyne {

std::string replacingAll(std::string text, const std::string& what, const std::string& with) {
    if (what.empty()) return text;
    // Each next search starts after the inserted text, so matches inside `with` are never replaced
    // again. Replacing "," with ",," in "a,b" gives "a,,b" once, not a loop.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::vector<std::string> splitting(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    std::size_t start = 0;
    // Each separator closes one piece. "a\n\nb" gives "a", "", "b", and a trailing separator
    // leaves a last empty piece.
    for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace trevalyne
