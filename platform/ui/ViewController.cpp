/*
 * Handles lazy view loading, modal presentation and dismissal, and the appearance state machine.
 * Presentations are recorded on the outermost ancestor (the presentation host). The host owns what
 * it presents through a strong link, and the presented controller points back weakly. Each
 * transition changes the links and the window's views at once and calls the will-callbacks through
 * beginAppearanceTransition. It then passes the affected controllers to finishTransition, which
 * ends their appearance and runs the completion on a main run loop timer. A request made while the
 * host holds presentations, or an alert asked behind a front alert, is queued as a closure and
 * replayed later.
 */
#include "ui/ViewController.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>
#include <utility>

#include "foundation/RunLoop.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"

namespace ui {

// The default root view: runs the controller's layout hooks around its own
// layout pass.
class ControllerRootView : public View {
public:
    // The controller is held weakly, so a view that outlives its controller still lays out and
    // only skips the hooks.
    ControllerRootView(ViewController* controller, const Rect& frame) : View(frame), controller_(controller) {}
    void layoutSubviews() override {
        ViewController* c = controller_.get();
        if (c) {
            c->layoutContainer();
            c->viewWillLayoutSubviews();
        }
        View::layoutSubviews();
        // The controller is read again after the base pass, because the hooks or the layout may
        // have let it go.
        if ((c = controller_.get())) c->viewDidLayoutSubviews();
    }

private:
    foundation::Weak<ViewController> controller_;
};

namespace {

// Appearing counts as in view, so a second appearance is ignored while one is under way, and a
// disappearance may start partway through.
bool inView(ViewController::Appearance a) {
    return a == ViewController::Appearance::Appeared || a == ViewController::Appearance::Appearing;
}

}  // namespace

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

ViewPtr ViewController::view() {
    // loadingView_ stops a re-entrant view() call from inside loadView from loading again; such a
    // call returns whatever view_ holds at that moment, which may be null.
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        // A loadView override that sets no view still gets the default root view, sized to the
        // main screen.
        if (!view_) setView(std::make_shared<ControllerRootView>(this, Screen::main().bounds()));
        loadingView_ = false;
        // viewDidLoad runs after the flag is cleared, so calling view() from it returns the loaded
        // view.
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(ViewPtr view) { view_ = std::move(view); }

void ViewController::loadView() { setView(std::make_shared<ControllerRootView>(this, Screen::main().bounds())); }

void ViewController::setTitle(const std::string& title) {
    title_ = title;
    navigationItem().setTitle(title);
}

NavigationController* ViewController::navigationController() const {
    // The walk starts from the parent rather than from this controller.
    for (ViewController* c = parent_.get(); c; c = c->parent_.get())
        if (auto* nav = dynamic_cast<NavigationController*>(c)) return nav;
    return nullptr;
}

ViewController* ViewController::presentationHost() {
    ViewController* c = this;
    while (ViewController* p = c->parent_.get()) c = p;
    return c;
}

const ViewController* ViewController::presentationHost() const {
    return const_cast<ViewController*>(this)->presentationHost();
}

ViewController* ViewController::presentingViewController() const {
    // This returns the first presenting link found on this controller or an ancestor, since only
    // the host carries that link for its children.
    for (const ViewController* c = this; c; c = c->parent_.get())
        if (ViewController* p = c->presenting_.get()) return p;
    return nullptr;
}

ViewController* ViewController::presentedViewController() const { return presentationHost()->presented_.get(); }

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
    if (!controller) return;
    ViewController* host = presentationHost();
    // While the host holds presentations, the request is stored as a closure that
    // releasePresentations replays. The caller is kept weakly and the controller strongly.
    if (host->holdPresentations_ > 0) {
        std::weak_ptr<ViewController> self = weak_from_this();
        // waitingTurn_ lets dismissViewControllerAnimated on the waiting controller cancel it: the
        // closure then finds the flag already cleared and does nothing.
        controller->waitingTurn_ = true;
        host->heldPresentations_.push_back([self, controller, animated, completion]() mutable {
            if (!std::exchange(controller->waitingTurn_, false)) return;
            if (auto caller = self.lock()) caller->presentViewController(controller, animated, std::move(completion));
        });
        return;
    }
    if (host->presented_) {
        ViewController* front = host->presented_.get();
        while (front->presented_) front = front->presented_.get();
        // An alert asked while another alert is in front queues on that front alert, not on the
        // host. The queued closures run after that alert's dismissal finishes, in the order they
        // were pushed.
        if (controller->isAlert() && front->isAlert() && controller.get() != front) {
            std::weak_ptr<ViewController> self = weak_from_this();
            controller->waitingTurn_ = true;
            front->waitingAlerts_.push_back([self, controller, animated, completion]() mutable {
                // Dismissed before its turn: it never shows.
                if (!std::exchange(controller->waitingTurn_, false)) return;
                if (auto caller = self.lock()) caller->presentViewController(controller, animated, std::move(completion));
            });
            return;
        }
        foundation::print("Warning: Attempt to present " + controller->description() + " on " + description() +
                          " which is already presenting " + host->presented_->description());
        return;
    }
    // This refuses a controller that already has a presenting link or a parent, or that is the
    // host itself.
    if (controller->presenting_ || controller->parent_ || controller.get() == host) {
        foundation::print("Warning: Attempt to present " + controller->description() + " on " + description() +
                          " which is already shown elsewhere");
        return;
    }
    // The presented view goes straight into the host's window, so a host with no view in a window
    // cannot present.
    Window* window = host->view_ ? host->view_->window() : nullptr;
    if (!window) {
        foundation::print("Warning: Attempt to present " + controller->description() + " on " + description() +
                          " whose view is not in the window hierarchy!");
        return;
    }

    // The links are set before the view loads, so viewDidLoad already sees its presenting
    // controller.
    host->presented_ = controller;
    controller->presenting_ = host;
    controller->beingPresented_ = true;
    auto keep = controller;
    // The new controller holds its own presentations, so any it asks for while loading or
    // appearing wait until its appearance transition has begun.
    controller->holdPresentations();
    ViewPtr view = controller->view();
    view->setFrame(window->bounds());
    window->addSubview(view);

    std::vector<std::shared_ptr<ViewController>> ending;
    // Only FullScreen covers the host: the host gets will-disappear and its view leaves the
    // window. The other styles leave the host in view.
    const bool covers = controller->modalPresentationStyle == ModalPresentationStyle::FullScreen;
    if (covers && inView(host->appearance_)) {
        host->beginAppearanceTransition(false, animated);
        ending.push_back(host->shared_from_this());
    }
    if (covers && host->view_ && host->view_->superview() == window) host->view_->removeFromSuperview();
    controller->beginAppearanceTransition(true, animated);
    ending.push_back(controller);
    // The host is listed before the controller, so it hears did-disappear before the controller
    // hears did-appear.
    finishTransition(std::move(ending), std::move(completion), animated);
    keep->releasePresentations();
}

void ViewController::releasePresentations() {
    // Only the release that brings the count to zero replays. The list is moved out and cleared
    // first, so a replayed request that is held again goes into a fresh list.
    if (holdPresentations_ > 0 && --holdPresentations_ == 0) {
        auto held = std::move(heldPresentations_);
        heldPresentations_.clear();
        for (auto& present : held) present();
    }
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    // A controller still waiting its turn is taken out of the line: its queued closure sees the
    // cleared flag and does nothing, and no completion runs.
    if (std::exchange(waitingTurn_, false)) return;
    ViewController* host = presentationHost();
    std::shared_ptr<ViewController> target;
    // The target is what the host presents, or else the host itself when it is presented. The
    // whole chain from the target forward is dismissed.
    if (host->presented_) target = host->presented_;
    else if (host->presenting_) target = host->shared_from_this();
    else return;
    ViewController* presenter = target->presenting_.get();
    if (!presenter) return;
    std::shared_ptr<ViewController> presenterRef = presenter->shared_from_this();

    std::vector<std::shared_ptr<ViewController>> chain;
    for (auto c = target; c; c = c->presented_) chain.push_back(c);
    Window* window = target->view_ ? target->view_->window() : nullptr;

    // The presenter's view comes back first, so that its screen is in the
    // window when it hears it is about to appear.
    const bool presenterReturns = !inView(presenter->appearance_);
    // The presenter's view is put back only when the presenter was out of view and its view has no
    // superview. It goes below the target's view, so the dismissing view stays on top until it is
    // removed.
    if (presenterReturns && window && presenter->view_ && !presenter->view_->superview())
        window->insertSubviewBelow(presenter->view_, target->view_.get());

    std::vector<std::shared_ptr<ViewController>> ending;
    // Will-disappear runs from the frontmost presentation back to the target.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->beingDismissed_ = true;
        if (inView((*it)->appearance_)) {
            (*it)->beginAppearanceTransition(false, animated);
            ending.push_back(*it);
        }
    }
    if (presenterReturns) {
        presenter->beginAppearanceTransition(true, animated);
        ending.push_back(presenterRef);
    }
    // Links are cut and views removed at once, before any did-callback. The chain vector keeps
    // each controller alive meanwhile.
    for (auto& c : chain) {
        if (c->view_) c->view_->removeFromSuperview();
        c->presenting_ = nullptr;
        c->presented_.reset();
    }
    if (presenter->presented_ == target) presenter->presented_.reset();

