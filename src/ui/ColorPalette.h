#pragma once
// The app's named colours. Each call builds its colour afresh (opaque).
#include <cstdint>

#include "ui/Color.h"

namespace trevalyne {

ui::Color trevalyneGreen();
ui::Color trevalyneLightGreen();
ui::Color trevalyneRed();
ui::Color trevalyneBlue();
ui::Color trevalynePurple();
ui::Color trevalyneLightGray();
ui::Color mediumGray();
// The app's own grey 0.56, not the platform's ui::Color::lightGray().
ui::Color lightGray();
ui::Color lightGrayLine();
ui::Color navigationColor();

// An opaque colour from 0xRRGGBB; bits above 23 are ignored.
ui::Color UIColorFromRGB(std::uint32_t rgb);

}  // namespace trevalyne
