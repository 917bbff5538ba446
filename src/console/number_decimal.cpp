#include "console/number_decimal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace vureroz {

namespace {

// std::bit_cast, which not every standard library of the web build has yet.
std::uint64_t bitsOf(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double doubleOf(std::uint64_t bits) {
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Not standard C++, but GCC and Clang have it on every target the program is
// built for, its division in their runtime library.
using Wide = __uint128_t;

// A non-negative whole number of up to 3,072 bits: enough for the exact
// value of the smallest double times its power of five, 2,547 bits. The
// limbs above the used ones are never read, so a copy takes only these.
class BigNumber {
public:
    explicit BigNumber(std::uint64_t value = 0) {
        limbs_[0] = static_cast<std::uint32_t>(value);
        limbs_[1] = static_cast<std::uint32_t>(value >> 32);
        size_ = limbs_[1] != 0 ? 2 : limbs_[0] != 0 ? 1 : 0;
    }

    BigNumber(const BigNumber& other) : size_(other.size_) {
        std::copy(other.limbs_.begin(), other.limbs_.begin() + size_, limbs_.begin());
    }

    BigNumber& operator=(const BigNumber& other) {
        size_ = other.size_;
        std::copy(other.limbs_.begin(), other.limbs_.begin() + size_, limbs_.begin());
        return *this;
    }

    bool isZero() const { return size_ == 0; }

    int bitLength() const {
        if (size_ == 0) return 0;
        return (size_ - 1) * 32 + std::bit_width(limbs_[size_ - 1]);
    }

    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (int i = 0; i < size_; ++i) {
            carry += std::uint64_t{limbs_[i]} * factor;
            limbs_[i] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        if (carry != 0) limbs_[size_++] = static_cast<std::uint32_t>(carry);
    }

    void multiplyWide(std::uint64_t factor) {
        Wide carry = 0;
        for (int i = 0; i < size_; ++i) {
            carry += Wide{limbs_[i]} * factor;
            limbs_[i] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        for (; carry != 0; carry >>= 32) limbs_[size_++] = static_cast<std::uint32_t>(carry);
        trim();
    }

    void multiplyByPower(std::uint32_t base, std::uint32_t largestPower, int powerExponent,
                         int exponent) {
        for (; exponent >= powerExponent; exponent -= powerExponent) multiply(largestPower);
        std::uint32_t rest = 1;
        for (; exponent > 0; --exponent) rest *= base;
        multiply(rest);
    }

    void multiplyByPowerOfFive(int exponent) { multiplyByPower(5, 1220703125, 13, exponent); }
    void multiplyByPowerOfTen(int exponent) { multiplyByPower(10, 1000000000, 9, exponent); }

    void shiftLeft(int bits) {
        if (size_ == 0 || bits == 0) return;
        const int whole = bits / 32;
        const int part = bits % 32;
        limbs_[size_ + whole] = 0;
        for (int i = size_ - 1; i >= 0; --i) {
            const std::uint64_t wide = std::uint64_t{limbs_[i]} << part;
            limbs_[i + whole + 1] |= static_cast<std::uint32_t>(wide >> 32);
            limbs_[i + whole] = static_cast<std::uint32_t>(wide);
        }
        std::fill(limbs_.begin(), limbs_.begin() + whole, 0);
        size_ += whole + 1;
        trim();
    }

    // Divides in place; returns the remainder.
    std::uint32_t divide(std::uint32_t divisor) {
        std::uint64_t remainder = 0;
        for (int i = size_ - 1; i >= 0; --i) {
            const std::uint64_t wide = (remainder << 32) | limbs_[i];
            limbs_[i] = static_cast<std::uint32_t>(wide / divisor);
            remainder = wide % divisor;
        }
        trim();
        return static_cast<std::uint32_t>(remainder);
    }

    void add(const BigNumber& other) {
        const int size = std::max(size_, other.size_);
        std::uint64_t carry = 0;
        for (int i = 0; i < size; ++i) {
            carry += std::uint64_t{limbAt(i)} + other.limbAt(i);
            limbs_[i] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        size_ = size;
        if (carry != 0) limbs_[size_++] = static_cast<std::uint32_t>(carry);
    }

    // Only for a smaller or equal other.
    void subtract(const BigNumber& other) {
        std::int64_t borrow = 0;
        for (int i = 0; i < size_; ++i) {
            std::int64_t difference = std::int64_t{limbs_[i]} - other.limbAt(i) - borrow;
            borrow = difference < 0 ? 1 : 0;
            limbs_[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
        }
        trim();
    }

    friend int compare(const BigNumber& a, const BigNumber& b) {
        if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
        for (int i = a.size_ - 1; i >= 0; --i) {
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        }
        return 0;
    }

    // The 64 bits from the given one up.
    std::uint64_t bitsFrom(int lowest) const {
        const int limb = lowest / 32;
        const int part = lowest % 32;
        const std::uint64_t low = limbAt(limb) | std::uint64_t{limbAt(limb + 1)} << 32;
        if (part == 0) return low;
        return low >> part | std::uint64_t{limbAt(limb + 2)} << (64 - part);
    }

    bool anyBitBelow(int lowest) const {
        const int whole = std::min(lowest / 32, size_);
        for (int i = 0; i < whole; ++i) {
            if (limbs_[i] != 0) return true;
        }
        const std::uint32_t part = (std::uint32_t{1} << lowest % 32) - 1;
        return whole < size_ && (limbs_[whole] & part) != 0;
    }

    // All decimal digits, without leading zeros.
    std::string decimal() const {
        BigNumber rest = *this;
        std::string reversed;
        while (!rest.isZero()) {
            std::uint32_t chunk = rest.divide(1000000000);
            for (int i = 0; i < 9; ++i, chunk /= 10) reversed.push_back(static_cast<char>('0' + chunk % 10));
        }
        while (!reversed.empty() && reversed.back() == '0') reversed.pop_back();
        return std::string(reversed.rbegin(), reversed.rend());
    }

private:
    static constexpr int kLimbs = 96;

    std::uint32_t limbAt(int i) const { return i < size_ ? limbs_[i] : 0; }

    void trim() {
        while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
    }

    std::array<std::uint32_t, kLimbs + 2> limbs_;
    int size_ = 0;
};

BigNumber sum(BigNumber a, const BigNumber& b) {
    a.add(b);
    return a;
}

// A positive finite double as significand times two to the exponent.
struct BinaryParts {
    std::uint64_t significand;
    int exponent;
    bool lowerGapHalved;  // a power of two: the double below is nearer
};

constexpr int kFractionBits = 52;
constexpr int kLowestExponent = -1074;  // of the last bit of the smallest double
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << kFractionBits;
constexpr std::uint64_t kInfinityBits = 0x7FF0000000000000;

BinaryParts binaryParts(double magnitude) {
    const std::uint64_t bits = bitsOf(magnitude);
    const int biased = static_cast<int>(bits >> kFractionBits);
    const std::uint64_t fraction = bits & (kHiddenBit - 1);
    if (biased == 0) return {fraction, kLowestExponent, false};
    return {fraction | kHiddenBit, biased + kLowestExponent - 1, fraction == 0 && biased > 1};
}

DecimalDigits allDigits(double magnitude) {
    BinaryParts parts = binaryParts(magnitude);
    while (parts.exponent < 0 && parts.significand % 2 == 0) {
        parts.significand /= 2;
        ++parts.exponent;
    }
    BigNumber number(parts.significand);
    // Below one, the value is significand * 5^-exponent / 10^-exponent.
    if (parts.exponent >= 0) {
        number.shiftLeft(parts.exponent);
    } else {
        number.multiplyByPowerOfFive(-parts.exponent);
    }
    DecimalDigits decimal{number.decimal(), 0};
    decimal.exponent = static_cast<int>(decimal.digits.size()) - 1 + std::min(parts.exponent, 0);
    return decimal;
}

// floor(log10(2^exponent)), exact for every exponent of a double.
int decimalExponentOfPowerOfTwo(int exponent) { return (exponent * 78913) >> 18; }

// Digit by digit, with the value and the halfway points to its neighbours as
// exact fractions over one denominator; the digits stop as soon as they name
// a number between the halfway points.
DecimalDigits shortestOfParts(const BinaryParts& parts) {
    const bool boundsReadBack = parts.significand % 2 == 0;
    const int scale = parts.lowerGapHalved ? 2 : 1;
    BigNumber value(parts.significand);
    BigNumber denominator(1);
    BigNumber upperGap(1);
    BigNumber lowerGap(1);
    value.shiftLeft(scale);
    upperGap.shiftLeft(scale - 1);
    if (parts.exponent >= 0) {
        value.shiftLeft(parts.exponent);
        upperGap.shiftLeft(parts.exponent);
        lowerGap.shiftLeft(parts.exponent);
        denominator.shiftLeft(scale);
    } else {
        denominator.shiftLeft(scale - parts.exponent);
    }
    const int highestBit = parts.exponent + std::bit_width(parts.significand) - 1;
    int power = decimalExponentOfPowerOfTwo(highestBit) + 1;
    if (power >= 0) {
        denominator.multiplyByPowerOfTen(power);
    } else {
        value.multiplyByPowerOfTen(-power);
        upperGap.multiplyByPowerOfTen(-power);
        lowerGap.multiplyByPowerOfTen(-power);
    }
    auto reachesUpper = [&] {
        const int order = compare(sum(value, upperGap), denominator);
        return boundsReadBack ? order >= 0 : order > 0;
    };
    if (reachesUpper()) {
        denominator.multiply(10);
        ++power;
    }
    DecimalDigits decimal{"", power - 1};
    for (;;) {
        value.multiply(10);
        upperGap.multiply(10);
        lowerGap.multiply(10);
        int digit = 0;
        for (; compare(value, denominator) >= 0; ++digit) value.subtract(denominator);
        const int lowerOrder = compare(value, lowerGap);
        const bool low = boundsReadBack ? lowerOrder <= 0 : lowerOrder < 0;
        const bool high = reachesUpper();
        if (!low && !high) {
            decimal.digits.push_back(static_cast<char>('0' + digit));
            continue;
        }
        if (low && high) {
            const int half = compare(sum(value, value), denominator);
            if (half > 0 || (half == 0 && digit % 2 != 0)) ++digit;
        } else if (high) {
            ++digit;
        }
        decimal.digits.push_back(static_cast<char>('0' + digit));
        return decimal;
    }
}

struct Quotient {
    std::uint64_t value;
    bool inexact;  // a remainder is left
};

// For a dividend of up to 55 bits more than the divisor. The estimate from
// the divisor's top 64 bits, at least 2^63, and the dividend's bits from the
// same place, below 2^119, is the quotient or one above it, so one exact
// multiplication decides.
Quotient divideToFewBits(const BigNumber& dividend, const BigNumber& divisor) {
    const int lowest = std::max(divisor.bitLength() - 64, 0);
    const Wide top = Wide{dividend.bitsFrom(lowest + 64)} << 64 | dividend.bitsFrom(lowest);
    std::uint64_t quotient = static_cast<std::uint64_t>(top / divisor.bitsFrom(lowest));
    BigNumber product = divisor;
    product.multiplyWide(quotient);
    if (compare(product, dividend) > 0) {
        --quotient;
        product.subtract(divisor);
    }
    return {quotient, compare(product, dividend) != 0};
}

// The double nearest to (bits + a fraction) * 2^exponent, where `inexact`
// tells that the fraction is not zero.
std::optional<double> roundToDouble(std::uint64_t bits, int exponent, bool inexact) {
    if (bits == 0) return 0.0;
    const int highestBit = exponent + std::bit_width(bits) - 1;
    const int lastBit = std::max(highestBit - kFractionBits, kLowestExponent);
    const int dropped = lastBit - exponent;
    std::uint64_t significand = 0;
    if (dropped <= 0) {
        significand = bits << -dropped;
    } else if (dropped <= 64) {
        significand = dropped == 64 ? 0 : bits >> dropped;
        const std::uint64_t rest = dropped == 64 ? bits : bits & ((std::uint64_t{1} << dropped) - 1);
        const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
        if (rest > half || (rest == half && (inexact || significand % 2 != 0))) ++significand;
    }
    // Added rather than or-ed: a carry out of the significand raises the exponent.
    const std::uint64_t encoded =
        (static_cast<std::uint64_t>(lastBit - kLowestExponent) << kFractionBits) + significand;
    if (encoded >= kInfinityBits) return std::nullopt;
    return doubleOf(encoded);
}

int decimalLength(std::uint64_t value) {
    int length = 1;
    for (; value >= 10; value /= 10) ++length;
    return length;
}

std::string exponentText(int exponent) {
    std::string text = exponent < 0 ? "e-" : "e+";
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) text.push_back('0');
    return text + std::to_string(magnitude);
}

}  // namespace

DecimalDigits exactDigits(double magnitude, int count) {
    DecimalDigits decimal = allDigits(magnitude);
    decimal.digits.resize(static_cast<std::size_t>(count), '0');
    return decimal;
}

DecimalDigits shortestDigits(double magnitude) { return shortestOfParts(binaryParts(magnitude)); }

std::optional<double> nearestDouble(std::uint64_t significand, std::int64_t exponent) {
    if (significand == 0) return 0.0;
    // Beyond these the value is surely above the largest double or below
    // half the smallest one; within them the numbers stay small.
    const std::int64_t magnitude = decimalLength(significand) + exponent;
    if (magnitude > 310) return std::nullopt;
    if (magnitude < -330) return 0.0;
    BigNumber number(significand);
    if (exponent >= 0) {
        number.multiplyByPowerOfTen(static_cast<int>(exponent));
        const int lowest = std::max(number.bitLength() - 64, 0);
        return roundToDouble(number.bitsFrom(lowest), lowest, number.anyBitBelow(lowest));
    }
    // A quotient of 55 or 56 bits leaves two bits below the last one kept
    // and the remainder tells whether anything lies beyond them.
    BigNumber divisor(1);
    divisor.multiplyByPowerOfTen(static_cast<int>(-exponent));
    const int shift = 55 + divisor.bitLength() - number.bitLength();
    number.shiftLeft(std::max(shift, 0));
    divisor.shiftLeft(std::max(-shift, 0));
    const Quotient quotient = divideToFewBits(number, divisor);
    return roundToDouble(quotient.value, -shift, quotient.inexact);
}

std::string shortestText(double value) {
    const bool negative = bitsOf(value) >> 63 != 0;
    const std::string sign = negative ? "-" : "";
    const double magnitude = negative ? -value : value;
    if (magnitude != magnitude) return sign + "nan";
    if (bitsOf(magnitude) == kInfinityBits) return sign + "inf";
    if (magnitude == 0.0) return sign + "0";
    const DecimalDigits decimal = shortestDigits(magnitude);
    const int count = static_cast<int>(decimal.digits.size());
    const int before = decimal.exponent + 1;  // digits before the point
    const int exponentLength = static_cast<int>(exponentText(decimal.exponent).size());
    const int scientificLength = count + (count > 1 ? 1 : 0) + exponentLength;
    const int plainLength = before >= count ? before : before > 0 ? count + 1 : 2 - before + count;
    if (scientificLength < plainLength) {
        std::string text = sign + decimal.digits[0];
        if (count > 1) text += "." + decimal.digits.substr(1);
        return text + exponentText(decimal.exponent);
    }
    if (before >= count) return sign + allDigits(magnitude).digits;
    if (before > 0) return sign + decimal.digits.substr(0, before) + "." + decimal.digits.substr(before);
    return sign + "0." + std::string(-before, '0') + decimal.digits;
}

}  // namespace vureroz
