#include "account/ChangeField.h"

#include "ui/BackArrow.h"
#include "ui/Layout.h"

namespace trevalyne {

ChangeField::ChangeField(std::shared_ptr<InfoTextField> field, Texts texts)
    : field_(std::move(field)), texts_(std::move(texts)) {}

void ChangeField::viewDidLoad() {
    prepareView(texts_.title);
    field_->keyboardType = texts_.keyboard;
    addField(*field_, texts_.placeholder);
    ui::alignToParent(*field_, ui::Edge::Top, margin);
    addCaption(*header, texts_.caption, *field_);
    addSaveButton();
}

void ChangeField::viewWillAppear(bool) {
    installBackArrow(*this);
    field_->becomeFirstResponder();
}

void ChangeField::save() {
    if (sending_) return;
    const FlowSpinner spinner = beginSave();
    const std::string value = field_->text();
    if (value.empty()) return refuseSave(spinner, texts_.emptyMessage);
    sending_ = true;
    auto self = std::static_pointer_cast<ChangeField>(shared_from_this());
    texts_.request(value, [self, spinner](const std::optional<std::string>& result, const std::optional<net::Error>&) {
        self->sending_ = false;
        self->finishSave(spinner, result, self->texts_.failedMessage);
    });
}

}  // namespace trevalyne
