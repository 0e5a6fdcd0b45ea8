/*
 * One process-wide keyboard records whether it is shown and its frame, and posts will/did show or
 * hide notifications with the begin and end frames. Text inputs drive it through the free
 * functions. beginEditing takes first responder and then shows the keyboard, and endEditing
 * releases it and then hides the keyboard. takeFirstResponder keeps a Handoff alive while the old
 * responder resigns, so that input's end of editing leaves up the keyboard the new input is about
 * to use. The visible state is shared by all windows.
 */
#include "ui/Keyboard.h"

#include "foundation/NotificationCenter.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace ui {

Keyboard& Keyboard::shared() {
    static Keyboard keyboard;
    return keyboard;
}

// The window is returned as the root; null when the view or its window is null.
View* windowRoot(const View* view) {
    if (!view || !view->window()) return nullptr;
    return view->window();
}

void Keyboard::inputDidBeginEditing(View* input) {
    // Already visible: no notifications, and the frame stays as first shown.
    if (visible_) return;
    View* root = windowRoot(input);
    if (!root) return;
    const Rect b = root->bounds();
    // Example: a window 375 wide and 667 tall gives h = 216, shown {0, 451, 375, 216}, below {0,
    // 667, 375, 216}.
    const double h = heightForScreenWidth(b.width());
    const Rect shown{0, b.height() - h, b.width(), h};
    const Rect below{0, b.height(), b.width(), h};
    visible_ = true;
    frame_ = shown;
    // Will and Did go out back to back with the same frames; nothing waits for the animation
    // duration between them.
    post(KeyboardWillShowNotification, below, shown);
    post(KeyboardDidShowNotification, below, shown);
}

void Keyboard::inputDidEndEditing(View*) {
    // A live Handoff keeps the keyboard up for the input taking over.
    if (!visible_ || handoffs_ > 0) return;
    const Rect shown = frame_;
    // The hidden frame is the last shown frame moved down by its own height, its top at the old
    // bottom edge.
    const Rect below{shown.x(), shown.maxY(), shown.width(), shown.height()};
    visible_ = false;
    post(KeyboardWillHideNotification, shown, below);
    post(KeyboardDidHideNotification, shown, below);
}

void Keyboard::post(const char* name, const Rect& begin, const Rect& end) {
    foundation::NotificationCenter::defaultCenter().post(
        name, nullptr,
        {{KeyboardFrameBeginUserInfoKey, begin},
         {KeyboardFrameEndUserInfoKey, end},
         {KeyboardAnimationDurationUserInfoKey, animationDuration}});
}

void Keyboard::reset() {
    visible_ = false;
    frame_ = {};
    handoffs_ = 0;
}

bool takeFirstResponder(View* input) {
    Window* window = input ? input->window() : nullptr;
    if (!window) return false;
    Responder* current = window->firstResponder();
    if (current == input) return true;
    if (current) {
        // The Handoff lives only through the resign call, so the resigning input's endEditing sees
        // handoffs_ > 0 and does not hide.
        Keyboard::Handoff handoff;
        // On refusal the window's first responder is left unchanged.
        if (!current->resignFirstResponder()) return false;
    }
    window->setFirstResponder(input);
    return true;
}

void releaseFirstResponder(View* input) {
    Window* window = input ? input->window() : nullptr;
    if (window && window->firstResponder() == input) window->setFirstResponder(nullptr);
}

bool beginEditing(View* input, const std::function<bool()>& shouldBegin, const std::function<void()>& didBegin) {
    // Already first responder: true without asking shouldBegin or running didBegin.
    if (input->isFirstResponder()) return true;
    if (!input->canBecomeFirstResponder()) return false;
    if (!shouldBegin()) return false;
    if (!takeFirstResponder(input)) return false;
    didBegin();
    // didBegin may have given first responder up; the keyboard shows only if input still holds it.
    if (input->isFirstResponder()) Keyboard::shared().inputDidBeginEditing(input);
    return input->isFirstResponder();
}

bool endEditing(View* input, const std::function<bool()>& shouldEnd, const std::function<void()>& didEnd) {
    if (!input->isFirstResponder()) return true;
    if (!shouldEnd()) return false;
    // Release comes before didEnd, and the keyboard is told last, so observers of didEnd already
    // see no first responder.
    releaseFirstResponder(input);
    didEnd();
    Keyboard::shared().inputDidEndEditing(input);
    return true;
}

bool holdsFirstResponder(const View* input) {
    Window* w = input->window();
    return w && w->firstResponder() == input;
}

void endEditingOnLeavingWindow(View* input, Window* newWindow) {
    // A move to a null window counts as leaving; staying in the same window does nothing.
    if (input->window() && newWindow != input->window() && input->isFirstResponder()) {
        input->resignFirstResponder();
        releaseFirstResponder(input);
    }
}

}  // namespace ui
