#include "web/PageInput.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace webpage {

namespace {

GdkSeat* seatOf(GtkWidget* widget) { return gdk_display_get_default_seat(gtk_widget_get_display(widget)); }

// The engine turns a wheel's delta into pixels by its line step, which
// grows with the view's size (as GTK browsers do): one delta of that step
// is as many points as the finger moved.
constexpr double kMostPerEvent = 400;

double lineStep(int size) { return static_cast<int>(std::pow(std::max(size, 1), 2.0 / 3.0)); }

}  // namespace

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
    case GDK_SCROLL:
        event->scroll.window = GDK_WINDOW(g_object_ref(window));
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
}

void PageInput::scroll(double x, double y, double dx, double dy, bool more) {
    moveTo(x, y);
    // The engine picks the box under the finger for each part of a swipe;
    // one that reaches its end hands the rest to the box around it.
    // A long swipe goes as several turns of the wheel: the engine bounds
    // what one event scrolls.
    (void)more;
    const int parts = std::max(1, static_cast<int>(std::ceil(std::max(std::abs(dx), std::abs(dy)) / kMostPerEvent)));
    for (int i = 0; i < parts; ++i) wheel(x, y, dx / parts, dy / parts, false);
}

void PageInput::wheel(double x, double y, double dx, double dy, bool stop) {
    GdkEvent* event = make(GDK_SCROLL);
    event->scroll.is_stop = stop ? 1 : 0;
    event->scroll.time = nextTime(1);
    event->scroll.x = x;
    event->scroll.y = y;
    event->scroll.direction = GDK_SCROLL_SMOOTH;
    event->scroll.delta_x = dx / lineStep(gtk_widget_get_allocated_width(view_));
    event->scroll.delta_y = dy / lineStep(gtk_widget_get_allocated_height(view_));
    int rootX = 0, rootY = 0;
    gdk_window_get_root_coords(event->scroll.window, static_cast<int>(x), static_cast<int>(y), &rootX, &rootY);
    event->scroll.x_root = rootX;
    event->scroll.y_root = rootY;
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
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = make(type);
        event->key.time = nextTime(1);
        event->key.keyval = keyval;
        event->key.hardware_keycode = code;
        event->key.state = state;
        send(event);
    }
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
