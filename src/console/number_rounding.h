#pragma once

#include <cmath>

namespace vureroz {

// The whole number nearest to the value, halves to even: what nearbyint gives
// in the default rounding mode, without the maths library, whose loading
// would cost more memory than the rest of the program's numbers. The sum
// rounds away every fraction, since a double of 2^52 or more has none.
inline double roundHalfToEven(double value) {
    constexpr double kFirstWithoutFraction = 0x1p52;
    const double magnitude = std::fabs(value);
    if (!(magnitude < kFirstWithoutFraction)) return value;  // also infinities and NaN
    return std::copysign((magnitude + kFirstWithoutFraction) - kFirstWithoutFraction, value);
}

// The largest whole number not above the value: floor, likewise.
inline double roundTowardNegative(double value) {
    const double nearest = roundHalfToEven(value);
    return nearest > value ? nearest - 1.0 : nearest;
}

}  // namespace vureroz
