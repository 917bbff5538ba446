#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vureroz {

// The Unicode code point of each byte's glyph in code page 437, with the IBM
// picture forms for the control bytes.
char32_t cp437CodePoint(std::uint8_t byte);

// The UTF-8 text that draws a byte's glyph on a terminal. Byte 0 and the
// no-break space 0xFF draw as a plain blank, so that no cell ever needs a
// character the terminal could treat specially.
std::string_view cp437Glyph(std::uint8_t byte);

// The byte whose glyph is this code point, for text typed or pasted as UTF-8.
std::optional<std::uint8_t> cp437Byte(char32_t codePoint);

}  // namespace vureroz
