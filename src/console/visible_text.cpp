#include "console/visible_text.h"

#include <optional>

#include "console/utf8.h"

namespace vureroz {

namespace {

bool isControl(char32_t codePoint) {
    return codePoint < 0x20 || codePoint == 0x7F || (codePoint >= 0x80 && codePoint < 0xA0);
}

void appendHexByte(std::string& text, unsigned char byte) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    text += "\\x";
    text += Digits[byte >> 4];
    text += Digits[byte & 15];
}

}  // namespace

std::string visibleText(std::string_view text) {
    std::string shown;
    for (std::size_t position = 0; position < text.size();) {
        const std::optional<Utf8Character> character = decodeUtf8Character(text.substr(position));
        if (character && !isControl(character->codePoint)) {
            shown.append(text.substr(position, character->length));
            position += character->length;
            continue;
        }
        // A control given as UTF-8 is shown byte by byte, as the bytes it came as.
        const std::size_t length = character ? character->length : 1;
        for (std::size_t index = 0; index < length; ++index) {
            appendHexByte(shown, static_cast<unsigned char>(text[position + index]));
        }
        position += length;
    }
    return shown;
}

}  // namespace vureroz
