#include "platform/web/web_text.h"

#include <cstdint>
#include <optional>

#include "console/cp437.h"
#include "console/utf8.h"

namespace vureroz {

std::string cp437FromUtf8(std::string_view text) {
    std::string bytes;
    while (!text.empty()) {
        const std::optional<Utf8Character> character = decodeUtf8Character(text);
        if (!character) {
            bytes.push_back('?');
            text.remove_prefix(1);
            continue;
        }
        text.remove_prefix(character->length);
        if (character->codePoint < 0x80) {
            bytes.push_back(static_cast<char>(character->codePoint));
            continue;
        }
        const std::optional<std::uint8_t> byte = cp437Byte(character->codePoint);
        bytes.push_back(byte ? static_cast<char>(*byte) : '?');
    }
    return bytes;
}

std::string utf8FromCp437(std::string_view bytes) {
    std::string text;
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            text.append(encodeUtf8(cp437CodePoint(byte)));
        }
    }
    return text;
}

}  // namespace vureroz
