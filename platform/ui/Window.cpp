/*
 * Each window adds itself to the shared application when built and removes itself when destroyed,
 * sizes its root view to its own bounds, and routes one touch at a time. A touch's start hit-tests
 * the point, collects the gesture recognisers of the hit view and every view above it as
 * candidates, and tells the hit view. Moves go to those candidates and the view. The end or cancel
 * picks at most one recogniser to fire, cancels the rest, and then clears the shared touch state.
 */
#include "ui/Window.h"

#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"

namespace ui {

Window::Window() : Window(Screen::main().bounds()) {}

Window::Window(const Rect& frame) : View(frame) { Application::shared().addWindow(this); }

Window::~Window() { Application::shared().removeWindow(this); }

void Window::makeKeyAndVisible() {
    setHidden(false);
    Application::shared().makeKey(this);
    setNeedsLayout();
    // Lays out at once, so the root view takes the window's bounds before this returns.
    layoutIfNeeded();
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }

void Window::setRootView(ViewPtr view) {
    if (view == rootView_) return;
    // The old root view is removed only while it is still this window's subview; one moved
    // elsewhere is left where it is.
    if (rootView_ && rootView_->superview() == this) rootView_->removeFromSuperview();
    rootView_ = std::move(view);
    if (!rootView_) return;
    rootView_->setFrame(bounds());
    addSubview(rootView_);
}

void Window::layoutSubviews() {
    // The root view follows the window's size.
    if (rootView_ && rootView_->superview() == this && rootView_->translatesAutoresizingMaskIntoConstraints())
        rootView_->setFrame(bounds());
}

bool Window::endEditing() {
    if (Responder* r = firstResponder()) {
        r->resignFirstResponder();
        // The responder refused to resign, so editing has not ended.
        if (firstResponder() == r) return false;
    }
    return true;
}

void Window::clearTouch() {
    touchView_ = nullptr;
    candidates_.clear();
    claimed_.reset();
    touchSwallowed_ = false;
    touchDown_ = false;
}

void Window::sendTouch(TouchPhase phase, Point p) {
    switch (phase) {
        case TouchPhase::Began: {
            // A new touch while one is still down first ends the old one as cancelled.
            if (touchDown_) finishTouch(p, true);
            clearTouch();
            touchDown_ = true;
            View* hit = hitTest(p);
            if (!hit) return;
            touchView_ = hit;
            bool aboveControl = false;
            for (View* v = hit; v; v = v->superview()) {
                if (auto* control = dynamic_cast<Control*>(v)) {
                    // A disabled control takes the touch and does nothing with it.
                    if (!control->isEnabled() && !aboveControl) {
                        touchSwallowed_ = true;
                        return;
                    }
                }
                for (auto& g : v->gestureRecognizers()) {
                    // A control's own tap wins over taps of the views around it.
                    if (aboveControl && dynamic_cast<TapGestureRecognizer*>(g.get())) continue;
                    if (g->touchBegan(p)) candidates_.push_back(g);
                }
                if (dynamic_cast<Control*>(v)) aboveControl = true;
            }
            hit->touchesBegan(hit->convertPointFrom(p, nullptr));
            return;
        }
        case TouchPhase::Moved: {
            if (!touchDown_ || touchSwallowed_) return;
            // Loops over a copy, so a recogniser that changes candidates_ while handling the move
            // does not disturb the loop.
            for (auto& g : std::vector(candidates_)) g->touchMoved(p);
            if (View* v = touchView_.get()) v->touchesMoved(v->convertPointFrom(p, nullptr));
            return;
        }
        case TouchPhase::Ended:
            finishTouch(p, false);
            return;
        case TouchPhase::Cancelled:
            finishTouch(p, true);
            return;
    }
}

void Window::finishTouch(Point p, bool cancelled) {
    if (!touchDown_) return;
    if (touchSwallowed_) {
        clearTouch();
        return;
    }
    // Holds the hit view alive while recognisers and its own handlers run.
    auto keepView = touchView_.get() ? touchView_.get()->weak_from_this().lock() : nullptr;
    auto candidates = candidates_;
    View* v = touchView_.get();
    std::shared_ptr<GestureRecognizer> fired;
    if (cancelled) {
        for (auto& g : candidates) g->touchCancelled();
    } else {
        // A recogniser that already began (a long press) owns the touch.
        for (auto& g : candidates)
            if (g->state() == GestureState::Began || g->state() == GestureState::Changed) fired = g;
        // With a fired recogniser, every other candidate is cancelled. Without one, the first
        // whose touchEnded returns true fires, and the candidates after it are cancelled.
        for (auto& g : candidates) {
            if (fired && g != fired) { g->touchCancelled(); continue; }
            if (fired == g) { g->touchEnded(p); continue; }
            if (g->touchEnded(p)) fired = g;
        }
    }
    if (v) {
        if (cancelled || (fired && fired->cancelsTouchesInView)) v->touchesCancelled();
        else v->touchesEnded(v->convertPointFrom(p, nullptr));
    }
    clearTouch();
}

}  // namespace ui
