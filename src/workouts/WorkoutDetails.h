#pragma once
// The read-only "Session Details" screen of one booked workout. The workout
// list fills the photo and value labels and hides the rows that do not apply
// (alpha 0) before it pushes the screen.
#include <memory>

#include "ui/ContentScrollView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

namespace trevalyne {

class WorkoutDetails : public ui::ViewController {
public:
    WorkoutDetails();

    ui::ImageViewPtr photo = std::make_shared<ui::ImageView>();
    ui::LabelPtr name = std::make_shared<ui::Label>();
    ui::LabelPtr dateLabel = std::make_shared<ui::Label>();
    ui::LabelPtr date = std::make_shared<ui::Label>();
    ui::LabelPtr locationLabel = std::make_shared<ui::Label>();
    ui::LabelPtr location = std::make_shared<ui::Label>();
    ui::LabelPtr classSizeLabel = std::make_shared<ui::Label>();
    ui::LabelPtr classSize = std::make_shared<ui::Label>();
    ui::LabelPtr classTypeLabel = std::make_shared<ui::Label>();
    ui::LabelPtr classType = std::make_shared<ui::Label>();
    ui::LabelPtr commentsLabel = std::make_shared<ui::Label>();
    ui::LabelPtr comments = std::make_shared<ui::Label>();
    ui::LabelPtr additionalCommentsLabel = std::make_shared<ui::Label>();
    ui::LabelPtr additionalComments = std::make_shared<ui::Label>();
    ui::LabelPtr ratingLabel = std::make_shared<ui::Label>();
    ui::LabelPtr rating = std::make_shared<ui::Label>();
    // Holds the rows: a long comment scrolls into view.
    std::shared_ptr<ContentScrollView> scrollView = std::make_shared<ContentScrollView>();
    double headerSize = 18;
    double textSize = 16;
    double imageSize = 110;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void makePhoto();
    void trainerInfo();
    void makeClassType();
    void makeDate();
    void makeLocation();
    void makeClassSize();
    void makeRating();
    void makeComments();
    void makeAdditionalComments();
    void goBack();

private:
    // One caption and value pair, 10 points below `anchor`.
    void makeRow(ui::Label& caption, const std::string& text, double captionWidth, ui::View& anchor, ui::Label& value,
                 double valueWidth);
};

}  // namespace trevalyne
