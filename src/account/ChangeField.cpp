/*
 * Runs the change screens described by a Texts bundle. viewDidLoad lays out the title, puts the
 * field at the top margin with the caption under it, and adds Save; save then sends the field's
 * text.
 */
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
    // Focusing the field each time the screen appears brings the keyboard up at once.
    field_->becomeFirstResponder();
}

void ChangeField::save() {
    const std::string value = field_->text();
    // An empty text gives sendSave the emptyMessage; any other text gives it nullopt.
    sendSave(value.empty() ? std::optional(texts_.emptyMessage) : std::nullopt,
             [this, &value](Completion completion) { texts_.request(value, std::move(completion)); },
             texts_.failedMessage, texts_.madeAfterLogOut);
}

}  // namespace trevalyne
