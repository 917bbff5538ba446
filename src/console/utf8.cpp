/*
 * Turns code points into UTF-8 bytes and back, keeping no state between calls. Decoding rests on
 * one strict scan of the start of a text, which tells a whole character from a cut-off one and
 * from bytes to drop. The optional-returning decoder wraps that scan and keeps only whole
 * characters.
 */
#include "console/utf8.h"

namespace vureroz {

std::string encodeUtf8(char32_t codePoint) {
    std::string text;
    if (codePoint < 0x80) {
        text.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        // U+20AC, for example, splits into 2, 02 and 2C and gives E2 82 AC.
        text.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
    return text;
}

Utf8Scan scanUtf8Character(std::string_view text) {
    using Outcome = Utf8Scan::Outcome;
    if (text.empty()) return {Outcome::Incomplete, 0, 0};
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {Outcome::Character, lead, 1};
    std::size_t length = 0;
    // The second byte's range is narrower after some leads: that is what
    // rules out overlong forms, surrogates and values above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only begin overlong forms, and 80 to BF only continue a character.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    else return {Outcome::Invalid, 0, 1};
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    // The shift leaves the lead's payload bits: for length 3 the mask is 0F, so E2 gives 2.
    char32_t codePoint = lead & (0x7F >> length);
    for (std::size_t index = 1; index < length; ++index) {
        if (index >= text.size()) return {Outcome::Incomplete, 0, 0};
        const auto c = static_cast<unsigned char>(text[index]);
        if (c < (index == 1 ? low : 0x80) || c > (index == 1 ? high : 0xBF)) {
            // The wrong byte is not counted, since it may start the next character: E2 41 drops
            // one byte and keeps the 41.
            return {Outcome::Invalid, 0, index};
        }
        codePoint = (codePoint << 6) | (c & 0x3F);
    }
    return {Outcome::Character, codePoint, length};
}

std::optional<Utf8Character> decodeUtf8Character(std::string_view text) {
    const Utf8Scan scan = scanUtf8Character(text);
    // Cut-off and invalid input look alike from here on.
    if (scan.outcome != Utf8Scan::Outcome::Character) return std::nullopt;
    return Utf8Character{scan.codePoint, scan.length};
}

}  // namespace vureroz
