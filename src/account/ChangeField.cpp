#include "account/ChangeField.h"

#include "auth/AuthSupport.h"
#include "backend/AppState.h"
#include "backend/User.h"
#include "ui/BackArrow.h"
#include "ui/ColorPalette.h"
#include "ui/FlowIndicator.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/NavigationController.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

ChangeField::ChangeField(std::shared_ptr<InfoTextField> field, Texts texts)
    : field_(std::move(field)), texts_(std::move(texts)) {
    defineAction("save", [this](foundation::Object*) { save(); });
    defineAction("goBack", [this](foundation::Object*) { goBack(); });
}

void ChangeField::viewDidLoad() {
    ui::View& root = *view();
    setTitle(texts_.title);
    root.setBackgroundColor(ui::Color::white());
    if (screenWidth() < 375) {
        margin = 130;
        textFieldHeight = 30;
        headerSize = 16;
    }

    field_->setAttributedPlaceholder(texts_.placeholder, lightGray());
    field_->autocorrectionType = ui::TextAutocorrectionType::No;
    field_->autocapitalizationType = ui::TextAutocapitalizationType::None;
    field_->keyboardType = texts_.keyboard;
    root.addSubview(field_);
    ui::setSize(*field_, {screenWidth() - 40, textFieldHeight});
    ui::centerHorizontallyInParent(*field_);
    ui::alignToParent(*field_, ui::Edge::Top, margin);

    header->setTranslatesAutoresizingMaskIntoConstraints(false);
    header->setText(texts_.caption);
    header->setTextColor(mediumGray());
    header->setFont(ui::Font::named("SourceSansPro-Light", headerSize));
    root.addSubview(header);
    ui::setSize(*header, {screenWidth() - 40, 20});
    ui::centerHorizontallyInParent(*header);
    ui::placeAbove(*header, *field_, 10);

    saveButton->setEnabled(true);
    saveButton->setTitle("Save", ui::ControlState::Normal);
    saveButton->setBackgroundColor(trevalyneGreen());
    saveButton->addTarget(this, "save", ui::ControlEvents::TouchUpInside);
    root.addSubview(saveButton);
    ui::setSize(*saveButton, {screenWidth() - 30, 50});
    ui::centerHorizontallyInParent(*saveButton);
    ui::alignToParent(*saveButton, ui::Edge::Bottom, 250);
}

void ChangeField::viewWillAppear(bool) {
    installBackArrow(*this);
    field_->becomeFirstResponder();
}

void ChangeField::goBack() {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void ChangeField::save() {
    if (sending_) return;
    saveButton->setEnabled(false);
    FlowSpinner spinner = startFlowIndicator(*view());
    const std::string value = field_->text();
    if (value.empty()) {
        stopFlowIndicator(spinner);
        saveButton->setEnabled(true);
        showOKAlert(*this, "Error", texts_.emptyMessage);
        return;
    }
    sending_ = true;
    auto self = std::static_pointer_cast<ChangeField>(shared_from_this());
    texts_.request(value, [self, spinner](const std::optional<std::string>& result, const std::optional<net::Error>&) {
        stopFlowIndicator(spinner);
        self->sending_ = false;
        self->saveButton->setEnabled(true);
        if (result != "success") {
            showOKAlert(*self, "Error", self->texts_.failedMessage);
            return;
        }
        user()->getUserProfile(user()->accessToken,
                               [self](const std::optional<std::string>&, const std::optional<net::Error>&) {
                                   self->goBack();
                               });
    });
}

}  // namespace trevalyne
