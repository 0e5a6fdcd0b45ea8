/*
 * Builds the composer's screen and turns its two buttons into one report to the delegate. The
 * constructor registers the "cancel" and "send" actions that viewDidLoad wires to the buttons, and
 * both go through finish. finish calls the delegate only while it is still alive. The host
 * switches are process-wide, so they are shared by every composer. setBody, setRecipients,
 * viewDidLoad and viewWillAppear all call refresh, so the labels match the stored text; this also
 * works before loading, because the labels are created with the controller.
 */
#include "messages/MessageComposeViewController.h"

#include <atomic>

#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/View.h"

namespace messages {

namespace {

// Process-wide host state, not per composer.
std::atomic<bool> canSend{true};
std::atomic<bool> failNext{false};

// The bar sits below a 20-point strip and is 44 tall, so the bar view is 64 points high and the
// content below starts from 64.
constexpr double barTop = 20;
constexpr double barHeight = 44;

}  // namespace

MessageComposeViewController::MessageComposeViewController() {
    defineAction("cancel", [this](foundation::Object*) { cancel(); });
    defineAction("send", [this](foundation::Object*) { send(); });
}

bool MessageComposeViewController::canSendText() { return canSend; }
void MessageComposeViewController::setCanSendText(bool can) { canSend = can; }
void MessageComposeViewController::failNextSend() { failNext = true; }
void MessageComposeViewController::resetHost() {
    canSend = true;
    failNext = false;
}

void MessageComposeViewController::setBody(const std::string& body) {
    body_ = body;
    refresh();
}

void MessageComposeViewController::setRecipients(std::vector<std::string> recipients) {
    recipients_ = std::move(recipients);
    refresh();
}

void MessageComposeViewController::finish(MessageComposeResult result) {
    if (auto* delegate = messageComposeDelegate.get()) delegate->messageComposeViewControllerDidFinish(*this, result);
}

void MessageComposeViewController::cancel() { finish(MessageComposeResult::Cancelled); }

// exchange(false) reads and clears the flag in one step, so one failNextSend makes exactly one
// send report Failed; the next send reports Sent.
void MessageComposeViewController::send() {
    finish(failNext.exchange(false) ? MessageComposeResult::Failed : MessageComposeResult::Sent);
}

void MessageComposeViewController::viewDidLoad() {
    ui::View& root = *view();
    const double width = root.bounds().width();
    root.setBackgroundColor(ui::Color::white());

    auto bar = std::make_shared<ui::View>(ui::Rect{0, 0, width, barTop + barHeight});
    bar->setBackgroundColor(ui::Color::white(0.97));
    root.addSubview(bar);
    // A 0.5-point line along the bar's bottom edge: y = 20 + 44 - 0.5 = 63.5.
    auto rule = std::make_shared<ui::View>(ui::Rect{0, barTop + barHeight - 0.5, width, 0.5});
    rule->setBackgroundColor(ui::Color::white(0.8));
    bar->addSubview(rule);
    // Inset 80 on each side so the centred title stays clear of the buttons: Cancel ends at 78 and
    // Send begins at width - 68.
    auto title = std::make_shared<ui::Label>(ui::Rect{80, barTop, width - 160, barHeight});
    title->setText("New Message");
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setFont(ui::Font::boldSystemFont(17));
    bar->addSubview(title);

    cancelButton->setFrame({8, barTop, 70, barHeight});
    cancelButton->setTitle("Cancel", ui::ControlState::Normal);
    cancelButton->addTarget(this, "cancel", ui::ControlEvents::TouchUpInside);
    bar->addSubview(cancelButton);
    sendButton->setFrame({width - 68, barTop, 60, barHeight});
    sendButton->setTitle("Send", ui::ControlState::Normal);
    sendButton->addTarget(this, "send", ui::ControlEvents::TouchUpInside);
    bar->addSubview(sendButton);

    toLabel->setFrame({16, barTop + barHeight + 8, width - 32, 40});
    toLabel->setNumberOfLines(2);
    toLabel->setFont(ui::Font::systemFont(15));
    root.addSubview(toLabel);

    auto bubble = std::make_shared<ui::View>(ui::Rect{16, barTop + barHeight + 60, width - 32, 220});
    bubble->setBackgroundColor(ui::Color::white(0.92));
    bubble->layer().cornerRadius = 12;
    root.addSubview(bubble);
    // In the bubble's coordinates: the bubble is width - 32 wide, so width - 56 leaves 12 on each
    // side, and 204 = 220 - 2 * 8.
    bodyLabel->setFrame({12, 8, width - 56, 204});
    bodyLabel->setNumberOfLines(0);
    bodyLabel->setFont(ui::Font::systemFont(15));
    bubble->addSubview(bodyLabel);
    refresh();
}

void MessageComposeViewController::viewWillAppear(bool) { refresh(); }

void MessageComposeViewController::refresh() {
    std::string to = "To: ";
    // ", " is added only before the second name onward: {"a","b"} gives "To: a, b", and no
    // recipients leaves "To: ".
    for (std::size_t i = 0; i < recipients_.size(); ++i) to += (i ? ", " : "") + recipients_[i];
    toLabel->setText(to);
    bodyLabel->setText(body_);
}

}  // namespace messages
