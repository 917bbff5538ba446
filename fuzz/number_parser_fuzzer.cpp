#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/number_decimal.h"
#include "console/number_parser.h"

using namespace vureroz;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// The two number readings see the same number: a line one of them accepts
// the other accepts too, unless the value only fits a single, and both values
// lie within the rounding of each other.
void checkNumbers(std::string_view line) {
    ParseResult<float> single = parseSingle(line);
    ParseResult<std::int32_t> whole = parseInt32(line);
    if (const float* value = std::get_if<float>(&single)) {
        require(std::isfinite(*value));
        require(!(*value == 0.0f && std::signbit(*value)));
    }
    bool sameTypeFault = std::holds_alternative<LineFault>(single) &&
                         std::get<LineFault>(single) == LineFault::TypeMismatch;
    require(sameTypeFault == (std::holds_alternative<LineFault>(whole) &&
                              std::get<LineFault>(whole) == LineFault::TypeMismatch));
    if (const std::int32_t* value = std::get_if<std::int32_t>(&whole)) {
        require(std::holds_alternative<float>(single));
        double difference = std::fabs(double(std::get<float>(single)) - double(*value));
        require(difference <= 0.5 + std::fabs(double(*value)) * 0x1p-24);
    }
}

void checkText(std::string_view line) {
    ParseResult<ByteText> text = parseText(line);
    if (const ByteText* value = std::get_if<ByteText>(&text)) require(value->size() <= line.size());
    std::size_t first = line.find_first_not_of(' ');
    bool quoted = first != std::string_view::npos && line[first] == '"';
    if (!quoted && std::holds_alternative<ByteText>(text)) {
        const ByteText& value = std::get<ByteText>(text);
        require(value.empty() || (value.front() != ' ' && value.back() != ' '));
        require(value.find(',') == ByteText::npos);
    }
}

// The digits and exponent that the reading hands on, read by the library's
// from_chars where it has the floating one, as the oracle.
void checkNearestDouble(const std::uint8_t* data, std::size_t size) {
#if defined(__cpp_lib_to_chars)
    if (size < 10) return;
    std::uint64_t significand = 0;
    std::int16_t exponent = 0;
    std::memcpy(&significand, data, sizeof significand);
    std::memcpy(&exponent, data + sizeof significand, sizeof exponent);
    significand %= 1000000000000000000;  // 18 digits at most
    exponent = static_cast<std::int16_t>(exponent % 420);
    const std::string text = std::to_string(significand) + "e" + std::to_string(exponent);
    double expected = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), expected);
    std::optional<double> value = nearestDouble(significand, exponent);
    if (error == std::errc::result_out_of_range) {
        // Past the largest double, or below the smallest normal one.
        require(value ? std::fabs(*value) < 0x1p-1022 : exponent > 0);
        return;
    }
    require(value && std::bit_cast<std::uint64_t>(*value) == std::bit_cast<std::uint64_t>(expected));
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A typed line holds at most 255 characters.
    if (size > 255) return 0;
    std::string_view line(reinterpret_cast<const char*>(data), size);
    checkNumbers(line);
    checkText(line);
    checkNearestDouble(data, size);
    return 0;
}
