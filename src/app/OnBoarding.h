#pragma once
// The six introduction pages shown until the user leaves them once with
// "SKIP" or "Got It"; stays the root beneath the start screen afterwards.
#include <memory>
#include <string>

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/PageControl.h"
#include "ui/ScrollView.h"
#include "ui/ViewController.h"

namespace trevalyne {

class RoundedRectangleButton;

class OnBoarding : public ui::ViewController, public ui::ScrollViewDelegate {
public:
    OnBoarding();

    std::shared_ptr<ui::ImageView> background = std::make_shared<ui::ImageView>();
    std::shared_ptr<ui::ScrollView> scrollView;
    std::shared_ptr<ui::PageControl> pageControl = std::make_shared<ui::PageControl>();
    std::shared_ptr<ui::Button> skipButton = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    ui::ViewPtr screenOne, screenTwo, screenThree, screenFour, screenFive, screenSix;
    // Headings of pages 2 to 6 from the page's top, and their text size.
    double topMargin = 120;
    double textSize = 18;
    // Page 6's button, made when the pages are built.
    std::shared_ptr<RoundedRectangleButton> gotItButton;

    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLoad() override;

    void changePage(foundation::Object* sender);
    void scrollViewDidEndDecelerating(ui::ScrollView* scrollView) override;
    void createScreenOne();
    void createScreenTwo();
    void createScreenThree();
    void createScreenFour();
    void createScreenFive();
    void createScreenSix();
    void gotIt();
    void skip();

    // Whether the introduction was left once ("onboarding" is "seen").
    static bool introductionSeen();

private:
    std::shared_ptr<ui::Label> addLabel(ui::View& page, const std::string& text, const std::string& font,
                                        double size, double width);
    std::shared_ptr<ui::ImageView> addPicture(ui::View& page, const std::string& name, ui::Size size);
    // Heading at topMargin and its text just below, as pages 2 to 6 have them.
    void addHeadingAndText(ui::View& page, const std::string& heading, double headingWidth, const std::string& text,
                           double textWidth);
};

}  // namespace trevalyne
