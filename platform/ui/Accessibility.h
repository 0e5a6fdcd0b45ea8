#pragma once
// What a screen reader reaches inside a view that is a container of its own
// (a web page): elements with their roles, in reading order.
#include <string>

#include "ui/Geometry.h"

namespace ui {

enum class AccessibilityRole { StaticText, Link, Heading };

struct AccessibilityElement {
    std::string label;
    AccessibilityRole role = AccessibilityRole::StaticText;
    int headingLevel = 0;  // 1...6 for a heading
    std::string url;       // where a link leads
    Rect frame;            // in the containing view's coordinates
};

}  // namespace ui
