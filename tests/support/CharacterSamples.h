#pragma once
// Texts whose characters, as people count them, are each made of several
// code points (and one plain one): what lengths and bounds are tested with.
#include <string>
#include <vector>

namespace screentest {

struct CharacterSample {
    const char* name;
    std::string character;  // one character as people count it
};

inline const std::vector<CharacterSample>& characterSamples() {
    static const std::vector<CharacterSample> samples = {
        {"family emoji", "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"},  // 7 code points, 25 bytes
        {"flag", "\U0001F1EB\U0001F1F7"},                                                // 2 regional indicators
        {"e with a combining acute", "e\u0301"},
        {"Hangul syllable of jamo", "\u1100\u1161\u11A8"},
        {"Arabic letter with marks", "\u0628\u0651\u064E"},
        {"plain ASCII", "a"},
    };
    return samples;
}

inline std::string repeated(const std::string& text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

}  // namespace screentest
