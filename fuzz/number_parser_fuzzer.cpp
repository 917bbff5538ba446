#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A typed line holds at most 255 characters.
    if (size > 255) return 0;
    std::string_view line(reinterpret_cast<const char*>(data), size);
    checkNumbers(line);
    checkText(line);
    return 0;
}
