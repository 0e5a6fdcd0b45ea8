/*
 * Fixed opaque colours, each returned as a fresh value, plus a helper that turns a 0xRRGGBB
 * integer into a colour.
 */
#include "ui/ColorPalette.h"

namespace trevalyne {

ui::Color trevalyneGreen() { return ui::Color::rgba(0.33, 0.8, 0.59, 1); }
ui::Color trevalyneLightGreen() { return ui::Color::rgba(0.87, 0.96, 0.92, 1); }
ui::Color trevalyneRed() { return ui::Color::rgba(0.81, 0.29, 0.33, 1); }
ui::Color trevalyneBlue() { return ui::Color::rgba(0.33, 0.72, 0.8, 1); }
ui::Color trevalynePurple() { return ui::Color::rgba(0.59, 0.33, 0.8, 1); }
ui::Color trevalyneLightGray() { return ui::Color::rgba(0.74, 0.74, 0.74, 1); }
ui::Color mediumGray() { return ui::Color::rgba(0.24, 0.24, 0.24, 1); }
ui::Color lightGray() { return ui::Color::rgba(0.56, 0.56, 0.56, 1); }
ui::Color lightGrayLine() { return ui::Color::rgba(0.79, 0.79, 0.79, 1); }
ui::Color navigationColor() { return ui::Color::rgba(0.96, 0.96, 0.96, 1); }

ui::Color UIColorFromRGB(std::uint32_t rgb) {
    // Each byte is divided by 255. For example, 0xF27474 gives red 242/255 ≈ 0.95 and green and
    // blue 116/255 ≈ 0.45.
    return ui::Color::rgba(((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, 1);
}

}  // namespace trevalyne
