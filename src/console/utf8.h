#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vureroz {

std::string encodeUtf8(char32_t codePoint);

struct Utf8Character {
    char32_t codePoint;
    std::size_t length;  // in bytes
};

// How a text starts, for a reader that may have only part of it yet: a
// whole character (`length` its bytes), the start of one cut off by the end
// of the text, or bytes that are no character (`length` of them to drop: the
// lead alone, or the lead and the continuation bytes before the wrong one).
struct Utf8Scan {
    enum class Outcome { Character, Incomplete, Invalid };
    Outcome outcome;
    char32_t codePoint;
    std::size_t length;
};
Utf8Scan scanUtf8Character(std::string_view text);

// The character that starts a text, decoded strictly: an overlong form, a
// surrogate, a code point above U+10FFFF or a sequence cut off by the end of
// the text is no character, so a stray byte can never pass for one.
std::optional<Utf8Character> decodeUtf8Character(std::string_view text);

}  // namespace vureroz
