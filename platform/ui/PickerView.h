#pragma once
// Spinning wheels of titled rows, one per component. Counts and titles are
// read from the data source and delegate whenever they are needed.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "ui/View.h"

namespace ui {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView*) = 0;
    virtual int pickerViewNumberOfRowsInComponent(PickerView*, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::optional<std::string> pickerViewTitleForRow(PickerView*, int /*row*/, int /*component*/) {
        return std::nullopt;
    }
    virtual void pickerViewDidSelectRow(PickerView*, int /*row*/, int /*component*/) {}
};

class PickerView : public View {
public:
    static constexpr double rowHeight = 32;

    PickerView();
    explicit PickerView(const Rect& frame);

    PickerViewDataSource* dataSource() const { return dataSource_.get(); }
    void setDataSource(PickerViewDataSource* dataSource) { dataSource_ = dataSource; setNeedsLayout(); }
    PickerViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(PickerViewDelegate* delegate) { delegate_ = delegate; setNeedsLayout(); }

    int numberOfComponents() const;
    int numberOfRowsInComponent(int component) const;
    std::optional<std::string> titleForRow(int row, int component) const;

    // Programmatic: no delegate call. Out-of-range rows are ignored.
    void selectRow(int row, int component, bool animated);
    // -1 when the component has no rows.
    int selectedRowInComponent(int component) const;
    // Brings the selections within the current row counts.
    void reloadAllComponents();
    void reloadComponent(int component);

    // The user turns a wheel to `row`: didSelectRow follows.
    void userSelect(int row, int component);

    Size intrinsicContentSize() const override;
    void touchesEnded(Point p) override;
    void draw(DrawContext& context) const override;
    std::string accessibilityText() const override;
    std::string className() const override { return "PickerView"; }

private:
    int storedRow(int component) const;

    foundation::Weak<PickerViewDataSource> dataSource_;
    foundation::Weak<PickerViewDelegate> delegate_;
    std::vector<int> selected_;
};

using PickerViewPtr = std::shared_ptr<PickerView>;

}  // namespace ui
