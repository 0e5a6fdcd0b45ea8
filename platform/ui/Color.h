/*
 * Holds a colour as four doubles, built from components, a grey level or a packed 24-bit integer,
 * with named constants and exact component-wise equality.
 */
#pragma once
// An RGBA colour with components in 0...1.
#include <cstdint>
#include <memory>

namespace ui {

struct Color {
    // A default-constructed colour is transparent black, the same as clear().
    double r = 0, g = 0, b = 0, a = 0;
    static Color rgba(double red, double green, double blue, double alpha = 1) { return {red, green, blue, alpha}; }
    static Color white(double w, double a = 1) { return {w, w, w, a}; }
    static Color fromRGB(std::uint32_t rgb, double alpha = 1) {
        // Each byte is divided by 255, so fromRGB(0xff8000) gives r 1, g about 0.502 and b 0.
        return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha};
    }
    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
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
