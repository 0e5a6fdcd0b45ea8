#include "web/PageInput.h"

#include <gdk/gdkx.h>
#include <glib.h>

#include <algorithm>

namespace webpage {

namespace {

GdkSeat* seatOf(GtkWidget* widget) { return gdk_display_get_default_seat(gtk_widget_get_display(widget)); }

// A finger held still this long before it lifts: the engine then reads
// no speed from it and nothing glides on after the swipe.
constexpr guint32 kHoldMilliseconds = 300;
// A swipe with no more parts for this long has ended.
constexpr guint kSwipeEndsMilliseconds = 200;

}  // namespace

// A touch screen of the display's, as the engine's touch scrolling
// expects a finger to come from; the engine's gestures read touches only.
PageInput::PageInput(GtkWidget* view, std::function<void()> moved) : view_(view), moved_(std::move(moved)) {
    GdkDisplay* display = gtk_widget_get_display(view_);
    if (GDK_IS_X11_DISPLAY(display)) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GdkDeviceManager* manager = gdk_display_get_device_manager(display);
        G_GNUC_END_IGNORE_DEPRECATIONS
        screen_ = GDK_DEVICE(g_object_new(GDK_TYPE_X11_DEVICE_XI2, "name", "Touch screen", "type", GDK_DEVICE_TYPE_SLAVE,
                                          "input-source", GDK_SOURCE_TOUCHSCREEN, "input-mode", GDK_MODE_SCREEN,
                                          "has-cursor", FALSE, "display", display, "device-manager", manager,
                                          "device-id", 0x7fff, nullptr));
    }
    gtk_widget_add_events(view_, GDK_TOUCH_MASK);
}

PageInput::~PageInput() {
    if (liftTimer_) g_source_remove(liftTimer_);
    if (screen_) g_object_unref(screen_);
}

// Event times follow the clock (the engine reads gestures by them), and
// move on by at least `step`.
guint32 PageInput::nextTime(guint32 step) {
    time_ = std::max<guint32>(time_ + step, static_cast<guint32>(g_get_monotonic_time() / 1000));
    return time_;
}

GdkEvent* PageInput::make(GdkEventType type) const {
    GdkEvent* event = gdk_event_new(type);
    GdkWindow* window = gtk_widget_get_window(view_);
    GdkDevice* device = nullptr;
    switch (type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
        event->key.window = GDK_WINDOW(g_object_ref(window));
        device = gdk_seat_get_keyboard(seatOf(view_));
        break;
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
        event->button.window = GDK_WINDOW(g_object_ref(window));
        device = gdk_seat_get_pointer(seatOf(view_));
        break;
    case GDK_MOTION_NOTIFY:
        event->motion.window = GDK_WINDOW(g_object_ref(window));
        device = gdk_seat_get_pointer(seatOf(view_));
        break;
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
        event->touch.window = GDK_WINDOW(g_object_ref(window));
        device = gdk_seat_get_pointer(seatOf(view_));
        break;
    default: break;
    }
    if (device) gdk_event_set_device(event, device);
    return event;
}

void PageInput::send(GdkEvent* event) {
    gtk_main_do_event(event);
    gdk_event_free(event);
}

void PageInput::focusWindow() { gtk_widget_grab_focus(view_); }

void PageInput::moveTo(double x, double y) {
    GdkEvent* event = make(GDK_MOTION_NOTIFY);
    event->motion.time = nextTime(1);
    event->motion.x = x;
    event->motion.y = y;
    int rootX = 0, rootY = 0;
    gdk_window_get_root_coords(event->motion.window, static_cast<int>(x), static_cast<int>(y), &rootX, &rootY);
    event->motion.x_root = rootX;
    event->motion.y_root = rootY;
    send(event);
}

