#pragma once
// What the account's change screens share: the small-screen sizes,
// underlined fields each with a caption above it, "Save" at the bottom, and
// the save itself: refused or sent once at a time, then an alert when it
// fails, else the profile reloaded and back.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/HTTPClient.h"
#include "ui/InfoTextField.h"
#include "ui/Label.h"
#include "ui/Presentation.h"
#include "ui/RoundedRectangleButton.h"
#include "ui/TrevalyneAssets.h"
#include "ui/ViewController.h"

namespace trevalyne {

class ChangeScreen : public ui::ViewController {
public:
    using Completion = std::function<void(const std::optional<std::string>& result,
                                          const std::optional<net::Error>& error)>;
    // Said, wherever the client is, of a change the backend made after the
    // client logged out: they log in next with what is now in force; and of
    // one it refused after the log-out: what was in force still is.
    struct Notice {
        std::string title;
        std::string message;
        std::string refusedTitle;
        std::string refusedMessage;
    };

    std::shared_ptr<RoundedRectangleButton> saveButton = std::make_shared<RoundedRectangleButton>();
    double textFieldHeight = 40;
    double headerSize = 20;
    double margin = 150;

    void goBack();
    virtual void save() = 0;

    // True from Save until the change request's reply.
    bool isSending() const { return sending_; }

protected:
    ChangeScreen();

    // Title, white background and the small-screen sizes.
    void prepareView(const std::string& title);
    // Adds `field` across the view with its grey placeholder; the caller
    // places it vertically.
    void addField(InfoTextField& field, const std::string& placeholder);
    // Adds `caption` just above `field`.
    void addCaption(ui::Label& caption, const std::string& text, ui::View& field);
    // Save, its bottom `bottom` above the view's.
    void addSaveButton(double bottom = aboveKeyboard());
    static constexpr double saveHeight = 50;

    // Saves: with `refusal` set, says it and sends nothing; else hands
    // `request` the completion that ends the save with the backend's reply,
    // an alert saying `failedMessage` when the change was not made, and
    // `madeAfterLogOut` when it was made (or refused) but the client has
    // logged out since.
    // Does nothing while a save is on its way.
    void sendSave(const std::optional<std::string>& refusal, const std::function<void(Completion)>& request,
                  const std::string& failedMessage, const Notice& madeAfterLogOut);

    // What a save whose outcome could not be confirmed says.
    Unconfirmed unconfirmed = Unconfirmed::Email;

private:
    void endSave();

    bool sending_ = false;
};

}  // namespace trevalyne
