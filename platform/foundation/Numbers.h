#pragma once
// Numbers that come from outside (replies, dates) may be infinite, NaN or far
// beyond any integer; casting such a double to an integer is undefined.
#include <cmath>
#include <limits>
#include <type_traits>

namespace foundation {

// `value` truncated toward zero, held to the range of `Int`: beyond it the
// nearest end, NaN gives 0.
template <class Int>
Int clampedInteger(double value) {
    static_assert(std::is_integral_v<Int> && std::is_signed_v<Int>);
    constexpr double low = static_cast<double>(std::numeric_limits<Int>::min());  // -2^(bits-1), exact
    if (std::isnan(value)) return 0;
    if (value <= low) return std::numeric_limits<Int>::min();
    if (value >= -low) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

}  // namespace foundation
