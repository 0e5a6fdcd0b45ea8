#pragma once
// The row of the app's pick lists: a line of text and a green check mark that
// shows while the row is selected.
#include <memory>
#include <string>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

namespace trevalyne {

class ClassTypeCell : public ui::TableViewCell {
public:
    ClassTypeCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    ui::LabelPtr label;
    ui::ImageViewPtr check;

    // Restyles the row by its selection: light green, green regular text and
    // the check mark when selected; white, grey light text, no mark when not.
    void reload();
    // Records the state only; the look follows at the next layout pass.
    void setSelected(bool selected, bool animated) override;
    // Places label and check mark (once) and ends with reload().
    void layoutSubviews() override;
    std::string className() const override { return "ClassTypeCell"; }

private:
    bool placed_ = false;
};

}  // namespace trevalyne
