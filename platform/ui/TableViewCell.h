#pragma once
// One row of a table: a content view with optional text, detail text and
// image, an accessory, and the selection state the table gives it.
#include <memory>
#include <optional>
#include <string>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace ui {

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };

class TableViewCell : public View {
public:
    TableViewCell();
    TableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier);
    explicit TableViewCell(const Rect& frame);

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(const std::string& identifier) { reuseIdentifier_ = identifier; }

    // Custom subviews go here; it fills the cell but for the accessory.
    const ViewPtr& contentView() const { return contentView_; }
    // Made on first use and added to the content view.
    const LabelPtr& textLabel();
    // Null for the Default style, which has no detail text.
    LabelPtr detailTextLabel();
    const ImageViewPtr& imageView();

    TableViewCellAccessoryType accessoryType() const { return accessory_; }
    void setAccessoryType(TableViewCellAccessoryType type);
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style) { selectionStyle_ = style; }

    bool isSelected() const { return selected_; }
    // Records the state and asks for a layout pass.
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated);

    // Called by the table just before it hands this cell out again; the
    // cell keeps everything else as it was left.
    virtual void prepareForReuse() {}

    // The text is set in from the leading edge by level times width points.
    int indentationLevel = 0;
    double indentationWidth = 10;

    // The separator line the table draws along the bottom edge.
    bool showsSeparator = true;
    std::optional<Color> separatorColor;
    double separatorInsetLeft = 15;

    void layoutSubviews() override;
    void draw(DrawContext& context) const override;
    std::string className() const override { return "TableViewCell"; }

    // Width of the accessory area at the right edge.
    double accessoryWidth() const;

private:
    void build();

    TableViewCellStyle style_ = TableViewCellStyle::Default;
    std::string reuseIdentifier_;
    ViewPtr contentView_;
    ViewPtr separator_;
    LabelPtr textLabel_;
    LabelPtr detailTextLabel_;
    ImageViewPtr imageView_;
    TableViewCellAccessoryType accessory_ = TableViewCellAccessoryType::None;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    bool selected_ = false;
    bool highlighted_ = false;
};

using TableViewCellPtr = std::shared_ptr<TableViewCell>;

}  // namespace ui
