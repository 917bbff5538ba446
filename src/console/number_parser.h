#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

#include "console/byte_text.h"

namespace vureroz {

// Why a typed line was not accepted. Malformed lines get "Redo from start"
// alone; the other two are reported before it.
enum class LineFault { Malformed, Overflow, TypeMismatch };

template <typename T>
using ParseResult = std::variant<T, LineFault>;

ParseResult<float> parseSingle(std::string_view line);
ParseResult<std::int32_t> parseInt32(std::string_view line);
ParseResult<ByteText> parseText(std::string_view line);

}  // namespace vureroz
