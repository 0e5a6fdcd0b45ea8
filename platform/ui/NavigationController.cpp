/*
 * Keeps a stack of child controllers and drives the bar, the top view and appearance callbacks
 * from it. Each stack change goes through transition, which loads the new top's view, swaps views
 * through installTop, updates the bar's items, begins appearance transitions for the old and new
 * tops and detaches removed children. The matching end calls are scheduled on the main run loop
 * after TransitionDuration, or 0 when not animated. layoutContainer sizes the bar and top view
 * and, through adjustScrollInsets, shifts the top's scroll view inset by the bar's height while
 * content lies under a translucent bar.
 */
#include "ui/NavigationController.h"

#include <algorithm>

#include "foundation/RunLoop.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/WebView.h"

namespace ui {

namespace {

bool inView(ViewController::Appearance a) {
    // Children get appearance calls only while this controller is appearing or has appeared.
    return a == ViewController::Appearance::Appeared || a == ViewController::Appearance::Appearing;
}

}  // namespace

NavigationController::NavigationController() : bar_(std::make_shared<NavigationBar>()) {
    foundation::Weak<NavigationController> self(this);
    // The bar is owned here, so its back action holds this controller only weakly.
    bar_->setBackAction([self]() {
        if (NavigationController* nav = self.get()) nav->popViewControllerAnimated(true);
    });
}

NavigationController::NavigationController(std::shared_ptr<ViewController> root) : NavigationController() {
    // A root already shown elsewhere is refused, leaving the stack empty; nothing is shown yet, so
    // no appearance calls are made.
    if (!root) return;
    if (root->parentViewController() || root->presentingViewController()) {
        foundation::print("Warning: Attempt to push " + root->description() + " which is already shown elsewhere");
        return;
    }
    root->setParent(this);
    stack_.push_back(std::move(root));
    updateBar();
}

NavigationController::~NavigationController() {
    // Detaches the bar from the items; only children still parented here are released.
    bar_->setItems(nullptr, nullptr);
    bar_->setBackAction({});
    for (auto& c : stack_)
        if (c->parentViewController() == this) c->setParent(nullptr);
}

void NavigationController::loadView() {
    ViewController::loadView();
    // The bar goes in first; installTop puts the top view beneath it at index 0.
    view()->addSubview(bar_);
    installTop();
}

std::vector<ViewController*> NavigationController::appearanceChildren() const {
    if (stack_.empty()) return {};
    // Only the top child gets appearance calls.
    return {stack_.back().get()};
}

ViewController* NavigationController::visibleViewController() const {
    if (ViewController* p = presentedViewController()) return p;
    return topViewController();
}

void NavigationController::layoutContainer() {
    View* root = viewIfLoaded();
    if (!root) return;
    const Rect b = root->bounds();
    bar_->setFrame({0, NavigationBar::StatusBarHeight, b.width(), NavigationBar::Height});
    bar_->setHidden(barHidden_);
    if (ViewController* top = topViewController()) {
        if (View* v = top->viewIfLoaded(); v && v->superview() == root) {
            // A visible opaque bar puts the view at y = 64: a 480-high root gives {0, 64, w, 416};
            // otherwise the view starts at 0, under the bar.
            const double y = (!barHidden_ && !bar_->isTranslucent()) ? NavigationBar::StatusBarHeight + NavigationBar::Height : 0;
            v->setFrame({0, y, b.width(), b.height() - y});
            adjustScrollInsets(*top, *v);
        }
    }
}

void NavigationController::adjustScrollInsets(ViewController& top, View& root) {
    // A web view's page scrolls in a scroll view of its own, which is inset
    // like any other so that the page's top shows below the bar.
    auto scrollOf = [](View* view) -> ScrollView* {
        if (auto* scroll = dynamic_cast<ScrollView*>(view)) return scroll;
        if (auto* web = dynamic_cast<WebView*>(view)) return &web->scrollView();
        return nullptr;
    };
    auto* scroll = scrollOf(&root);
    // Looks only at the root view itself and then at its first subview.
    if (!scroll && !root.subviews().empty()) scroll = scrollOf(root.subviews().front().get());
    if (!scroll) return;
    // addedTopInset_ is what this code has added to that scroll view; a new scroll view starts
    // from 0 so that an old amount is not removed from it.
    if (top.insetScrollView_.get() != scroll) {
        top.insetScrollView_ = scroll;
        top.addedTopInset_ = 0;
    }
    const bool under = top.automaticallyAdjustsScrollViewInsets && !barHidden_ && bar_->isTranslucent();
    const double wanted = under ? NavigationBar::StatusBarHeight + NavigationBar::Height : 0;
    // Only the difference is applied, so repeated layouts do not stack and other insets stay: top
    // 10 becomes 74 under a translucent bar, then 10 again when the bar is hidden.
    const double delta = wanted - top.addedTopInset_;
    if (delta == 0) return;
    top.addedTopInset_ = wanted;
    EdgeInsets inset = scroll->contentInset();
    // A view scrolled exactly to the top stays at the top of the new inset; any other offset is
    // left as it is.
    const bool atTop = scroll->contentOffset().y == -inset.top;
    inset.top += delta;
    scroll->setContentInset(inset);
    EdgeInsets indicators = scroll->scrollIndicatorInsets();
    indicators.top += delta;
    scroll->setScrollIndicatorInsets(indicators);
    if (atTop) scroll->setContentOffset({scroll->contentOffset().x, -inset.top});
}

void NavigationController::installTop() {
    View* root = viewIfLoaded();
    if (!root) return;
    ViewController* top = topViewController();
    ViewPtr topView = top ? top->view() : nullptr;
    // Collected first, as removing views while walking subviews would change the list.
    std::vector<ViewPtr> stale;
    for (const ViewPtr& v : root->subviews())
        if (v != bar_ && v != topView) stale.push_back(v);
    for (const ViewPtr& v : stale) v->removeFromSuperview();
    // The top view goes at index 0 and the bar is raised, so the bar always covers it.
    if (topView && topView->superview() != root) root->insertSubview(topView, 0);
    root->bringSubviewToFront(bar_.get());
    layoutContainer();
    updateBar();
}

void NavigationController::updateBar() {
    ViewController* top = stack_.empty() ? nullptr : stack_.back().get();
    // The item below feeds the bar's back button.
    ViewController* below = stack_.size() < 2 ? nullptr : stack_[stack_.size() - 2].get();
    bar_->setItems(top ? &top->navigationItem() : nullptr, below ? &below->navigationItem() : nullptr);
}

void NavigationController::transition(std::shared_ptr<ViewController> leaving,
                                      std::vector<std::shared_ptr<ViewController>> removed, bool animated) {
    std::shared_ptr<ViewController> arriving = stack_.empty() ? nullptr : stack_.back();
    std::shared_ptr<ViewController> host = presentationHost()->shared_from_this();
    // The host is kept alive by its shared pointer while its presentations are held for the
    // change.
    host->holdPresentations();
    if (arriving && isViewLoaded()) arriving->view();  // loads before anyone hears of the move
    installTop();
    updateBar();

    std::vector<std::shared_ptr<ViewController>> ending;
    // Skipped when the top is unchanged, e.g. setViewControllers keeping the same last controller.
    if (inView(appearance()) && leaving != arriving) {
        if (leaving) {
            leaving->beginAppearanceTransition(false, animated);
            ending.push_back(leaving);
        }
        if (arriving) {
            arriving->beginAppearanceTransition(true, animated);
            ending.push_back(arriving);
        }
    }
    // Only children still parented here and no longer in the stack lose their parent.
    for (auto& c : removed)
        if (c->parentViewController() == this && std::find(stack_.begin(), stack_.end(), c) == stack_.end())
            c->setParent(nullptr);
    if (!ending.empty()) {
        // The controllers are captured by value so they live until the end calls run, which always
        // come later on the run loop, even with no delay.
        foundation::RunLoop::main().schedule(animated ? TransitionDuration : 0, [ending = std::move(ending)]() {
            for (auto& c : ending) c->endAppearanceTransition();
        });
    }
    host->releasePresentations();
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    if (!controller) return;
    // Refuses a controller that has a parent, is presented, or is this controller.
    if (controller->parentViewController() || controller->presentingViewController() || controller.get() == this) {
        foundation::print("Warning: Attempt to push " + controller->description() + " which is already shown elsewhere");
        return;
    }
    std::shared_ptr<ViewController> leaving = stack_.empty() ? nullptr : stack_.back();
    controller->setParent(this);
    stack_.push_back(controller);
    transition(std::move(leaving), {}, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    // The root is never popped.
    if (stack_.size() < 2) return nullptr;
    std::shared_ptr<ViewController> leaving = stack_.back();
    stack_.pop_back();
    transition(leaving, {leaving}, animated);
    return leaving;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.size() < 2) return {};
    return popToViewController(stack_.front().get(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(ViewController* controller,
                                                                                       bool animated) {
    auto it = std::find_if(stack_.begin(), stack_.end(), [&](const auto& c) { return c.get() == controller; });
    // Nothing happens when the controller is missing or already on top; popping to A in [A, B, C]
    // returns [B, C], with C leaving.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    std::vector<std::shared_ptr<ViewController>> removed(it + 1, stack_.end());
    std::shared_ptr<ViewController> leaving = stack_.back();
    stack_.erase(it + 1, stack_.end());
    transition(std::move(leaving), removed, animated);
    return removed;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    std::vector<std::shared_ptr<ViewController>> next;
    for (auto& c : controllers) {
        // Nulls and repeats are skipped; controllers already in the stack pass even though they
        // have a parent.
        if (!c || std::find(next.begin(), next.end(), c) != next.end()) continue;
        const bool ours = std::find(stack_.begin(), stack_.end(), c) != stack_.end();
        if (!ours && (c->parentViewController() || c->presentingViewController() || c.get() == this)) {
            foundation::print("Warning: Attempt to push " + c->description() + " which is already shown elsewhere");
            continue;
        }
        next.push_back(c);
    }
    std::shared_ptr<ViewController> leaving = stack_.empty() ? nullptr : stack_.back();
    std::vector<std::shared_ptr<ViewController>> removed;
    for (auto& c : stack_)
        if (std::find(next.begin(), next.end(), c) == next.end()) removed.push_back(c);
    // Every kept controller is given this parent again, including ones already here.
    for (auto& c : next) c->setParent(this);
    stack_ = std::move(next);
    transition(std::move(leaving), std::move(removed), animated);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    (void)animated;
    barHidden_ = hidden;
    bar_->setHidden(hidden);
    layoutContainer();
}

}  // namespace ui
