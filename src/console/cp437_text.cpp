/*
 * Converts byte strings between code page 437 and the system's two forms, wide characters and
 * UTF-8, one character at a time. The functions share no state and draw on the lookups of cp437.h
 * and the coding of utf8.h. Toward code page 437, whatever has no byte turns into '?', so the way
 * back cannot restore it.
 */
#include "console/cp437_text.h"

#include <optional>

#include "console/cp437.h"
#include "console/utf8.h"

namespace vureroz {

std::wstring wideFromCp437(std::string_view bytes) {
    std::wstring text;
    for (char byte : bytes) {
        text.push_back(static_cast<wchar_t>(cp437CodePoint(static_cast<std::uint8_t>(byte))));
    }
    return text;
}

std::string cp437FromWide(std::wstring_view text) {
    std::string bytes;
    for (std::size_t index = 0; index < text.size(); ++index) {
        auto codePoint = static_cast<char32_t>(text[index]);
        // A character beyond the first plane, as a surrogate pair, is one
        // character the code page lacks.
        bool highSurrogate = codePoint >= 0xD800 && codePoint <= 0xDBFF;
        // Steps onto the second half, which the loop then passes, so D83D DE00 yields one '?'.
        if (highSurrogate && index + 1 < text.size()) ++index;
        std::optional<std::uint8_t> byte = highSurrogate ? std::nullopt : cp437Byte(codePoint);
        bytes.push_back(byte ? static_cast<char>(*byte) : '?');
    }
    return bytes;
}

std::string utf8FromCp437(std::string_view bytes) {
    std::string text;
    for (char byte : bytes) {
        // cp437CodePoint would turn control bytes into their picture forms, so ASCII goes around
        // it.
        if (static_cast<unsigned char>(byte) < 0x80) {
            text.push_back(byte);
        } else {
            text += encodeUtf8(cp437CodePoint(static_cast<std::uint8_t>(byte)));
        }
    }
    return text;
}

std::string cp437FromUtf8(std::string_view text) {
    std::string bytes;
    for (std::size_t position = 0; position < text.size();) {
        if (static_cast<unsigned char>(text[position]) < 0x80) {
            bytes.push_back(text[position++]);
            continue;
        }
        const std::optional<Utf8Character> character = decodeUtf8Character(text.substr(position));
        const std::optional<std::uint8_t> byte =
            character ? cp437Byte(character->codePoint) : std::nullopt;
        bytes.push_back(byte ? static_cast<char>(*byte) : '?');
        // Moving on by one byte after a failed decode keeps the loop ending; a cut-off E2 82 gives
        // two '?'.
        position += character ? character->length : 1;
    }
    return bytes;
}

}  // namespace vureroz
