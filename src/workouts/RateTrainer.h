#pragma once
// "Session Over": the client rates the trainer of a finished workout with one
// to five stars and an optional comment. The home screen fills `event_id` and
// the header, and presents it inside a navigation controller.
#include <array>
#include <memory>
#include <string>

#include "booking/ReviewDetailsHeader.h"
#include "ui/ContentScrollView.h"
#include "ui/Label.h"
#include "ui/NextButton.h"
#include "ui/SmallRectangleButton.h"
#include "ui/StarButton.h"
#include "ui/TextButton.h"
#include "ui/ViewController.h"
#include "workouts/TrainerRatingComments.h"

namespace trevalyne {

class RateTrainer : public ui::ViewController {
public:
    RateTrainer();

    std::shared_ptr<ReviewDetailsHeader> rateTrainerHeader = std::make_shared<ReviewDetailsHeader>();
    std::shared_ptr<NextButton> doneButton = std::make_shared<NextButton>();
    std::shared_ptr<SmallRectangleButton> leaveComment = std::make_shared<SmallRectangleButton>();
    std::shared_ptr<TrainerRatingComments> ratingCommentsPage = std::make_shared<TrainerRatingComments>();
    std::shared_ptr<ui::Label> commentsLabel = std::make_shared<ui::Label>();
    std::shared_ptr<ui::Label> comments = std::make_shared<ui::Label>();
    std::shared_ptr<TextButton> commentsButton = std::make_shared<TextButton>();
    std::string event_id;
    // Holds all but "Done": a long comment scrolls into view above it.
    std::shared_ptr<ContentScrollView> scrollView = std::make_shared<ContentScrollView>();
    std::shared_ptr<ui::Label> ratingLabel = std::make_shared<ui::Label>();
    std::shared_ptr<StarButton> star1 = std::make_shared<StarButton>();
    std::shared_ptr<StarButton> star2 = std::make_shared<StarButton>();
    std::shared_ptr<StarButton> star3 = std::make_shared<StarButton>();
    std::shared_ptr<StarButton> star4 = std::make_shared<StarButton>();
    std::shared_ptr<StarButton> star5 = std::make_shared<StarButton>();
    double starMargin = 10;
    int rating = 0;
    double headerSize = 16;
    double textSize = 15;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void leaveCommentForTrainer();
    void done();
    void rateTrainer();
    void selectStar(StarButton* star);
    void makeComments();
    // The cross: closes the screen, keeping the choice for the next time.
    void exit();

    // True from the rating request until its reply.
    bool isSending() const { return sending_; }
    // Closed without a rating going through (the cross, a refused rating):
    // the presenter, reappearing as the screen leaves, does not ask for the
    // prompt again at once. The presenter clears it.
    bool leftUnrated = false;

private:
    std::array<StarButton*, 5> stars() const;
    void showComment(const std::string& text);
    // After a rating went through: no stars, no comment, a fresh editor.
    void resetRating();
    void setBusy(bool busy);
    void ratingRefused(const std::string& why);
    // Reloads the workouts, starts afresh and dismisses the screen.
    void close();
    bool sending_ = false;
};

}  // namespace trevalyne
