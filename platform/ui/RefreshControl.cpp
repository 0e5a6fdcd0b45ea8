/*
 * A control drawn in the strip just above a scroll view's content. It keeps a refreshing flag,
 * sends ValueChanged only when the user pulls, and draws a spinner with an optional title.
 */
#include "ui/RefreshControl.h"

#include <cmath>

#include "ui/Draw.h"
#include "ui/ScrollView.h"

namespace ui {

// It has zero width until it gets a superview; place then gives it the superview's width.
RefreshControl::RefreshControl() : Control(Rect{0, -height, 0, height}) {}

ScrollView* RefreshControl::scrollView() const { return dynamic_cast<ScrollView*>(superview()); }

void RefreshControl::beginRefreshing() { refreshing_ = true; }

void RefreshControl::endRefreshing() { refreshing_ = false; }

void RefreshControl::userPull() {
    if (refreshing_ || !isEnabled()) return;
    refreshing_ = true;
    sendActionsForControlEvents(ControlEvents::ValueChanged);
}

void RefreshControl::didMoveToSuperview() { place(); }

void RefreshControl::place() {
    // Above the content, out of sight until the content is pulled down.
    if (View* s = superview()) setFrame({0, -height, s->bounds().width(), height});
}

void RefreshControl::draw(DrawContext& context) const {
    const Rect b = bounds();
    const Color c = tintColor();
    // A ring of spokes while refreshing, a still arrow-like spoke otherwise.
    const Point centre{b.midX(), b.minY() + 20};
    const int spokes = refreshing_ ? 12 : 1;
    for (int i = 0; i < spokes; ++i) {
        // Spokes are twelfths of a turn, clockwise from straight up. Alpha rises from 0.3 to about
        // 0.94 of the tint, so the single idle spoke is the faint upward one.
        const double a = 2 * M_PI * i / 12;
        const Point from{centre.x + 5 * std::sin(a), centre.y - 5 * std::cos(a)};
        const Point to{centre.x + 10 * std::sin(a), centre.y - 10 * std::cos(a)};
        context.strokeLine(from, to, c.withAlpha(c.a * (0.3 + 0.7 * i / 12.0)), 2);
    }
    if (!title_.empty()) {
        if (auto f = Font::systemFont(12))
            context.drawText(title_, *f, c, {b.minX(), b.minY() + 36, b.width(), 18}, TextAlignment::Center);
    }
}

}  // namespace ui
