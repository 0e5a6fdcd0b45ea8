#pragma once

#include <string>

// A page in UTF-16 with its byte-order mark, little or big end first, from
// Latin-1 text.
inline std::string utf16Page(const std::string& latin1, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : latin1) {
        out += little ? c : '\0';
        out += little ? '\0' : c;
    }
    return out;
}
