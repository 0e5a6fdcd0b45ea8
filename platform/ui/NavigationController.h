#pragma once
// A stack of screens with a navigation bar. The top screen's view fills the
// controller's view; a translucent bar (the default) lies over it, an opaque
// one moves it below the bar.
#include <memory>
#include <vector>

#include "ui/NavigationBar.h"
#include "ui/ViewController.h"

namespace ui {

class NavigationController : public ViewController {
public:
    NavigationController();
    explicit NavigationController(std::shared_ptr<ViewController> root);
    ~NavigationController() override;
    static std::shared_ptr<NavigationController> make(std::shared_ptr<ViewController> root) {
        return std::make_shared<NavigationController>(std::move(root));
    }

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
    // Pushing a controller that is already in a container is refused with a warning.
    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Null when only the root is left.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(ViewController* controller, bool animated);

    ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
    // What this controller presents, else the top screen.
    ViewController* visibleViewController() const;

    NavigationBar* navigationBar() const { return bar_.get(); }
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    void loadView() override;

protected:
    std::vector<ViewController*> appearanceChildren() const override;
    void layoutContainer() override;

private:
    // Gives the top screen's root scroll view the inset of a translucent bar.
    void adjustScrollInsets(ViewController& top, View& root);
    // Moves from `leaving` (the old top) to the current top.
    void transition(std::shared_ptr<ViewController> leaving, std::vector<std::shared_ptr<ViewController>> removed,
                    bool animated);
    void installTop();
    void updateBar();

    std::vector<std::shared_ptr<ViewController>> stack_;
    NavigationBarPtr bar_;
    bool barHidden_ = false;
};

using NavigationControllerPtr = std::shared_ptr<NavigationController>;

}  // namespace ui
