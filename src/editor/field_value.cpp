#include "editor/field_value.h"

#include <cmath>
#include <type_traits>
#include <variant>

#include "console/number_decimal.h"
#include "console/number_rounding.h"

namespace vureroz {

void printFieldValueLine(TextScreen& screen, const FieldRow& row, const CharacterRecord& record) {
    std::visit(
        [&](auto member) {
            const auto& value = record.*member;
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, ByteText>) {
                screen.printTextLine(value);
            } else if constexpr (std::is_same_v<Value, std::uint8_t>) {
                screen.printInteger16Line(value);
            } else if constexpr (std::is_same_v<Value, float>) {
                screen.printSingleLine(value);
            } else {
                screen.printInteger32Line(value);
            }
        },
        row.member);
}

std::string plainNumber(double value) {
    if (std::isfinite(value) && value == roundHalfToEven(value) && std::fabs(value) < 0x1p62) {
        return std::to_string(static_cast<long long>(value));
    }
    return shortestText(value);
}

}  // namespace vureroz
