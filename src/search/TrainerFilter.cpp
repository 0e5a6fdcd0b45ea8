#include "search/TrainerFilter.h"

#include "backend/AppState.h"
#include "backend/PhotoDownload.h"
#include "backend/Reply.h"
#include "backend/User.h"
#include "ui/BarButtonItem.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"

namespace trevalyne {

TrainerFilter::TrainerFilter() {
    defineAction("inviteFriends", [this](foundation::Object*) { inviteFriends(); });
}

void TrainerFilter::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    sideMenu.setUpBar();
    inviteButton->setFrame({0, 0, 30, 30});
    inviteButton->setContentMode(ui::ContentMode::ScaleAspectFit);
    inviteButton->setImage(ui::Image::named("invite_icon"), ui::ControlState::Normal);
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(inviteButton), false);
    inviteButton->addTarget(this, "inviteFriends", ui::ControlEvents::TouchUpInside);
}

void TrainerFilter::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    checkForRating();
}

void TrainerFilter::checkForRating() {
    std::weak_ptr<TrainerFilter> weakSelf = std::static_pointer_cast<TrainerFilter>(shared_from_this());
    User::getReview(user()->accessToken, [weakSelf](const std::optional<std::string>&,
                                                     const std::optional<net::JSON>& session,
                                                     const std::optional<net::Error>&) {
        auto self = weakSelf.lock();
        if (!self || !session || !session->is_object()) return;
        auto& rate = *self->rate;
        if (auto id = session->find("id"); id != session->end())
            rate.event_id = id->is_string() ? id->get<std::string>() : id->dump();
        rate.rateTrainerHeader->name->setText(Reply::text(*session, "firstname").value_or(""));
        rate.rateTrainerHeader->photo->setImage(PhotoDownload::placeholder());
        if (auto avatar = Reply::text(*session, "avatarUrl")) {
            auto header = rate.rateTrainerHeader;
            PhotoDownload::fetch(PhotoDownload::address(*avatar), header,
                                 [header](std::shared_ptr<ui::Image> photo) { header->photo->setImage(photo); },
                                 [](const auto&, const auto&) {});
        }
        if (self->presentedViewController() || self->rate->parentViewController()) return;
        self->presentViewController(ui::NavigationController::make(self->rate), true);
    });
}

void TrainerFilter::inviteFriends() {
    invite->headerLabel->setText(sharePage());
    invite->messageVC->setBody(shareSMS());
    presentViewController(ui::NavigationController::make(invite), true);
}

}  // namespace trevalyne
