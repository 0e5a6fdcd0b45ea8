#pragma once
// A screen: owns a view (loaded on first use) and gets appearance callbacks
// when containers and presentations show or hide it.
//
// Transition rule: a push, pop, presentation or dismissal changes the model
// at once (stack, presented controller, views in the window) and calls the
// will-callbacks synchronously, leaving screen first; the did-callbacks and
// the completion run on a main run loop timer when the transition ends,
// TransitionDuration seconds later when animated, at the next turn when not.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "ui/NavigationItem.h"
#include "ui/View.h"

namespace ui {

class NavigationController;
class Window;

constexpr double TransitionDuration = 0.35;

enum class ModalPresentationStyle { FullScreen, OverFullScreen, OverCurrentContext };
enum class ModalTransitionStyle { CoverVertical, CrossDissolve, FlipHorizontal };
enum class StatusBarStyle { Default, LightContent };

class ViewController : public foundation::Object, public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The root view, loaded (loadView, then viewDidLoad) on first access.
    ViewPtr view();
    View* viewIfLoaded() const { return view_.get(); }
    bool isViewLoaded() const { return view_ != nullptr; }
    // Replaces the root view (loadView overrides call this).
    void setView(ViewPtr view);
    // Default: a plain view with the screen's bounds and no background.
    virtual void loadView();

    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    // Around every layout pass of the default root view.
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}

    // The title also becomes the navigation item's title.
    const std::string& title() const { return title_; }
    virtual void setTitle(const std::string& title);
    virtual NavigationItem& navigationItem() { return navigationItem_; }

    // Containment and presentation links (non-owning upwards).
    ViewController* parentViewController() const { return parent_.get(); }
    // The nearest navigation controller among this controller and its parents.
    NavigationController* navigationController() const;
    // The controller that presented this one or one of its parents.
    ViewController* presentingViewController() const;
    // What this controller (or the container that presents for it) shows modally.
    ViewController* presentedViewController() const;

    // Presentations are made by the outermost container of this controller.
    // Refused with one console warning (and no completion) when that
    // container already presents something or is not in a window. Alerts
    // wait their turn instead: an alert asked for while an alert is in front
    // is presented (from the same caller, if it still lives) once that one
    // has been dismissed, in the order they were asked for.
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this controller presents; else the presentation that
    // holds this controller; else, for a presentation still waiting its
    // turn, takes it out of the line; else does nothing (no completion).
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // Whether a scroll view at the root (the root view itself, or its first
    // subview) gets its top inset from a shown translucent navigation bar
    // above it: a top content inset of the bar's bottom edge (64) and, when
    // it rested at the top, the offset that shows its content below the bar.
    bool automaticallyAdjustsScrollViewInsets = true;

    ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle modalTransitionStyle = ModalTransitionStyle::CoverVertical;
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    // An alert waits its turn behind another alert rather than being refused.
    virtual bool isAlert() const { return false; }

    // Makes this controller the window's root: its view fills the window and
    // it appears. A previous root (and what it presents) disappears.
    void setAsRootOf(Window& window);
    static std::shared_ptr<ViewController> rootOf(const Window& window);

    // "<ClassName: 0x...>" for console messages.
    std::string description() const;
    // The class name without namespace.
    std::string controllerClassName() const;

    // Appearance state, driven by containers, windows and presentations.
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance() const { return appearance_; }
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

protected:
    // Children that appear and disappear with this controller.
    virtual std::vector<ViewController*> appearanceChildren() const { return {}; }
    // Containers frame their children's views here, before viewWillLayoutSubviews.
    virtual void layoutContainer() {}
    void setParent(ViewController* parent) { parent_ = parent; }
    // While held, presentations asked of this controller (or its children)
    // wait until release: a screen that presents from viewDidLoad while it
    // is being pushed first hears that it appears, then that it is covered.
    void holdPresentations() { ++holdPresentations_; }
    void releasePresentations();
    friend class NavigationController;
    friend class ControllerRootView;

private:
    ViewController* presentationHost();
    const ViewController* presentationHost() const;
    void finishTransition(std::vector<std::shared_ptr<ViewController>> ending, std::function<void()> completion,
                          bool animated);

    ViewPtr view_;
    bool loadingView_ = false;
    // The top inset this controller's container added to a root scroll view.
    foundation::Weak<View> insetScrollView_;
    double addedTopInset_ = 0;
    std::string title_;
    NavigationItem navigationItem_;
    foundation::Weak<ViewController> parent_;
    foundation::Weak<ViewController> presenting_;
    std::shared_ptr<ViewController> presented_;
    Appearance appearance_ = Appearance::Disappeared;
    bool lastAnimated_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    int holdPresentations_ = 0;
    std::vector<std::function<void()>> heldPresentations_;
    // Alerts asked for while this alert was in front: presented once it has
    // been dismissed.
    std::vector<std::function<void()>> waitingAlerts_;
    // This controller waits its turn (held, or an alert behind another).
    bool waitingTurn_ = false;
};

using ViewControllerPtr = std::shared_ptr<ViewController>;

}  // namespace ui
