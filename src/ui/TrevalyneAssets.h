#pragma once
// Process-wide values every screen lays itself out with: the screen's size in
// points, the one shared busy spinner, the defaults store and the transforms
// with which panels slide.
#include <memory>
#include <string>

#include "foundation/Defaults.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Geometry.h"

namespace trevalyne {

// The main screen's bounds, taken once at first use and kept (a later change
// of the screen's size is not followed).
ui::Rect screenSize();
double screenWidth();
double screenHeight();

// How far above the bottom of the screen the buttons that act while the
// keyboard is up (an editor's "Done", "Apply", "Save", "Send Code") end:
// 250 points, or clear of the keyboard where it is taller than that.
double aboveKeyboard();
// The least of that: just clear of the keyboard, for a screen too short to
// keep its form above a button placed at aboveKeyboard().
double clearOfKeyboard();
// How far a button whose bottom sits `bottom` points above the screen's
// bottom rises when the keyboard comes up: `rise`, or more where the
// keyboard would still cover part of it.
double riseAboveKeyboard(double bottom, double rise);

// The spinner of the latest startIndicator(); null before the first.
std::shared_ptr<ui::ActivityIndicatorView>& loadingIndicator();

// The standard key-value store ("onboarding"; the token and the dashboard link
// live in the secure store).
foundation::Defaults& defaults();

// Translation by (0, y) and by (x, 0).
ui::AffineTransform moveViews(double y);
ui::AffineTransform moveHorizontal(double x);

// True when `other` occurs in `text` (case-sensitive; an empty `other` never
// occurs).
bool contains(const std::string& text, const std::string& other);

// Makes a new spinner (constraint-placed, hidden when stopped, green) and
// keeps it in loadingIndicator(); it neither adds nor starts it. Callers add
// it to their root view, size it 40 x 40, centre it horizontally with its
// centre 60 points above the view's centre, and start it.
void startIndicator();
// Stops loadingIndicator() and takes it off its superview; nothing before
// the first startIndicator(), nor while that spinner is a counted one (below)
// that requests still hold.
void stopIndicator();
// startIndicator(), then that spinner added to `view` where callers put it,
// turning; not counted.
void showNewIndicator(ui::View& view);

// The busy state of one screen, counted: the first start puts a new spinner
// (startIndicator()) on `view`, 40 x 40, centred horizontally, its centre 60
// points above the view's centre, turning; each further start while it turns
// only adds a user; each stop takes one away and the last one stops and
// removes it. Requests of one screen that overlap thus share one spinner that
// shows until the last of them ends. A stop without a start does nothing.
void startIndicator(ui::View& view);
void stopIndicator(ui::View& view);
// How many started requests keep `view`'s spinner turning.
int indicatorUsers(const ui::View& view);

// Tests: takes the screen metrics again at their next use and forgets the
// spinner. resetAppState() runs it too. Call one of them after choosing a
// screen size (testing::Driver) or before, as long as no metric is read in
// between, since the metrics are otherwise fixed for the process.
void resetKitGlobals();

}  // namespace trevalyne
