#include "console/number_format.h"

#include <cmath>
#include <cstdlib>

#include "console/number_decimal.h"

namespace vureroz {

namespace {

constexpr int kCutDigits = 16;
constexpr int kShownDigits = 7;

std::string signedItem(bool negative, const std::string& digits) {
    return (negative ? "-" : " ") + digits + " ";
}

std::string integerItem(std::int64_t value) {
    std::uint64_t magnitude = value < 0 ? static_cast<std::uint64_t>(-value)
                                        : static_cast<std::uint64_t>(value);
    return signedItem(value < 0, std::to_string(magnitude));
}

DecimalDigits roundToShown(DecimalDigits decimal) {
    bool roundUp = decimal.digits[kShownDigits] >= '5';
    decimal.digits.resize(kShownDigits);
    for (int i = kShownDigits - 1; roundUp && i >= 0; --i) {
        roundUp = decimal.digits[i] == '9';
        decimal.digits[i] = roundUp ? '0' : static_cast<char>(decimal.digits[i] + 1);
    }
    if (roundUp) {
        decimal.digits = "1" + decimal.digits.substr(0, kShownDigits - 1);
        ++decimal.exponent;
    }
    while (decimal.digits.size() > 1 && decimal.digits.back() == '0') decimal.digits.pop_back();
    return decimal;
}

std::string exponentForm(const std::string& digits, int exponent) {
    std::string text(1, digits[0]);
    if (digits.size() > 1) text += "." + digits.substr(1);
    std::string power = std::to_string(std::abs(exponent));
    if (power.size() < 2) power = "0" + power;
    return text + "E" + (exponent < 0 ? "-" : "+") + power;
}

std::string plainForm(const std::string& digits, int before) {
    int n = static_cast<int>(digits.size());
    if (before <= 0) return "." + std::string(-before, '0') + digits;
    if (before >= n) return digits + std::string(before - n, '0');
    return digits.substr(0, before) + "." + digits.substr(before);
}

std::string singleDigits(float magnitude) {
    DecimalDigits decimal =
        roundToShown(exactDigits(static_cast<double>(magnitude), kCutDigits));
    int n = static_cast<int>(decimal.digits.size());
    int lastPower = decimal.exponent - (n - 1);
    if (lastPower < -7 || lastPower > 7 || n + lastPower > 7) {
        return exponentForm(decimal.digits, decimal.exponent);
    }
    return plainForm(decimal.digits, n + lastPower);
}

}  // namespace

std::string formatInteger16(std::int16_t value) { return integerItem(value); }

std::string formatInteger32(std::int32_t value) { return integerItem(value); }

std::string formatSingle(float value) {
    // A negative zero prints like zero: a lone "-0" would only puzzle the user.
    if (value == 0.0f) return signedItem(false, "0");
    // Values from files and typing are whole numbers, so these cannot arise in
    // the editor; they get a readable text instead of garbage digits.
    if (std::isnan(value)) return signedItem(false, "NAN");
    if (std::isinf(value)) return signedItem(value < 0, "INF");
    return signedItem(value < 0, singleDigits(std::fabs(value)));
}

}  // namespace vureroz
