/*
 * Styles and attaches the two labels of a details row. Both helpers only set font, colour and
 * wrapping and add the label to the parent, leaving size and position to the caller.
 */
#include "ui/DetailLabels.h"

#include "ui/ColorPalette.h"
#include "ui/Font.h"

namespace trevalyne {

void addCaptionLabel(ui::View& parent, ui::Label& caption, const std::string& text, double size) {
    caption.setTranslatesAutoresizingMaskIntoConstraints(false);
    caption.setText(text);
    caption.setFont(ui::Font::named("SourceSansPro-Light", size));
    caption.setTextColor(lightGray());
    parent.addSubview(caption.sharedSelf());
}

void addWrappingLabel(ui::View& parent, ui::Label& value, double size) {
    value.setTranslatesAutoresizingMaskIntoConstraints(false);
    value.setFont(ui::Font::named("SourceSansPro-Regular", size));
    value.setTextColor(mediumGray());
    // Zero lines with word wrapping lets the value take as many lines as its width needs;
    // sizeToFit measures whatever text the label holds at this point.
    value.setNumberOfLines(0);
    value.setLineBreakMode(ui::LineBreakMode::WordWrap);
    value.sizeToFit();
    parent.addSubview(value.sharedSelf());
}

}  // namespace trevalyne
