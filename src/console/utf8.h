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

// The character that starts a text, decoded strictly: an overlong form, a
// surrogate, a code point above U+10FFFF or a sequence cut off by the end of
// the text is no character, so a stray byte can never pass for one.
std::optional<Utf8Character> decodeUtf8Character(std::string_view text);

}  // namespace vureroz
