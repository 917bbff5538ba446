/*
 * Runs typed input lines through parseInt32, parseSingle and parseText and compares each outcome
 * with a table of expected results. A result holds either the parsed value or a LineFault, so good
 * and bad lines share one table and one loop. The parsers take nothing but the line, so the rows
 * are independent and their order does not matter. Zeros with a minus sign get their own test,
 * because comparing values cannot see the sign of a zero.
 */
#include "console/number_parser.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vureroz {

// Stands outside the unnamed namespace, next to LineFault, so that googletest finds it by
// argument-dependent lookup and prints a fault by name in a failure message.
void PrintTo(LineFault fault, std::ostream* out) {
    // Indexed by the enumerator's numeric value without a range check, so the names must keep the
    // order of LineFault, and a new enumerator needs its name here.
    constexpr const char* kNames[] = {"Malformed", "Overflow", "TypeMismatch"};
    *out << kNames[static_cast<int>(fault)];
}

namespace {

constexpr LineFault kMalformed = LineFault::Malformed;
constexpr LineFault kOverflow = LineFault::Overflow;
constexpr LineFault kMismatch = LineFault::TypeMismatch;

template <typename T>
struct ParseCase {
    std::string line;
    // Converts from a plain value or from a LineFault, which is why the rows below can write
    // either one.
    ParseResult<T> expected;
};

// Halves round to even and the range is checked after rounding: 2147483646.5 becomes 2147483646,
// while 2147483647.5 becomes 2147483648 and overflows. A base prefix with a value that fits 16
// bits is read as a signed 16-bit pattern, so &HFFFF is -1; the suffix & keeps it at 65535. The
// suffix % refuses a point or an exponent even when the value would fit, as in 1E2%.
TEST(ParseInt32, ReadsTypedLines) {
    const std::vector<ParseCase<std::int32_t>> cases = {
        {"", 0},
        {"    ", 0},
        {"+7", 7},
        {"  42  ", 42},
        {"1 000", 1000},
        {"- 5", -5},
        {"1e3", 1000},
        {"1D2", 100},
        {"1d2", 100},
        {"1E", 1},
        {"1e+", 1},
        {"E5", 0},
        {".", 0},
        {"-", 0},
        {"-0", 0},
        {"2.5", 2},
        {"3.5", 4},
        {"-2.5", -2},
        {"0.5", 0},
        {"1.5", 2},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483647", std::numeric_limits<std::int32_t>::max()},
        {"-2147483648.5", std::numeric_limits<std::int32_t>::min()},
        {"2147483646.5", 2147483646},
        {"2147483648", kOverflow},
        {"-2147483649", kOverflow},
        {"99999999999", kOverflow},
        {"2147483647.5", kOverflow},
        {"1E400", kOverflow},
        {"1E-400", 0},
        {"99999999999abc", kOverflow},
        // Leading zeros are not significant digits; digits past the 18th are.
        {"0000000000000000000000000001", 1},
        {"1234567890123456789", kOverflow},
        {"12abc", kMalformed},
        {"5-", kMalformed},
        {"abc", kMalformed},
        {"1,2", kMalformed},
        {"3,", kMalformed},
        {"1.2.3", kMalformed},
        {"12 %", kMalformed},
        {"12%", 12},
        {"-32768%", -32768},
        {"32768%", kMismatch},
        {"40000%", kMismatch},
        {"1.5%", kMismatch},
        {"1E2%", kMismatch},
        {"1E400%", kMismatch},
        {"40000&", 40000},
        {"2147483648&", kMismatch},
        {"2.5#", 2},
        {"7!", 7},
        {"&HFF", 255},
        {"&hff", 255},
        {"&HFFFF", -1},
        {"&H8000", -32768},
        {"&HFFFF&", 65535},
        {"&H10000", 65536},
        {"&HFFFFFFFF", -1},
        {"&H7FFFFFFF&", 2147483647},
        {"&H80000000&", kMismatch},
        {"&H0000000000FF", 255},
        {"&17", 15},
        {"&O17", 15},
        {"&o17", 15},
        {"&177777", -1},
        {"&HFFFF%", -1},
        {"&H10000%", kMismatch},
        {"  &HFF  ", 255},
        {"&H F", kMalformed},
        {"&HFG", kMalformed},
        // No usable reading: no digit of the base, or more than 32 bits.
        {"&", kMalformed},
        {"&H", kMalformed},
        {"&O8", kMalformed},
        {"&8", kMalformed},
        {"&H100000000", kMalformed},
        {"&O40000000000", kMalformed},
    };
    // Two results are equal when they hold the same kind of outcome and the same value, so a fault
    // cannot match a number. The quotes in the message make leading and trailing blanks visible.
    for (const auto& c : cases) EXPECT_EQ(parseInt32(c.line), c.expected) << '"' << c.line << '"';
}

// Digits after the 18th are dropped from the value but still count towards its size:
// 1234567890123456789012 has 22 digits and reads as 1.23456789012345678E21. 16777217 lies halfway
// between two singles and goes to the even one, 16777216.
TEST(ParseSingle, ReadsTypedLines) {
    constexpr float kLargest = std::numeric_limits<float>::max();
    const std::vector<ParseCase<float>> cases = {
        {"", 0.0f},
        {"2.5", 2.5f},
        {" 1 000 ", 1000.0f},
        {"0.1", 0.1f},
        {".5", 0.5f},
        {"-3", -3.0f},
        {"16777217", 16777216.0f},
        {"1E39", kOverflow},
        {"1e308", kOverflow},
        {"1e309", kOverflow},
        {"1D309", kOverflow},
        {"3.4028235E38", kLargest},
        {"-3.4028235E38", -kLargest},
        {"3.4028236E38", kOverflow},
        {"1E-50", 0.0f},
        {"1.401298464324817E-45", std::numeric_limits<float>::denorm_min()},
        {"1E400abc", kOverflow},
        {"0.0000000000000000000000001", 1E-25f},
        {"123456789012345678901234567890123456789012", kOverflow},
        {"1234567890123456789012", 1.23456789012345678E21f},
        // Only 18 digits are used: with all of them the value lies above the
        // halfway point between two singles and would round up.
        {"1.0000000596046448864129275", 1.0f},
        // The 18th digit is used: it lifts the value above that halfway point.
        {"1.00000005960464489", 1.00000012f},
        // Through a double: exactly halfway above the largest single, which
        // rounds to even, out of range; a little below it stays in range.
        {"3.4028235677973366E38", kOverflow},
        {"3.4028235677973362E38", kLargest},
        {"1D2", 100.0f},
        {"12%", 12.0f},
        {"1.5%", kMismatch},
        {"&HFFFF", -1.0f},
        {"&HFFFF&", 65535.0f},
        {"&HFFFFFFFF&", kMismatch},
        {"2.5 3", 2.53f},
        {"2.5 .3", kMalformed},
        {"abc", kMalformed},
        {"1,2", kMalformed},
    };
    for (const auto& c : cases) EXPECT_EQ(parseSingle(c.line), c.expected) << '"' << c.line << '"';
}

TEST(ParseSingle, NegativeZeroReadsAsZero) {
    for (const char* line : {"-0", "-0.0", "-1E-50", "- .0E5"}) {
        ParseResult<float> result = parseSingle(line);
        // Stops the test on a fault, since std::get would throw on a result that holds no float.
        ASSERT_TRUE(std::holds_alternative<float>(result)) << line;
        EXPECT_EQ(std::get<float>(result), 0.0f) << line;
        // Needed beside the comparison above, because -0.0f == 0.0f is true.
        EXPECT_FALSE(std::signbit(std::get<float>(result))) << line;
    }
}

// Outer blanks are dropped unless quotes protect them, and a quote has that role only as the first
// non-blank character: a"b keeps its quote. A comma outside quotes is malformed, and so is text
// after the closing quote. The line holding a zero byte is built with its length, as a plain
// literal would end at that byte.
TEST(ParseText, ReadsTypedLines) {
    const std::vector<ParseCase<ByteText>> cases = {
        {"", ByteText{}},
        {"    ", ByteText{}},
        {"\"a,b\"", ByteText("a,b")},
        {"a,b", kMalformed},
        {"abc,", kMalformed},
        {"   hero.voq   ", ByteText("hero.voq")},
        {"my hero.voq", ByteText("my hero.voq")},
        {"MiXeD Case", ByteText("MiXeD Case")},
        {"a\"b", ByteText("a\"b")},
        {"\"  open to the end  ", ByteText("  open to the end  ")},
        {"  \"quoted\"   ", ByteText("quoted")},
        {"\"\"", ByteText{}},
        {"\"quoted\"x", kMalformed},
        {"\"a\",b", kMalformed},
        {ByteText("a\0b", 3), ByteText("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(parseText(c.line), c.expected) << '"' << c.line << '"';
}

}  // namespace
}  // namespace vureroz
