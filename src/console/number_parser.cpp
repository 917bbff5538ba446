#include "console/number_parser.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>

#include "console/number_decimal.h"
#include "console/number_rounding.h"

namespace vureroz {

namespace {

// Digits beyond these are dropped; they still count for the magnitude.
constexpr std::size_t kSignificantDigits = 18;
// Far beyond both ends of the double range; keeps the exponent arithmetic small.
constexpr std::int64_t kExponentCap = 100000;
// The double halfway between the largest single and 2^128: from here on a
// conversion to single rounds to infinity.
constexpr double kSingleOverflowThreshold = 0x1.ffffffp+127;

struct Scanner {
    std::string_view line;
    std::size_t position = 0;

    bool atEnd() const { return position >= line.size(); }
    char peek() const { return atEnd() ? '\0' : line[position]; }
    void skipBlanks() {
        while (peek() == ' ') ++position;
    }
};

// A number as it stands in the line, before it is converted to its target.
struct WrittenNumber {
    bool negative = false;
    std::string digits;         // at most 18 significant digits, no leading zero
    std::int64_t exponent = 0;  // the value is digits times ten to this power
    bool plainInteger = true;   // written without point and exponent
    std::optional<std::int64_t> radixValue;  // the reading of an & number
    char typeCharacter = '\0';
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isTypeCharacter(char c) { return c == '!' || c == '#' || c == '%' || c == '&'; }

int digitValue(char c, int base) {
    int value = -1;
    if (isDigit(c)) value = c - '0';
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    return value < base ? value : -1;
}

void readTypeCharacter(Scanner& scanner, WrittenNumber& number) {
    if (isTypeCharacter(scanner.peek())) number.typeCharacter = scanner.line[scanner.position++];
}

void addMantissaDigit(WrittenNumber& number, char digit, bool afterPoint) {
    bool leadingZero = number.digits.empty() && digit == '0';
    if (leadingZero) {
        if (afterPoint) --number.exponent;
    } else if (number.digits.size() < kSignificantDigits) {
        number.digits.push_back(digit);
        if (afterPoint) --number.exponent;
    } else if (!afterPoint) {
        ++number.exponent;
    }
}

// Reads "E" or "D", an optional sign and digits; the letter alone is the
// exponent 0. Returns the position after the last character read.
std::size_t readExponent(Scanner& scanner, WrittenNumber& number, std::size_t end) {
    char letter = scanner.peek();
    if (letter != 'E' && letter != 'e' && letter != 'D' && letter != 'd') return end;
    end = ++scanner.position;
    number.plainInteger = false;
    scanner.skipBlanks();
    bool negative = false;
    if (scanner.peek() == '+' || scanner.peek() == '-') {
        negative = scanner.peek() == '-';
        end = ++scanner.position;
    }
    std::int64_t exponent = 0;
    for (scanner.skipBlanks(); isDigit(scanner.peek()); scanner.skipBlanks()) {
        exponent = std::min(exponent * 10 + (scanner.peek() - '0'), kExponentCap);
        end = ++scanner.position;
    }
    number.exponent += negative ? -exponent : exponent;
    return end;
}

// Blanks inside a decimal number are ignored, so the scan looks past them;
// the number ends after its last character that is not a blank.
WrittenNumber readDecimal(Scanner& scanner) {
    WrittenNumber number;
    std::size_t end = scanner.position;
    if (scanner.peek() == '+' || scanner.peek() == '-') {
        number.negative = scanner.peek() == '-';
        end = ++scanner.position;
    }
    bool afterPoint = false;
    for (scanner.skipBlanks();; scanner.skipBlanks()) {
        char c = scanner.peek();
        if (isDigit(c)) {
            addMantissaDigit(number, c, afterPoint);
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
            number.plainInteger = false;
        } else {
            break;
        }
        end = ++scanner.position;
    }
    scanner.position = readExponent(scanner, number, end);
    readTypeCharacter(scanner, number);
    return number;
}

// The unsigned value of up to 32 bits; without the type character "&" a value
// that fits 16 bits is read as a signed 16-bit value, a larger one as a signed
// 32-bit value. A number without digits or wider than 32 bits has no reading.
std::optional<WrittenNumber> readRadix(Scanner& scanner) {
    ++scanner.position;
    int base = 8;
    char prefix = scanner.peek();
    if (prefix == 'H' || prefix == 'h') base = 16;
    if (base == 16 || prefix == 'O' || prefix == 'o') ++scanner.position;
    std::uint64_t raw = 0;
    bool anyDigit = false;
    for (int digit; (digit = digitValue(scanner.peek(), base)) >= 0; ++scanner.position) {
        raw = std::min<std::uint64_t>(raw * base + digit, 0x100000000);
        anyDigit = true;
    }
    if (!anyDigit || raw > 0xFFFFFFFF) return std::nullopt;
    WrittenNumber number;
    readTypeCharacter(scanner, number);
    std::int64_t value = static_cast<std::int64_t>(raw);
    if (number.typeCharacter != '&') {
        value = raw <= 0xFFFF ? std::int64_t{static_cast<std::int16_t>(raw)}
                              : std::int64_t{static_cast<std::int32_t>(raw)};
    }
    number.radixValue = value;
    return number;
}

// The value of a number written as a whole number, when it has at most 18
// digits; a longer one lies outside every range asked about.
std::optional<std::int64_t> wholeValue(const WrittenNumber& number) {
    if (number.radixValue) return number.radixValue;
    if (!number.plainInteger) return std::nullopt;
    std::int64_t length = static_cast<std::int64_t>(number.digits.size()) + number.exponent;
    if (length > static_cast<std::int64_t>(kSignificantDigits)) return std::nullopt;
    std::int64_t magnitude = 0;
    for (char digit : number.digits) magnitude = magnitude * 10 + (digit - '0');
    for (std::int64_t i = 0; i < number.exponent; ++i) magnitude *= 10;
    return number.negative ? -magnitude : magnitude;
}

bool wholeWithin(const WrittenNumber& number, std::int64_t low, std::int64_t high) {
    std::optional<std::int64_t> value = wholeValue(number);
    return value && *value >= low && *value <= high;
}

bool breaksTypeCharacter(const WrittenNumber& number) {
    switch (number.typeCharacter) {
    case '%': return !wholeWithin(number, -32768, 32767);
    case '&': return !wholeWithin(number, -2147483648LL, 2147483647LL);
    default: return false;
    }
}

// Correctly rounded: at most 18 digits make an exact whole number. Empty
// when the value lies beyond the double range.
std::optional<double> toDouble(const WrittenNumber& number) {
    if (number.radixValue) return static_cast<double>(*number.radixValue);
    std::uint64_t significand = 0;
    for (char digit : number.digits) {
        significand = significand * 10 + static_cast<unsigned>(digit - '0');
    }
    std::optional<double> value = nearestDouble(significand, number.exponent);
    // A negative zero reads as 0.
    if (value && number.negative && *value != 0.0) *value = -*value;
    return value;
}

// Reads the number and its type character; the faults that concern the
// number itself are decided here, before anything about the rest of the line.
ParseResult<WrittenNumber> readNumber(Scanner& scanner) {
    scanner.skipBlanks();
    std::optional<WrittenNumber> number =
        scanner.peek() == '&' ? readRadix(scanner) : readDecimal(scanner);
    if (!number) return LineFault::Malformed;
    if (breaksTypeCharacter(*number)) return LineFault::TypeMismatch;
    return *number;
}

bool endsHere(Scanner& scanner) {
    scanner.skipBlanks();
    return scanner.atEnd();
}

std::optional<std::int32_t> toInt32(const WrittenNumber& number) {
    std::int64_t value = 0;
    if (std::optional<std::int64_t> whole = wholeValue(number)) {
        value = *whole;
    } else {
        std::optional<double> real = toDouble(number);
        // Checked before the cast, which would be undefined beyond int64.
        if (!real || std::fabs(*real) > 4294967296.0) return std::nullopt;
        value = static_cast<std::int64_t>(roundHalfToEven(*real));
    }
    if (value < std::numeric_limits<std::int32_t>::min()) return std::nullopt;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<float> toSingle(const WrittenNumber& number) {
    std::optional<double> real = toDouble(number);
    if (!real || std::fabs(*real) >= kSingleOverflowThreshold) return std::nullopt;
    float single = static_cast<float>(*real);
    return single == 0.0f ? 0.0f : single;
}

template <typename T, typename Convert>
ParseResult<T> parseNumber(std::string_view line, Convert convert) {
    Scanner scanner{line};
    ParseResult<WrittenNumber> number = readNumber(scanner);
    if (const LineFault* fault = std::get_if<LineFault>(&number)) return *fault;
    std::optional<T> value = convert(std::get<WrittenNumber>(number));
    if (!value) return LineFault::Overflow;
    if (!endsHere(scanner)) return LineFault::Malformed;
    return *value;
}

}  // namespace

ParseResult<float> parseSingle(std::string_view line) {
    return parseNumber<float>(line, toSingle);
}

ParseResult<std::int32_t> parseInt32(std::string_view line) {
    return parseNumber<std::int32_t>(line, toInt32);
}

ParseResult<ByteText> parseText(std::string_view line) {
    Scanner scanner{line};
    scanner.skipBlanks();
    std::string_view rest = line.substr(scanner.position);
    if (!rest.empty() && rest.front() == '"') {
        std::size_t closing = rest.find('"', 1);
        if (closing == std::string_view::npos) return ByteText(rest.substr(1));
        Scanner after{rest, closing + 1};
        if (!endsHere(after)) return LineFault::Malformed;
        return ByteText(rest.substr(1, closing - 1));
    }
    if (rest.find(',') != std::string_view::npos) return LineFault::Malformed;
    std::size_t last = rest.find_last_not_of(' ');
    return ByteText(last == std::string_view::npos ? std::string_view{} : rest.substr(0, last + 1));
}

}  // namespace vureroz
