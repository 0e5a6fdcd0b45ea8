#pragma once
// The platform's SMS composer: a screen, presented modally, that shows the
// recipients and a prefilled message for the user to send or cancel, with
// "Cancel" and "Send" at the top. Nothing is sent from this machine; the
// composer reports what the user chose. One composer may be presented again
// after it was dismissed.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

namespace messages {

enum class MessageComposeResult { Cancelled, Sent, Failed };

class MessageComposeViewController;

class MessageComposeViewControllerDelegate {
public:
    virtual ~MessageComposeViewControllerDelegate() = default;
    virtual void messageComposeViewControllerDidFinish(MessageComposeViewController& controller,
                                                       MessageComposeResult result) = 0;
};

class MessageComposeViewController : public ui::ViewController {
public:
    MessageComposeViewController();

    // Whether this device can send text messages (the host decides; true by default).
    static bool canSendText();
    static void setCanSendText(bool can);
    // The host makes the next "Send" fail (once).
    static void failNextSend();
    // Host state back to its defaults.
    static void resetHost();

    const std::string& body() const { return body_; }
    void setBody(const std::string& body);
    const std::vector<std::string>& recipients() const { return recipients_; }
    void setRecipients(std::vector<std::string> recipients);

    foundation::Weak<MessageComposeViewControllerDelegate> messageComposeDelegate;

    // The user's answer: "Cancel" reports Cancelled; "Send" reports Sent, or
    // Failed when the host made the send fail.
    void finish(MessageComposeResult result);
    void cancel();
    void send();

    std::shared_ptr<ui::Button> cancelButton = std::make_shared<ui::Button>(ui::ButtonType::System);
    std::shared_ptr<ui::Button> sendButton = std::make_shared<ui::Button>(ui::ButtonType::System);
    std::shared_ptr<ui::Label> toLabel = std::make_shared<ui::Label>();
    std::shared_ptr<ui::Label> bodyLabel = std::make_shared<ui::Label>();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void refresh();
    std::string body_;
    std::vector<std::string> recipients_;
};

}  // namespace messages
