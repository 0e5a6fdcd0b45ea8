#include "messages/MessageComposeViewController.h"

#include "ui/Color.h"
#include "ui/Label.h"

namespace messages {

void MessageComposeViewController::finish(MessageComposeResult result) {
    if (auto* delegate = messageComposeDelegate.get()) delegate->messageComposeViewControllerDidFinish(*this, result);
}

void MessageComposeViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color::white());
    auto label = std::make_shared<ui::Label>(ui::Rect{16, 80, view()->bounds().width() - 32, 200});
    label->setNumberOfLines(0);
    label->setText(body_);
    view()->addSubview(label);
}

}  // namespace messages