void PageInput::tap(double x, double y) {
    lift();
    moveTo(x, y);
    // Each tap a click of its own: two taps are never a double click (a
    // phone's double tap does not select words), so the clock moves past
    // the double-click time between them.
    gint doubleClick = 400;
    g_object_get(gtk_widget_get_settings(view_), "gtk-double-click-time", &doubleClick, nullptr);
    nextTime(static_cast<guint32>(doubleClick) + 1);
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = make(type);
        event->button.time = nextTime(1);
        event->button.x = x;
        event->button.y = y;
        event->button.button = 1;
        event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
        int rootX = 0, rootY = 0;
        gdk_window_get_root_coords(event->button.window, static_cast<int>(x), static_cast<int>(y), &rootX, &rootY);
        event->button.x_root = rootX;
        event->button.y_root = rootY;
        send(event);
    }
    ++tapsSent_;
}

// The engine's build keeps no box latched through a touch gesture: each
// move goes to the innermost box that can still scroll, and one that
// reaches its end hands the next move to the box around it. A whole swipe
// as one move stays in the box it began in (the engine stops it at the
// box's end), as a phone's touch scroll does; so the parts of a swipe are
// gathered, and the finger moves once when the swipe ends.
void PageInput::scroll(double x, double y, double dx, double dy, bool more) {
    if (!screen_) return;
    if (!more || !swiping_) {
        lift();
        swiping_ = true;
        startX_ = x;
        startY_ = y;
        swipeX_ = swipeY_ = 0;
    }
    swipeX_ += dx;
    swipeY_ += dy;
    if (liftTimer_) g_source_remove(liftTimer_);
    liftTimer_ = g_timeout_add(kSwipeEndsMilliseconds, +[](gpointer self) -> gboolean {
        auto* input = static_cast<PageInput*>(self);
        input->liftTimer_ = 0;
        input->lift();
        return FALSE;
    }, this);
}

// The finger put down where the swipe began, moved against the content
// (a swipe up of dy points shows dy points further down), held still so
// the engine reads no speed from it and nothing glides on, and lifted.
void PageInput::lift() {
    if (liftTimer_) g_source_remove(liftTimer_);
    liftTimer_ = 0;
    if (!swiping_) return;
    swiping_ = false;
    if (swipeX_ == 0 && swipeY_ == 0) return;
    ++sequence_;
    const double x = startX_ - swipeX_, y = startY_ - swipeY_;
    touch(GDK_TOUCH_BEGIN, startX_, startY_, 1);
    touch(GDK_TOUCH_UPDATE, x, y, 1);
    touch(GDK_TOUCH_UPDATE, x, y, kHoldMilliseconds);
    touch(GDK_TOUCH_END, x, y, 1);
    if (moved_) moved_();
}

void PageInput::touch(GdkEventType type, double x, double y, guint32 step) {
    GdkEvent* event = make(type);
    gdk_event_set_source_device(event, screen_);
    event->touch.time = nextTime(step);
    event->touch.x = x;
    event->touch.y = y;
    event->touch.sequence = reinterpret_cast<GdkEventSequence*>(GUINT_TO_POINTER(sequence_));
    event->touch.emulating_pointer = TRUE;
    int rootX = 0, rootY = 0;
    gdk_window_get_root_coords(event->touch.window, static_cast<int>(x), static_cast<int>(y), &rootX, &rootY);
    event->touch.x_root = rootX;
    event->touch.y_root = rootY;
    send(event);
}

void PageInput::key(guint keyval) {
    GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(view_));
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    guint16 code = 0;
    guint state = 0;
    if (gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count) && count > 0) {
        code = static_cast<guint16>(keys[0].keycode);
        if (keys[0].level == 1) state = GDK_SHIFT_MASK;
    }
    g_free(keys);
    lift();
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = make(type);
        event->key.time = nextTime(1);
        event->key.keyval = keyval;
        event->key.hardware_keycode = code;
        event->key.state = state;
        send(event);
    }
    ++keysSent_;
}

void PageInput::type(const std::string& text) {
    const char* end = nullptr;
    if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), &end)) return;
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (c == '\n') key(GDK_KEY_Return);
        else if (c == '\t') key(GDK_KEY_Tab);
        else key(gdk_unicode_to_keyval(c));
    }
}

}  // namespace webpage
