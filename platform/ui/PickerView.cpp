/*
 * Shows wheels of titled rows side by side, asking the data source for counts and the delegate for
 * titles each time they are needed. Only the chosen row of each component is stored, in selected_.
 * Reads clamp that stored row to the current row count, so a data source that shrinks never yields
 * an out-of-range row, and reloads write the clamp back. Taps, drawing and accessibility text all
 * go through selectedRowInComponent.
 */
#include "ui/PickerView.h"

#include <algorithm>
#include <cmath>

#include "ui/Draw.h"

namespace ui {

PickerView::PickerView() { setClipsToBounds(true); }

PickerView::PickerView(const Rect& frame) : View(frame) { setClipsToBounds(true); }

int PickerView::numberOfComponents() const {
    PickerViewDataSource* ds = dataSource();
    return ds ? std::max(0, ds->numberOfComponentsInPickerView(const_cast<PickerView*>(this))) : 0;
}

int PickerView::numberOfRowsInComponent(int component) const {
    PickerViewDataSource* ds = dataSource();
    if (!ds || component < 0 || component >= numberOfComponents()) return 0;
    return std::max(0, ds->pickerViewNumberOfRowsInComponent(const_cast<PickerView*>(this), component));
}

std::optional<std::string> PickerView::titleForRow(int row, int component) const {
    PickerViewDelegate* d = delegate();
    if (!d || row < 0 || row >= numberOfRowsInComponent(component)) return std::nullopt;
    return d->pickerViewTitleForRow(const_cast<PickerView*>(this), row, component);
}

int PickerView::storedRow(int component) const {
    // Components never selected, including those past the end of selected_, read as row 0.
    return component >= 0 && component < static_cast<int>(selected_.size()) ? selected_[component] : 0;
}

void PickerView::selectRow(int row, int component, bool) {
    if (component < 0 || row < 0 || row >= numberOfRowsInComponent(component)) return;
    // Missing lower components are filled with 0, matching what storedRow reports for them.
    if (component >= static_cast<int>(selected_.size())) selected_.resize(component + 1, 0);
    selected_[component] = row;
}

int PickerView::selectedRowInComponent(int component) const {
    const int rows = numberOfRowsInComponent(component);
    if (rows == 0) return -1;
    return std::clamp(storedRow(component), 0, rows - 1);
}

void PickerView::reloadAllComponents() {
    // Only components that already have a stored row are touched; the others already read as row
    // 0.
    for (int c = 0; c < static_cast<int>(selected_.size()); ++c) reloadComponent(c);
}

void PickerView::reloadComponent(int component) {
    if (component < 0 || component >= static_cast<int>(selected_.size())) return;
    const int rows = numberOfRowsInComponent(component);
    // A component whose rows have all gone keeps 0, so it starts at the first row when rows come
    // back.
    selected_[component] = rows == 0 ? 0 : std::clamp(selected_[component], 0, rows - 1);
}

void PickerView::userSelect(int row, int component) {
    if (!isUserInteractionEnabled() || component < 0 || row < 0 || row >= numberOfRowsInComponent(component)) return;
    if (component >= static_cast<int>(selected_.size())) selected_.resize(component + 1, 0);
    selected_[component] = row;
    if (PickerViewDelegate* d = delegate()) d->pickerViewDidSelectRow(this, row, component);
}

Size PickerView::intrinsicContentSize() const { return {320, 216}; }

void PickerView::touchesEnded(Point p) {
    // A tap above or below the middle band turns that wheel to the row there.
    const int components = numberOfComponents();
    const Rect b = bounds();
    if (components == 0 || !b.contains(p)) return;
    // Each component gets an equal column: with a width of 320 and 2 components, a tap at x 200
    // picks component 1. The clamp covers a tap on the right edge.
    const int component = std::clamp(static_cast<int>((p.x - b.minX()) / (b.width() / components)), 0, components - 1);
    const int current = selectedRowInComponent(component);
    if (current < 0) return;
    // Rows away from the middle, rounded: a tap 40 points below the middle is 1.25 rows, so one
    // row down. Within 16 points of the middle it rounds to 0 and the tap does nothing.
    const int step = static_cast<int>(std::lround((p.y - b.midY()) / rowHeight));
    if (step != 0) userSelect(std::clamp(current + step, 0, numberOfRowsInComponent(component) - 1), component);
}

void PickerView::draw(DrawContext& context) const {
    const int components = numberOfComponents();
    if (components == 0) return;
    const Rect b = bounds();
    auto f = Font::systemFont(21);
    if (!f) return;
    context.fillRect({b.minX(), b.midY() - rowHeight / 2, b.width(), rowHeight}, Color::white(0.9, 0.6));
    const double width = b.width() / components;
    for (int c = 0; c < components; ++c) {
        const int current = selectedRowInComponent(c);
        if (current < 0) continue;
        const int rows = numberOfRowsInComponent(c);
        // Rows drawn on each side of the current one: a 216-point height gives 108 / 32 = 3, plus
        // one so that partly visible rows are drawn too.
        const int reach = static_cast<int>(b.height() / 2 / rowHeight) + 1;
        for (int r = std::max(0, current - reach); r <= std::min(rows - 1, current + reach); ++r) {
            const Rect cell{b.minX() + c * width, b.midY() - rowHeight / 2 + (r - current) * rowHeight, width, rowHeight};
            const auto title = titleForRow(r, c);
            if (!title) continue;
            context.drawText(*title, *f, r == current ? Color::black() : Color::gray(), cell, TextAlignment::Center, 1,
                             LineBreakMode::TruncateTail, VerticalTextAlignment::Center);
        }
    }
}

std::string PickerView::accessibilityText() const {
    std::string out;
    for (int c = 0, n = numberOfComponents(); c < n; ++c) {
        // A component with no rows gives -1, for which titleForRow returns no title, so that
        // component is left out.
        const auto title = titleForRow(selectedRowInComponent(c), c);
        if (!title) continue;
        if (!out.empty()) out += " ";
        out += *title;
    }
    return out;
}

}  // namespace ui
