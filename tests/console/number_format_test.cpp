#include "console/number_format.h"

#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>

#include <gtest/gtest.h>

namespace vureroz {
namespace {

struct SingleCase {
    float value;
    const char* text;
};

// The value names the test case, so that its name is the same in every build.
void PrintTo(const SingleCase& c, std::ostream* out) { *out << std::setprecision(9) << c.value; }

class SingleFormat : public ::testing::TestWithParam<SingleCase> {};

TEST_P(SingleFormat, printsTheFixedText) {
    EXPECT_EQ(formatSingle(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, SingleFormat, ::testing::Values(
    SingleCase{100.0f, " 100 "},
    SingleCase{-3.0f, "-3 "},
    SingleCase{0.5f, " .5 "},
    SingleCase{1.5f, " 1.5 "},
    SingleCase{9999999.0f, " 9999999 "},
    SingleCase{10000000.0f, " 1E+07 "},
    SingleCase{12345678.0f, " 1.234568E+07 "},
    SingleCase{16777217.0f, " 1.677722E+07 "},
    SingleCase{123456789.0f, " 1.234568E+08 "},
    SingleCase{0.0000001f, " .0000001 "},
    SingleCase{0.00000015f, " 1.5E-07 "}));

// Rounding to seven digits works on the exact digits cut after sixteen, so
// a value is never rounded twice and a carry can run through every digit.
INSTANTIATE_TEST_SUITE_P(Rounding, SingleFormat, ::testing::Values(
    SingleCase{0.0f, " 0 "},
    SingleCase{-0.0f, " 0 "},
    SingleCase{0.1f, " .1 "},
    SingleCase{-0.1f, "-.1 "},
    // The singles nearest to these powers of ten lie just below them: the
    // carry runs out of the first digit and raises the exponent.
    SingleCase{0.01f, " .01 "},                  // 9.999999776e-03
    SingleCase{0.00001f, " .00001 "},            // 9.999999747e-06
    SingleCase{0.00000001f, " 1E-08 "},          // 9.999999939e-09
    SingleCase{1e11f, " 1E+11 "},                // 9.999999795e+10
    SingleCase{99999995.0f, " 9.999999E+07 "},   // held as 99999992
    SingleCase{99999996.0f, " 1E+08 "},          // held as 100000000
    SingleCase{999999.94f, " 999999.9 "},        // held as 999999.9375
    SingleCase{99999.99f, " 99999.99 "},         // held as 99999.9921875
    SingleCase{0.99999994f, " .9999999 "},       // the single just below one
    SingleCase{12345675.0f, " 1.234568E+07 "},   // exact halves round up,
    SingleCase{12345665.0f, " 1.234567E+07 "},   // not to even
    SingleCase{12345674.0f, " 1.234567E+07 "},
    SingleCase{1.0f, " 1 "},
    SingleCase{16777216.0f, " 1.677722E+07 "},
    SingleCase{32767.0f, " 32767 "},
    SingleCase{-32768.0f, "-32768 "},
    SingleCase{1234567.0f, " 1234567 "},
    SingleCase{123.25f, " 123.25 "},
    SingleCase{0.00000012f, " 1.2E-07 "},
    SingleCase{0.0000012f, " .0000012 "},
    SingleCase{1e-10f, " 1E-10 "},
    SingleCase{1.5e30f, " 1.5E+30 "},
    SingleCase{std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
    SingleCase{std::numeric_limits<float>::max(), " 3.402823E+38 "},
    SingleCase{-std::numeric_limits<float>::max(), "-3.402823E+38 "},
    SingleCase{std::numeric_limits<float>::min(), " 1.175494E-38 "}));

INSTANTIATE_TEST_SUITE_P(NotANumber, SingleFormat, ::testing::Values(
    SingleCase{std::numeric_limits<float>::infinity(), " INF "},
    SingleCase{-std::numeric_limits<float>::infinity(), "-INF "},
    SingleCase{std::numeric_limits<float>::quiet_NaN(), " NAN "}));

struct IntegerCase {
    std::int32_t value;
    const char* text;
};

TEST(IntegerFormat, printsSignDigitsAndTrailingBlank) {
    const IntegerCase cases16[] = {
        {15, " 15 "}, {-32768, "-32768 "}, {0, " 0 "}, {32767, " 32767 "}, {-1, "-1 "}};
    for (const IntegerCase& c : cases16) {
        EXPECT_EQ(formatInteger16(static_cast<std::int16_t>(c.value)), c.text) << c.value;
    }
    const IntegerCase cases32[] = {{0, " 0 "}, {2147483647, " 2147483647 "},
                                   {-2147483647 - 1, "-2147483648 "}, {36329, " 36329 "}};
    for (const IntegerCase& c : cases32) EXPECT_EQ(formatInteger32(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace vureroz
