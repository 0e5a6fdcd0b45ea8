#pragma once
// The first screen after the introduction: background, logo, "Log In" and
// "Get Started". Every appearance checks the connection, sends the start-up
// loads, resumes a stored sign-in and offers an update when the backend
// knows a newer version.
#include <memory>
#include <string>

#include "ui/ImageView.h"
#include "ui/ViewController.h"

namespace trevalyne {

class RoundedRectangleButton;

// Whether `newest` is a later version than `installed`: dot-separated parts
// compared as numbers from the left, a missing part counting as 0.
bool isNewerVersion(const std::string& newest, const std::string& installed);

class StartScreen : public ui::ViewController {
public:
    StartScreen();

    std::shared_ptr<ui::ImageView> background = std::make_shared<ui::ImageView>();
    std::shared_ptr<ui::ImageView> logo = std::make_shared<ui::ImageView>();
    std::shared_ptr<RoundedRectangleButton> loginButton;
    std::shared_ptr<RoundedRectangleButton> getStartedButton;
    // Bottom of "Log In" above the screen's bottom, top of the logo below its top.
    double buttonPosition = 120;
    double logoPosition = 114;

    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void checkConnection();
    void getData();
    void displayAlert();
    void getStarted();
    void login();
    void checkForAppUpdate();

    // The store page the update prompt opens.
    static std::string appStoreLink();
};

}  // namespace trevalyne
