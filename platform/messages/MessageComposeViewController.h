#pragma once
// The platform's SMS composer: a screen, presented modally, that shows a
// prefilled message for the user to send or cancel. Nothing is sent from
// this machine; the composer only keeps what the app gave it.
#include <functional>
#include <string>
#include <vector>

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
    MessageComposeViewController() = default;

    // Whether this device can send text messages.
    static bool canSendText() { return true; }

    const std::string& body() const { return body_; }
    void setBody(const std::string& body) { body_ = body; }
    const std::vector<std::string>& recipients() const { return recipients_; }
    void setRecipients(std::vector<std::string> recipients) { recipients_ = std::move(recipients); }

    foundation::Weak<MessageComposeViewControllerDelegate> messageComposeDelegate;

    // The user's answer (the host or a test plays the user).
    void finish(MessageComposeResult result);

    void viewDidLoad() override;

private:
    std::string body_;
    std::vector<std::string> recipients_;
};

}  // namespace messages
