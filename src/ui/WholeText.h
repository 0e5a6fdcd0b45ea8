#pragma once
// Fitting a text to a label without cutting it: a text that does not fit
// its width shrinks to a floor size, then takes a shorter form (a date's
// names abbreviated, never its digits).
#include <memory>
#include <string>
#include <vector>

#include "ui/Font.h"
#include "ui/Label.h"

namespace trevalyne {

struct WholeText {
    std::string text;
    std::shared_ptr<ui::Font> font;
};

// The first of `forms` (longest first) each of whose lines fits `width`
// whole in `fontName` at `size` points, else at `floor` points. When none
// does: the last form at the floor size.
WholeText wholeText(const std::vector<std::string>& forms, const std::string& fontName, double size, double floor,
                    double width);

// The height of a one-line label that holds its line whole: `designed`, or
// the line of the label's font when that is taller.
double lineHolding(const ui::Label& label, double designed);

// Sets a label of several lines to wholeText()'s choice for its own font
// name; a form that fits at neither size wraps, whole, onto more lines.
void setWholeText(ui::Label& label, const std::vector<std::string>& forms, double size, double floor, double width);

}  // namespace trevalyne
