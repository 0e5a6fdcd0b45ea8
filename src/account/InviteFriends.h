#pragma once
// Placeholder screen until the account subsystem lands: the header text and
// the SMS composer its presenter fills, and a close item.
#include <memory>

#include "messages/MessageComposeViewController.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

namespace trevalyne {

class InviteFriends : public ui::ViewController {
public:
    InviteFriends();

    std::shared_ptr<ui::Label> headerLabel = std::make_shared<ui::Label>();
    std::shared_ptr<messages::MessageComposeViewController> messageVC =
        std::make_shared<messages::MessageComposeViewController>();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void close();
};

}  // namespace trevalyne
