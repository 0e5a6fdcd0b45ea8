#pragma once
// Read-only text in one font and colour.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ui/Font.h"
#include "ui/View.h"

namespace ui {

class Label : public View {
public:
    Label();
    explicit Label(const Rect& frame);

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    // Null: the default font at 17 points.
    std::shared_ptr<Font> font() const;
    void setFont(std::shared_ptr<Font> font);
    Color textColor() const { return textColor_; }
    void setTextColor(std::optional<Color> color);  // nullopt: black
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    // 1 by default; 0 means as many lines as the text needs.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return breakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    bool adjustsFontSizeToFitWidth() const { return adjustsFont_; }
    void setAdjustsFontSizeToFitWidth(bool on);
    double minimumScaleFactor() const { return minimumScale_; }
    void setMinimumScaleFactor(double f);
    // The width at which a multi-line label wraps when sizing itself (0: its
    // current width).
    double preferredMaxLayoutWidth() const { return preferredMaxWidth_; }
    void setPreferredMaxLayoutWidth(double w);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; }
    std::optional<Color> highlightedTextColor;

    // Size of the text, wrapped at `width` when the label has more than one
    // line (width <= 0: unwrapped).
    Size textSize(double width) const;
    // The font actually drawn (smaller when adjustsFontSizeToFitWidth shrinks it).
    std::shared_ptr<Font> effectiveFont() const;

    Size intrinsicContentSize() const override;
    Size intrinsicContentSizeForWidth(double width) const override;
    Size sizeThatFits(Size size) const override;
    void draw(DrawContext& context) const override;
    std::string accessibilityText() const override { return text_; }
    std::string className() const override { return "Label"; }

private:
    // The text or how it is set changed: measure again.
    void changed();

    std::string text_;
    std::shared_ptr<Font> font_;
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Natural;
    int lines_ = 1;
    LineBreakMode breakMode_ = LineBreakMode::TruncateTail;
    bool adjustsFont_ = false;
    double minimumScale_ = 0;
    double preferredMaxWidth_ = 0;
    bool enabled_ = true;
    bool highlighted_ = false;
    mutable std::optional<std::pair<double, Size>> measured_;  // width asked, size
    // A long text's key in the text caches, made at its first drawing: a
    // label drawn again does not read its whole text again to find it.
    mutable std::optional<std::string> textKey_;
};

using LabelPtr = std::shared_ptr<Label>;

}  // namespace ui
