#pragma once
// The summary rows of the review screens: "Class Type" (with "Edit Class
// Type"), "When", "Where", "Payment" (with "+ Promo Code?"), "Class Size" and
// a "Comments" row that stays invisible until a comment is taken over. The
// screens fill and wire it; the view only lays itself out.
#include <memory>

#include "ui/Label.h"
#include "ui/TextButton.h"
#include "ui/View.h"

namespace trevalyne {

class ReviewInfoView : public ui::View {
public:
    explicit ReviewInfoView(const ui::Rect& frame = {});

    std::shared_ptr<ui::Label> dateLabel;
    std::shared_ptr<ui::Label> date;
    std::shared_ptr<TextButton> dateButton;  // never shown
    std::shared_ptr<ui::Label> locationLabel;
    std::shared_ptr<ui::Label> location;
    std::shared_ptr<TextButton> locationButton;  // never shown
    std::shared_ptr<ui::Label> paymentLabel;
    std::shared_ptr<ui::Label> payment;
    std::shared_ptr<TextButton> paymentButton;
    std::shared_ptr<ui::Label> classSizeLabel;
    std::shared_ptr<ui::Label> classSize;
    std::shared_ptr<TextButton> classSizeButton;  // never shown
    std::shared_ptr<ui::Label> classTypeLabel;
    // "Class Type" (or no text) means no class type is chosen.
    std::shared_ptr<ui::Label> classType;
    std::shared_ptr<TextButton> classTypeButton;
    std::shared_ptr<ui::Label> commentsLabel;
    std::shared_ptr<ui::Label> comments;
    std::shared_ptr<TextButton> commentsButton;  // never shown
    double headerSize = 16;
    double textSize = 15;
    double margin = 10;

    // screenWidth by screenHeight / 2 - 40.
    ui::Size intrinsicContentSize() const override;
    // Whether the shown rows, as last laid out, reach below that height: a
    // value took more lines than the layout was made for (a long place).
    bool rowsOverflow() const;
    void makeClassType();
    void makeDate();
    void makeLocation();
    void makePayment();
    void makeClassSize();
    void makeComments();
    std::string className() const override { return "ReviewInfoView"; }

private:
    // Caption `text` below `above` (or 20 below the top), value below it.
    void makeRow(ui::Label& caption, const std::string& text, ui::Label& value, ui::View* above, bool fullWidth);
};

}  // namespace trevalyne
