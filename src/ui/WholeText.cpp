/*
 * Chooses a text form and font size that keep every line whole, applies that choice to a label,
 * and sizes a one-line label to its font's line.
 */
#include "ui/WholeText.h"

#include <algorithm>
#include <cmath>

namespace trevalyne {

namespace {

// Measures each newline-separated line on its own; any single line wider than width rejects the
// form, while an empty trailing line always passes.
bool linesFit(const std::string& text, const ui::Font& font, double width) {
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (ui::boundingRect(line, font, 0, 1).width > width) return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

}  // namespace

WholeText wholeText(const std::vector<std::string>& forms, const std::string& fontName, double size, double floor,
                    double width) {
    WholeText out;
    if (forms.empty()) return out;
    for (const auto& form : forms)
        for (double candidate : {size, floor}) {
            auto font = ui::Font::named(fontName, candidate);
            if (font && linesFit(form, *font, width)) return {form, font};
        }
    // When no form fits, the last form is returned at floor, and its font is null if that font
    // fails to load.
    return {forms.back(), ui::Font::named(fontName, floor)};
}

void setWholeText(ui::Label& label, const std::vector<std::string>& forms, double size, double floor, double width) {
    const WholeText chosen = wholeText(forms, label.font()->name(), size, floor, width);
    // A null font leaves the label's own font in place.
    if (chosen.font) label.setFont(chosen.font);
    label.setNumberOfLines(0);
    label.setLineBreakMode(ui::LineBreakMode::WordWrap);
    label.setText(chosen.text);
}

double lineHolding(const ui::Label& label, double designed) {
    const auto font = label.font();
    // Rounded up, so a 17.2-point line gives 18 when designed is 16.
    return font ? std::max(designed, std::ceil(font->lineHeight())) : designed;
}

}  // namespace trevalyne
