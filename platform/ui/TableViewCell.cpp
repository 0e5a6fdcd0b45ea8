/*
 * Builds a table row's view tree: a content view and a separator are added at construction, and
 * the text label, detail label and image view are created on first access and added to the content
 * view. The accessory, selection and highlight setters store their value and request a layout
 * pass. layoutSubviews then places each subview by cell style, leaving alone any subview whose
 * translatesAutoresizingMaskIntoConstraints is false. draw paints the selection background and the
 * accessory glyph.
 */
#include "ui/TableViewCell.h"

#include <algorithm>

#include "ui/Draw.h"

namespace ui {

namespace {
// Margin before the image, between image and text, and after the text.
constexpr double kMargin = 15;
// Grey for the disclosure chevron and for the separator when separatorColor is unset.
const Color kAccessoryGrey = Color::rgba(0.78, 0.78, 0.8, 1);
const Color kSelectedBackground = Color::white(0.85);
}  // namespace

TableViewCell::TableViewCell() { build(); }

TableViewCell::TableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : style_(style), reuseIdentifier_(reuseIdentifier) {
    build();
}

TableViewCell::TableViewCell(const Rect& frame) : View(frame) { build(); }

void TableViewCell::build() {
    setBackgroundColor(Color::white());
    // Sized to the frame the cell has when built; layoutSubviews resizes it again while it is
    // autoresizing-managed.
    contentView_ = std::make_shared<View>(Rect{0, 0, frame().width(), frame().height()});
    addSubview(contentView_);
    separator_ = std::make_shared<View>();
    // The separator never takes touches, so taps along the bottom edge reach the row.
    separator_->setUserInteractionEnabled(false);
    addSubview(separator_);
}

const LabelPtr& TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        textLabel_->setFont(Font::systemFont(17));
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

LabelPtr TableViewCell::detailTextLabel() {
    // Returns null on every call for Default and creates no label.
    if (style_ == TableViewCellStyle::Default) return nullptr;
    if (!detailTextLabel_) {
        detailTextLabel_ = std::make_shared<Label>();
        const bool subtitle = style_ == TableViewCellStyle::Subtitle;
        // Subtitle gets 12-point detail text; Value1 and Value2 get 17-point.
        detailTextLabel_->setFont(Font::systemFont(subtitle ? 12 : 17));
        if (style_ == TableViewCellStyle::Value1) {
            detailTextLabel_->setTextColor(Color::gray());
            detailTextLabel_->setTextAlignment(TextAlignment::Right);
        }
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

const ImageViewPtr& TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    accessory_ = type;
    setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    setNeedsLayout();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    setNeedsLayout();
}

double TableViewCell::accessoryWidth() const {
    // Any accessory reserves 38 points, whatever its kind.
    return accessory_ == TableViewCellAccessoryType::None ? 0 : 38;
}

void TableViewCell::layoutSubviews() {
    View::layoutSubviews();
    const Rect b = bounds();
    if (contentView_->translatesAutoresizingMaskIntoConstraints())
        contentView_->setFrame({0, 0, std::max(0.0, b.width() - accessoryWidth()), b.height()});
    const double w = contentView_->bounds().width(), h = contentView_->bounds().height();

    // Negative levels count as zero; level 2 at width 10 gives x = 15 + 20 = 35.
    double x = kMargin + std::max(0, indentationLevel) * indentationWidth;
    if (imageView_ && imageView_->image() && imageView_->translatesAutoresizingMaskIntoConstraints()) {
        const Size s = imageView_->image()->size();
        // The image is scaled to fit the height and keep its aspect: a 60x40 image in a 30-high
        // row gets side 30 and width 45.
        const double side = std::min(s.height, h);
        const double iw = s.height > 0 ? s.width * side / s.height : 0;
        imageView_->setFrame({x, (h - side) / 2, iw, side});
        x += iw + kMargin;
    }
    const double textWidth = std::max(0.0, w - x - kMargin);
    auto place = [](const LabelPtr& l, const Rect& r) {
        if (l && l->translatesAutoresizingMaskIntoConstraints()) l->setFrame(r);
    };
    switch (style_) {
        case TableViewCellStyle::Subtitle:
            // Two lines around the midline: text from h/2-20 to h/2+2, detail from h/2+2 to
            // h/2+18.
            place(textLabel_, {x, h / 2 - 20, textWidth, 22});
            place(detailTextLabel_, {x, h / 2 + 2, textWidth, 16});
            break;
        case TableViewCellStyle::Value1:
        case TableViewCellStyle::Value2:
            // Value1 and Value2 split the text width into equal halves.
            place(textLabel_, {x, 0, textWidth / 2, h});
            place(detailTextLabel_, {x + textWidth / 2, 0, textWidth / 2, h});
            break;
        case TableViewCellStyle::Default:
            place(textLabel_, {x, 0, textWidth, h});
            break;
    }

    separator_->setHidden(!showsSeparator);
    separator_->setBackgroundColor(separatorColor.value_or(kAccessoryGrey));
    // A half-point line on the bottom edge, starting at the left inset and running to the right
    // edge.
    separator_->setFrame({separatorInsetLeft, b.height() - 0.5, std::max(0.0, b.width() - separatorInsetLeft), 0.5});
    // Raised above any subviews added later, so they cannot hide the line.
    bringSubviewToFront(separator_.get());
}

void TableViewCell::draw(DrawContext& context) const {
    const Rect b = bounds();
    // Selected or highlighted rows get the grey fill unless the selection style is None.
    if ((selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None)
        context.fillRect(b, kSelectedBackground);
    // Glyphs are centred in the accessory area, moved 4 points left.
    const double cx = b.maxX() - accessoryWidth() / 2 - 4, cy = b.midY();
    switch (accessory_) {
        case TableViewCellAccessoryType::DisclosureIndicator:
        case TableViewCellAccessoryType::DetailDisclosureButton:
            context.strokeLine({cx - 3, cy - 6}, {cx + 3, cy}, kAccessoryGrey, 2);
            context.strokeLine({cx + 3, cy}, {cx - 3, cy + 6}, kAccessoryGrey, 2);
            break;
        case TableViewCellAccessoryType::Checkmark:
            context.strokeLine({cx - 6, cy}, {cx - 2, cy + 5}, tintColor(), 2);
            context.strokeLine({cx - 2, cy + 5}, {cx + 6, cy - 6}, tintColor(), 2);
            break;
        case TableViewCellAccessoryType::DetailButton:
            context.strokeEllipse({cx - 8, cy - 8, 16, 16}, tintColor(), 1.5);
            break;
        case TableViewCellAccessoryType::None:
            break;
    }
}

}  // namespace ui
