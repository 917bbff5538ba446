#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Conversions between binary floating point and decimal digits, done with
// exact integer arithmetic: the standard library's floating to_chars and
// from_chars are missing from some of the libraries the program is built
// with, and they bring large tables for a few numbers on a screen.
namespace vureroz {

// A positive number as its significant digits and the power of ten of the
// first of them: {"125", -1} is 0.125.
struct DecimalDigits {
    std::string digits;
    int exponent = 0;
};

// The first `count` digits of the exact value of a positive finite double,
// cut, not rounded, and padded with zeros.
DecimalDigits exactDigits(double magnitude, int count);

// Every digit of a positive finite whole double.
DecimalDigits wholeDigits(double magnitude);

// The fewest digits that read back as the positive finite double; of several,
// the nearest to it, ties to an even last digit.
DecimalDigits shortestDigits(double magnitude);

// significand times ten to the exponent, to the nearest double, halves to
// even. Empty when that is beyond the largest double.
std::optional<double> nearestDouble(std::uint64_t significand, std::int64_t exponent);

// The shortest text that reads back as the double, in the plain or the
// exponent form, whichever is shorter (the plain one on a tie): "0.1",
// "1e+22", "-2.5e-07", "inf", "nan". Whole numbers in the plain form carry
// all their exact digits.
std::string shortestText(double value);

}  // namespace vureroz
