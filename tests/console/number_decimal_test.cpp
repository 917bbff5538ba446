#include "console/number_decimal.h"
#include "console/number_rounding.h"

#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

namespace vureroz {
namespace {

struct TextCase {
    double value;
    const char* text;
};

TEST(ShortestText, PicksTheShorterFormAndTheNearestDigits) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const TextCase cases[] = {
        {0.1, "0.1"},
        {-0.0, "-0"},
        {0.001, "0.001"},          // a tie in length goes to the plain form
        {0.0001, "1e-04"},
        {-2.5e-7, "-2.5e-07"},
        {123456789012.0, "123456789012"},
        {1e22, "1e+22"},
        {1e23, "1e+23"},           // held as 9.9999999999999992e22
        {0x1p62, "4611686018427387904"},  // a whole number keeps its exact digits
        {static_cast<double>(1e21f), "1000000020040877342720"},
        {static_cast<double>(0.1f), "0.10000000149011612"},
        {static_cast<double>(1e-7f), "1.0000000116860974e-07"},
        {static_cast<double>(std::numeric_limits<float>::denorm_min()), "1.401298464324817e-45"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
        {0x1p-1022 * 3, "6.675221575521604e-308"},
        {kInfinity, "inf"},
        {-kInfinity, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(shortestText(c.value), c.text) << c.text;
}

struct ReadingCase {
    std::uint64_t significand;
    int exponent;
    std::optional<double> value;
};

TEST(NearestDouble, RoundsHalvesToEvenAndKnowsTheRange) {
    constexpr double kLargest = std::numeric_limits<double>::max();
    constexpr double kSmallest = std::numeric_limits<double>::denorm_min();
    const ReadingCase cases[] = {
        {0, 5, 0.0},
        {1, 0, 1.0},
        {5, -1, 0.5},
        {15, -2, 0.15},
        {123456789012345678, -20, 0.00123456789012345678},
        {9007199254740993, 0, 0x1p53},            // halfway, down to the even neighbour
        {9007199254740995, 0, 0x1p53 + 4},        // halfway, up to the even neighbour
        {90071992547409930, -1, 0x1p53},          // the same halfway point through a quotient
        {45035996273704965, -1, 0x1p52},
        {450359962737049651, -2, 0x1p52 + 1},     // just past halfway
        {9007199254741067, 39, 0x1.78287f49c4a55p+182},  // past halfway by bits below the top 64
        {140802398650010401, -42, 0x1.5c9c1f617a18bp-83},  // a first estimate one too high
        {586088544688977567, -306, 0x1.6d8b21a326c82p-958},
        {17976931348623157, 292, kLargest},
        {17976931348623158, 292, kLargest},       // below halfway to 2^1024
        {17976931348623159, 292, std::nullopt},
        {1, 400, std::nullopt},
        {22250738585072014, -324, std::numeric_limits<double>::min()},
        {5, -324, kSmallest},
        {3, -324, kSmallest},
        {24703282292062328, -340, kSmallest},     // just past half the smallest
        {24703282292062327, -340, 0.0},
        {1, -400, 0.0},
    };
    for (const ReadingCase& c : cases) {
        EXPECT_EQ(nearestDouble(c.significand, c.exponent), c.value)
            << c.significand << "e" << c.exponent;
    }
}

TEST(ExactDigits, CutsTheExactValue) {
    struct DigitsCase {
        double value;
        const char* digits;
        int exponent;
    };
    const DigitsCase cases[] = {
        {static_cast<double>(0.1f), "1000000014901161", -1},   // 0.100000001490116119384765625
        {static_cast<double>(0.3f), "3000000119209289", -1},   // ...8955078125: cut, not rounded
        {3.0, "3000000000000000", 0},
        {0x1p62, "4611686018427387", 18},
        {static_cast<double>(std::numeric_limits<float>::denorm_min()), "1401298464324817", -45},
        {std::numeric_limits<double>::denorm_min(), "4940656458412465", -324},
    };
    for (const DigitsCase& c : cases) {
        DecimalDigits decimal = exactDigits(c.value, 16);
        EXPECT_EQ(decimal.digits, c.digits) << c.digits;
        EXPECT_EQ(decimal.exponent, c.exponent) << c.digits;
    }
}

TEST(RoundHalfToEven, MatchesTheDefaultRoundingMode) {
    const double cases[][2] = {
        {0.5, 0.0},   {1.5, 2.0},   {2.5, 2.0},   {-2.5, -2.0},  {-0.3, -0.0},
        {0.49999999999999994, 0.0}, {4503599627370495.5, 4503599627370496.0},
        {0x1p52 + 1, 0x1p52 + 1},   {-32768.5, -32768.0},        {1e300, 1e300},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roundHalfToEven(c[0]), c[1]) << c[0];
        EXPECT_EQ(std::signbit(roundHalfToEven(c[0])), std::signbit(c[1])) << c[0];
    }
    EXPECT_TRUE(std::isnan(roundHalfToEven(std::nan(""))));
}

TEST(RoundTowardNegative, MatchesFloor) {
    for (double value : {2.5, -2.5, -0.5, -0.0, 0.3, -3.0, 0x1p52 + 1, -4503599627370495.5}) {
        EXPECT_EQ(roundTowardNegative(value), std::floor(value)) << value;
        EXPECT_EQ(std::signbit(roundTowardNegative(value)), std::signbit(std::floor(value))) << value;
    }
}

}  // namespace
}  // namespace vureroz
