/*
 * Builds a search bar around an inner TextField. build creates the field, hooks a private
 * FieldDelegate to it as both its text-field delegate and its EditingChanged target, and adds the
 * field as a subview. FieldDelegate keeps a plain pointer back to the bar and turns each field
 * callback into the matching SearchBarDelegate call. It looks the bar's delegate up afresh on
 * every call, so a delegate set later is still heard. layoutSubviews insets the field, and draw
 * paints the rounded box and magnifier behind it.
 */
#include "ui/SearchBar.h"

#include "ui/Draw.h"

namespace ui {

// Turns the inner field's callbacks into the search bar's.
class SearchBar::FieldDelegate : public foundation::Object, public TextFieldDelegate {
public:
    // The bar owns this object through fieldDelegate_; bar_ is only a back pointer and holds no
    // ownership.
    explicit FieldDelegate(SearchBar* bar) : bar_(bar) {
        // build registers this action for EditingChanged, so it reports the field's current text
        // to whatever delegate the bar has at that moment.
        defineAction("textChanged", [this](foundation::Object*) {
            if (SearchBarDelegate* d = bar_->delegate()) d->searchBarTextDidChange(bar_, bar_->text());
        });
    }
    bool textFieldShouldBeginEditing(TextField*) override {
        SearchBarDelegate* d = bar_->delegate();
        // With no delegate, editing may always begin.
        return d ? d->searchBarShouldBeginEditing(bar_) : true;
    }
    void textFieldDidBeginEditing(TextField*) override {
        if (SearchBarDelegate* d = bar_->delegate()) d->searchBarTextDidBeginEditing(bar_);
    }
    void textFieldDidEndEditing(TextField*) override {
        if (SearchBarDelegate* d = bar_->delegate()) d->searchBarTextDidEndEditing(bar_);
    }
    bool textFieldShouldReturn(TextField*) override {
        if (SearchBarDelegate* d = bar_->delegate()) d->searchBarSearchButtonClicked(bar_);
        return true;
    }

private:
    SearchBar* bar_;
};

SearchBar::SearchBar() { build(); }

SearchBar::SearchBar(const Rect& frame) : View(frame) { build(); }

SearchBar::~SearchBar() = default;

void SearchBar::build() {
    field_ = std::make_shared<TextField>();
    // The field receives only raw pointers to this object, both as delegate and as action target;
    // fieldDelegate_ is what keeps it alive.
    fieldDelegate_ = std::make_unique<FieldDelegate>(this);
    field_->setDelegate(fieldDelegate_.get());
    field_->addTarget(fieldDelegate_.get(), "textChanged", ControlEvents::EditingChanged);
    field_->setFont(Font::systemFont(14));
    field_->returnKeyType = ReturnKeyType::Search;
    addSubview(field_);
    // Lays the field out at once, so it has a frame before the first layout pass.
    layoutSubviews();
}

Size SearchBar::intrinsicContentSize() const { return {NoIntrinsicMetric, 44}; }

void SearchBar::layoutSubviews() {
    View::layoutSubviews();
    const Rect b = bounds();
    // Room for the magnifier at the left of the rounded field.
    field_->setFrame({b.minX() + 30, b.minY() + 4, std::max(0.0, b.width() - 38), std::max(0.0, b.height() - 8)});
}

void SearchBar::draw(DrawContext& context) const {
    const Rect b = bounds();
    const Rect box{b.minX() + 4, b.minY() + 4, std::max(0.0, b.width() - 8), std::max(0.0, b.height() - 8)};
    context.fillRoundedRect(box, 6, Color::white(0.89));
    // The radius shrinks only for short boxes: a 44-high bar gives a 36-high box and min(5, 9) =
    // 5, while a 20-high bar gives 12 and a radius of 3.
    const double r = std::min(5.0, box.height() / 4);
    const Point c{box.minX() + 14, box.midY() - 1};
    context.strokeEllipse({c.x - r, c.y - r, 2 * r, 2 * r}, Color::gray(), 1.5);
    // The handle runs diagonally down and to the right, from 0.7r to 1.6r past the centre.
    context.strokeLine({c.x + r * 0.7, c.y + r * 0.7}, {c.x + r * 1.6, c.y + r * 1.6}, Color::gray(), 1.5);
}

}  // namespace ui
