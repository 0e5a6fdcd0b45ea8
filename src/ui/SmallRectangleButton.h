#pragma once
// A small white bordered button ("Apply", "Done", a list row's cancel and
// rebook) that can carry the workout it acts on.
#include <optional>
#include <string>

#include "ui/Button.h"

namespace trevalyne {

class SmallRectangleButton : public ui::Button {
public:
    explicit SmallRectangleButton(const ui::Rect& frame = {});

    // Written and read back by the host; the button never reads them.
    std::optional<std::string> sessionId;
    std::optional<std::string> workoutTime;
    int arrayPosition = 0;

    // 100 x 35.
    ui::Size intrinsicContentSize() const override;
    std::string className() const override { return "SmallRectangleButton"; }
};

}  // namespace trevalyne
