#pragma once
// The shared build of the e-mail and phone-number change screens: a caption,
// one underlined field and "Save", which sends the field's text as typed,
// reloads the profile on success and goes back.
#include <functional>
#include <memory>
#include <string>

#include "account/ChangeScreen.h"

namespace trevalyne {

class ChangeField : public ChangeScreen {
public:
    struct Texts {
        std::string title;
        std::string caption;
        std::string placeholder;
        ui::KeyboardType keyboard;
        std::string emptyMessage;
        std::string failedMessage;
        Notice madeAfterLogOut;
        std::function<void(const std::string& value, Completion completion)> request;
    };

    std::shared_ptr<ui::Label> header = std::make_shared<ui::Label>();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void save() override;

protected:
    ChangeField(std::shared_ptr<InfoTextField> field, Texts texts);

private:
    std::shared_ptr<InfoTextField> field_;
    Texts texts_;
};

}  // namespace trevalyne
