#pragma once
// The shared build of the e-mail and phone-number change screens: a caption,
// one underlined field and "Save", which sends the field's text as typed,
// reloads the profile on success and goes back.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/HTTPClient.h"
#include "ui/InfoTextField.h"
#include "ui/Label.h"
#include "ui/RoundedRectangleButton.h"
#include "ui/ViewController.h"

namespace trevalyne {

class ChangeField : public ui::ViewController {
public:
    using Completion = std::function<void(const std::optional<std::string>& result,
                                          const std::optional<net::Error>& error)>;
    struct Texts {
        std::string title;
        std::string caption;
        std::string placeholder;
        ui::KeyboardType keyboard;
        std::string emptyMessage;
        std::string failedMessage;
        std::function<void(const std::string& value, Completion completion)> request;
    };

    std::shared_ptr<ui::Label> header = std::make_shared<ui::Label>();
    std::shared_ptr<RoundedRectangleButton> saveButton = std::make_shared<RoundedRectangleButton>();
    double textFieldHeight = 40;
    double headerSize = 20;
    double margin = 150;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void goBack();
    void save();

    // True from Save until the change request's reply.
    bool isSending() const { return sending_; }

protected:
    ChangeField(std::shared_ptr<InfoTextField> field, Texts texts);

private:
    std::shared_ptr<InfoTextField> field_;
    Texts texts_;
    bool sending_ = false;
};

}  // namespace trevalyne
