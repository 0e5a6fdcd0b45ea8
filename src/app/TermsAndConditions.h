#pragma once
// The terms page, shown modally in its own navigation controller and closed
// with the bar's stop item.
#include <memory>

#include "ui/ViewController.h"
#include "ui/WebView.h"

namespace trevalyne {

class TermsAndConditions : public ui::ViewController {
public:
    TermsAndConditions();

    std::shared_ptr<ui::WebView> terms = std::make_shared<ui::WebView>();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void close();
};

}  // namespace trevalyne
