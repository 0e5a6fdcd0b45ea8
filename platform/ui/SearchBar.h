#pragma once
// A search field. Typing goes to its inner text field; the delegate hears
// of every change of text the user makes and of the Search key.
#include <memory>
#include <string>

#include "foundation/Object.h"
#include "ui/TextField.h"
#include "ui/View.h"

namespace ui {

class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar*) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar*) {}
    virtual void searchBarTextDidEndEditing(SearchBar*) {}
    virtual void searchBarTextDidChange(SearchBar*, const std::string& /*searchText*/) {}
    virtual void searchBarSearchButtonClicked(SearchBar*) {}
};

class SearchBar : public View {
public:
    SearchBar();
    explicit SearchBar(const Rect& frame);
    ~SearchBar() override;

    const std::string& text() const { return field_->text(); }
    // Programmatic: the delegate hears nothing.
    void setText(const std::string& text) { field_->setText(text); }
    const std::string& placeholder() const { return field_->placeholder(); }
    void setPlaceholder(const std::string& placeholder) { field_->setPlaceholder(placeholder); }

    SearchBarDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(SearchBarDelegate* delegate) { delegate_ = delegate; }

    // The inner field that holds the text and the keyboard focus.
    const TextFieldPtr& searchField() const { return field_; }

    bool canBecomeFirstResponder() const override { return field_->canBecomeFirstResponder(); }
    bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return field_->resignFirstResponder(); }
    bool isFirstResponder() const override { return field_->isFirstResponder(); }

    // Typing, forwarded to the inner field.
    bool insertText(const std::string& text) { return field_->insertText(text); }
    bool deleteBackward() { return field_->deleteBackward(); }
    void pressReturn() { field_->pressReturn(); }

    Size intrinsicContentSize() const override;
    void layoutSubviews() override;
    void draw(DrawContext& context) const override;
    std::string className() const override { return "SearchBar"; }

private:
    class FieldDelegate;
    void build();
    TextFieldPtr field_;
    std::unique_ptr<FieldDelegate> fieldDelegate_;
    foundation::Weak<SearchBarDelegate> delegate_;
};

using SearchBarPtr = std::shared_ptr<SearchBar>;

}  // namespace ui
