#pragma once
// A finger and keys for the offscreen view, as the engine's own test
// harness drives one: GDK events made here and handed to GTK as if the
// display server had sent them, so the engine hit tests, focuses, scrolls
// and edits by its own rules (frames, shadow roots, SVG, :hover, caret).

#include <functional>
#include <string>

#include <gtk/gtk.h>

namespace webpage {

class PageInput {
public:
    // `moved`: a swipe has gone to the engine (the page may move).
    PageInput(GtkWidget* view, std::function<void()> moved);
    ~PageInput();

    // The view takes the keyboard's focus in its window.
    void focusWindow();
    // A finger put down and lifted at (x, y) (viewport points): the pointer
    // moves there first, so what lies under it is hovered.
    void tap(double x, double y);
    // A swipe of (dx, dy) points begun with the finger at (x, y), as a
    // finger on a touch screen: the engine's own touch scrolling moves the
    // innermost box there that can move that way, else the page. `more`:
    // the rest of one swipe, which ends at a new swipe, a tap, a key or a
    // pause.
    void scroll(double x, double y, double dx, double dy, bool more);
    // The swipe in progress goes to the engine now.
    void lift();
    // Each character as a key pressed and released (the input method turns
    // those without a key of their own into text).
    void type(const std::string& text);
    void key(guint keyval);
    // Keys and taps sent to the engine so far (each counted once released).
    unsigned long long keysSent() const { return keysSent_; }
    unsigned long long tapsSent() const { return tapsSent_; }

private:
    GdkEvent* make(GdkEventType type) const;
    void moveTo(double x, double y);
    void touch(GdkEventType type, double x, double y, guint32 step);
    void send(GdkEvent* event);
    guint32 nextTime(guint32 step);

    GtkWidget* view_;
    GdkDevice* screen_ = nullptr;
    guint32 time_ = 1;
    std::function<void()> moved_;
    // The swipe in progress: where it began and how far it has gone.
    bool swiping_ = false;
    double startX_ = 0, startY_ = 0, swipeX_ = 0, swipeY_ = 0;
    guint sequence_ = 0;
    guint liftTimer_ = 0;
    unsigned long long keysSent_ = 0, tapsSent_ = 0;
};

}  // namespace webpage
