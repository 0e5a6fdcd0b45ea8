#pragma once
// The window: root of a view hierarchy, holder of the first responder and
// entry point of touches from the host or the test driver.
#include <memory>
#include <vector>

#include "foundation/Object.h"
#include "foundation/RunLoop.h"
#include "ui/View.h"

namespace ui {

enum class TouchPhase { Began, Moved, Ended, Cancelled };

class Window : public View {
public:
    Window();  // the main screen's bounds
    explicit Window(const Rect& frame);
    ~Window() override;

    // Becomes the application's key window and shows.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    Window* window() const override { return const_cast<Window*>(this); }

    // The root controller is opaque here; its owner attaches its view.
    std::shared_ptr<foundation::Object> rootViewControllerObject() const { return rootController_; }
    void setRootViewControllerObject(std::shared_ptr<foundation::Object> controller) {
        rootController_ = std::move(controller);
    }
    // Replaces the root view, which is sized to the window.
    void setRootView(ViewPtr view);
    ViewPtr rootView() const { return rootView_; }

    // One first responder per window.
    Responder* firstResponder() const { return firstResponder_.get(); }
    void setFirstResponder(Responder* responder) { firstResponder_ = responder; }
    // Asks the first responder to resign; true when none is left.
    bool endEditing();

    // Touch delivery, point in window coordinates.
    void sendTouch(TouchPhase phase, Point windowPoint);
    // The view the current touch started on (null between touches).
    View* touchedView() const { return touchView_.get(); }

    void layoutSubviews() override;
    std::string className() const override { return "Window"; }

private:
    void finishTouch(Point p, bool cancelled);
    void clearTouch();

    std::shared_ptr<foundation::Object> rootController_;
    ViewPtr rootView_;
    foundation::Weak<Responder> firstResponder_;

    // The touch in progress.
    foundation::Weak<View> touchView_;
    std::vector<std::shared_ptr<GestureRecognizer>> candidates_;
    std::shared_ptr<GestureRecognizer> claimed_;  // a long press that began
    bool touchSwallowed_ = false;
    bool touchDown_ = false;
};

using WindowPtr = std::shared_ptr<Window>;

}  // namespace ui
