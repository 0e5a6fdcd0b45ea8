#pragma once
// An RGBA colour with components in 0...1.
#include <cstdint>
#include <memory>

namespace ui {

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 0;
    static Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static Color white(double w, double a = 1) { return {w, w, w, a}; }
    static Color fromRGB(std::uint32_t rgb, double a = 1) {
        return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, a};
    }
    Color withAlpha(double a) const { return {red, green, blue, a}; }
    bool operator==(const Color&) const = default;

    static Color clear() { return {0, 0, 0, 0}; }
    static Color white() { return {1, 1, 1, 1}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static Color gray() { return {0.5, 0.5, 0.5, 1}; }
    static Color red() { return {1, 0, 0, 1}; }
    static Color green() { return {0, 1, 0, 1}; }
    static Color blue() { return {0, 0, 1, 1}; }
};

}  // namespace ui
