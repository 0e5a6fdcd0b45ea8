#pragma once
// What the account's change screens share: the small-screen sizes,
// underlined fields each with a caption above it, "Save" at the bottom, and
// how a save ends: an alert when it fails, else the profile reloaded and
// back.
#include <memory>
#include <optional>
#include <string>

#include "ui/FlowIndicator.h"
#include "ui/InfoTextField.h"
#include "ui/Label.h"
#include "ui/RoundedRectangleButton.h"
#include "ui/ViewController.h"

namespace trevalyne {

class ChangeScreen : public ui::ViewController {
public:
    std::shared_ptr<RoundedRectangleButton> saveButton = std::make_shared<RoundedRectangleButton>();
    double textFieldHeight = 40;
    double headerSize = 20;
    double margin = 150;

    void goBack();
    virtual void save() = 0;

protected:
    ChangeScreen();

    // Title, white background and the small-screen sizes.
    void prepareView(const std::string& title);
    // Adds `field` across the view with its grey placeholder; the caller
    // places it vertically.
    void addField(InfoTextField& field, const std::string& placeholder);
    // Adds `caption` just above `field`.
    void addCaption(ui::Label& caption, const std::string& text, ui::View& field);
    void addSaveButton();

    // Save off and the spinner on, until the save ends.
    FlowSpinner beginSave();
    // Ends a save the screen refuses itself.
    void refuseSave(const FlowSpinner& spinner, const std::string& message);
    // Ends a save with the backend's reply to it.
    void finishSave(const FlowSpinner& spinner, const std::optional<std::string>& result,
                    const std::string& failedMessage);
};

}  // namespace trevalyne
