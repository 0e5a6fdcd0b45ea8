#pragma once
// A plain view for the renderer's tests.
#include <memory>
#include <optional>

#include "ui/View.h"

// A view with `frame` and, when given, a background colour.
inline std::shared_ptr<ui::View> box(ui::Rect frame, std::optional<ui::Color> color) {
    auto v = std::make_shared<ui::View>(frame);
    v->setBackgroundColor(color);
    return v;
}