    // Alerts that waited behind a dismissed one come once it has gone.
    std::vector<std::function<void()>> waiting;
    for (auto& c : chain)
        for (auto& present : std::exchange(c->waitingAlerts_, {})) waiting.push_back(std::move(present));
    // When the timer fires, the beingDismissed_ flags clear first, then the caller's completion
    // runs, then each queued alert is asked again from its own caller.
    auto done = [chain, completion = std::move(completion), waiting = std::move(waiting)]() {
        for (auto& c : chain) c->beingDismissed_ = false;
        if (completion) completion();
        for (const auto& present : waiting) present();
    };
    finishTransition(std::move(ending), std::move(done), animated);
}

void ViewController::finishTransition(std::vector<std::shared_ptr<ViewController>> ending,
                                      std::function<void()> completion, bool animated) {
    // The delay is TransitionDuration (0.35 s) when animated and 0 otherwise. The closure holds
    // shared pointers, so every controller lives until its did-callback.
    foundation::RunLoop::main().schedule(animated ? TransitionDuration : 0,
                                         [ending = std::move(ending), completion = std::move(completion)]() {
                                             for (auto& c : ending) {
                                                 c->endAppearanceTransition();
                                                 // beingPresented_ is cleared for every listed
                                                 // controller, whichever way it moved.
                                                 c->beingPresented_ = false;
                                             }
                                             if (completion) completion();
                                         });
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        // A repeated call in the same direction returns before touching state, callbacks or
        // children.
        if (inView(appearance_)) return;
        appearance_ = Appearance::Appearing;
        // The flag is kept for the matching did-callback in endAppearanceTransition.
        lastAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (!inView(appearance_)) return;
        appearance_ = Appearance::Disappearing;
        lastAnimated_ = animated;
        viewWillDisappear(animated);
    }
    for (ViewController* child : appearanceChildren()) child->beginAppearanceTransition(appearing, animated);
}

