/*
 * Draws a centred row of eight numbered round labels. The constructor takes the remaining workouts
 * from the account, sizes the circles by screen width, places them, then colours them.
 * displaySessions can run again after sessionsRemaining is set, and it recolours from scratch.
 */
#include "account/NumberOfSessions.h"

#include "backend/AppState.h"
#include "backend/User.h"
#include "ui/ColorPalette.h"
#include "ui/Font.h"
#include "ui/Layout.h"
#include "ui/TrevalyneAssets.h"

namespace trevalyne {

NumberOfSessions::NumberOfSessions(const ui::Rect& frame) : ui::View(frame) {
    sessionsRemaining = user()->remainingWorkouts;
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setBackgroundColor(ui::Color::clear());
    // Below 375 points wide the circles are 28 with 16-point text, and above 375 they are 40 with
    // 22-point text. At exactly 375 they keep 35 and 20. createCircle reads these values, so they
    // must be set first.
    if (screenWidth() < 375) {
        size = 28;
        textSize = 16;
    } else if (screenWidth() > 375) {
        size = 40;
        textSize = 22;
    }
    const auto all = circles();
    for (int k = 1; k <= 8; ++k) {
        // Ten points between neighbours, the row centred.
        const double offset = (k - 4.5) * size + (k - 4.5) * 10;
        // With 35-point circles, circle 1 centres 157.5 left of the middle and circle 8 centres
        // 157.5 right, 45 points apart. all[k - 1] pairs circle k with session k.
        ui::Label& circle = createCircle(*all[k - 1], std::to_string(k));
        ui::centerHorizontallyInParent(circle, offset);
    }
    displaySessions();
}

// Fixed at 50 points high, which is more than the largest 40-point circle.
ui::Size NumberOfSessions::intrinsicContentSize() const { return {screenWidth(), 50}; }

std::array<ui::Label*, 8> NumberOfSessions::circles() const {
    return {session1.get(), session2.get(), session3.get(), session4.get(),
            session5.get(), session6.get(), session7.get(), session8.get()};
}

ui::Label& NumberOfSessions::createCircle(ui::Label& circle, const std::string& text) {
    circle.setTranslatesAutoresizingMaskIntoConstraints(false);
    circle.setBackgroundColor(ui::Color::white(0.9));
    circle.setText(text);
    circle.setTextAlignment(ui::TextAlignment::Center);
    // A corner radius of half the side, together with clipping, turns the square label into a
    // circle.
    circle.layer().cornerRadius = size / 2;
    circle.setClipsToBounds(true);
    circle.setTextColor(ui::Color{0.58, 0.58, 0.58, 1});
    circle.setFont(ui::Font::named("SourceSansPro-Regular", textSize));
    addSubview(circle.sharedSelf());
    ui::setSize(circle, {size, size});
    ui::centerVerticallyInParent(circle);
    return circle;
}

void NumberOfSessions::displaySessions() {
    // Drawn again whenever the account reloads: every circle starts grey.
    for (ui::Label* circle : circles()) {
        // Without this reset, a drop from 5 to 3 sessions would leave circles 4 and 5 green.
        circle->setBackgroundColor(ui::Color::white(0.9));
        circle->setTextColor(ui::Color{0.58, 0.58, 0.58, 1});
    }
    // Only a whole number of sessions from 1 to 8 fills circles.
    for (int k = 1; k <= 8; ++k) {
        // The test is exact equality, so 2.5, 0 or 9 match no k and every circle stays grey. For
        // 3, circles 1 to 3 turn green with white text.
        if (sessionsRemaining != k) continue;
        const auto all = circles();
        for (int i = 0; i < k; ++i) {
            all[i]->setBackgroundColor(trevalyneGreen());
            all[i]->setTextColor(ui::Color::white());
        }
    }
}

}  // namespace trevalyne