namespace {

// Scroll views on show whose content is taller than their area.
void flashScrollingViews(View& view) {
    // Hidden views, views with alpha below 0.01, and everything beneath them are skipped.
    if (view.isHidden() || view.alpha() < 0.01) return;
    if (auto* scroll = dynamic_cast<ScrollView*>(&view)) {
        if (scroll->isScrollEnabled() && scroll->scrollsVertically() && scroll->showsVerticalScrollIndicator())
            scroll->flashScrollIndicators();
    }
    for (const auto& sub : view.subviews())
        if (sub) flashScrollingViews(*sub);
}

}  // namespace

void ViewController::endAppearanceTransition() {
    // Only a pending transition ends; from Appeared or Disappeared the call returns before
    // reaching the children.
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(lastAnimated_);
        // Content taller than its scroll area tells so as the screen comes:
        // the indicator shows for a moment. Screens that hold others leave
        // it to them.
        if (appearanceChildren().empty()) {
            // viewIfLoaded is used so that ending never loads a view. Layout runs first so the
            // scroll views are sized before they flash.
            if (View* root = viewIfLoaded(); root && root->window()) {
                root->layoutIfNeeded();
                flashScrollingViews(*root);
            }
        }
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(lastAnimated_);
    } else {
        return;
    }
    for (ViewController* child : appearanceChildren()) child->endAppearanceTransition();
}

void ViewController::setAsRootOf(Window& window) {
    std::shared_ptr<ViewController> old = rootOf(window);
    // Setting the current root again does nothing.
    if (old.get() == this) return;
    auto self = shared_from_this();
    // Holding presentations makes requests from viewDidLoad wait until the new root has begun to
    // appear.
    holdPresentations();
    ViewPtr newView = view();
    std::vector<std::shared_ptr<ViewController>> ending;
    if (old) {
        std::vector<std::shared_ptr<ViewController>> chain;
        for (auto c = old->presented_; c; c = c->presented_) chain.push_back(c);
        // The old root's presentation chain is torn down from the front, without animation. Each
        // link is cut, and each view is removed whether or not it was in view.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if (inView((*it)->appearance_)) {
                (*it)->beginAppearanceTransition(false, false);
                ending.push_back(*it);
            }
            if ((*it)->view_) (*it)->view_->removeFromSuperview();
            (*it)->presenting_ = nullptr;
            (*it)->presented_.reset();
        }
        old->presented_.reset();
        if (inView(old->appearance_)) {
            old->beginAppearanceTransition(false, false);
            ending.push_back(old);
        }
        if (old->view_ && old->view_->superview() == &window) old->view_->removeFromSuperview();
    }
    window.setRootViewControllerObject(self);
    window.setRootView(newView);
    beginAppearanceTransition(true, false);
    ending.push_back(self);
    // Even without animation, the did-callbacks wait for the next run loop turn.
    finishTransition(std::move(ending), {}, false);
    releasePresentations();
}

std::shared_ptr<ViewController> ViewController::rootOf(const Window& window) {
    return std::dynamic_pointer_cast<ViewController>(window.rootViewControllerObject());
}

std::string ViewController::controllerClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, freed below. On failure the mangled name is used
    // instead.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    const auto colon = name.rfind("::");
    // Only the part after the last "::" is kept: "ui::NavigationController" becomes
    // "NavigationController".
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

std::string ViewController::description() const {
    char address[32];
    // The %p address takes well under the 32-byte buffer on common platforms, and snprintf
    // truncates beyond it.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    std::string out = "<";
    out += controllerClassName();
    out += ": ";
    out += address;
    out += ">";
    return out;
}

}  // namespace ui
