#include "console/cp437.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace vureroz {
namespace {

struct GlyphCase {
    int byte;
    std::string_view utf8;
};

// The pictures the display shows for the control bytes 0x01-0x1F, then the
// house of 0x7F, written out from the display's glyphs.
constexpr char32_t kControlPictures[] = {
    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B',
    U'\u263C', U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7',
    U'\u25AC', U'\u21A8', U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F',
    U'\u2194', U'\u25B2', U'\u25BC',
};
constexpr char32_t kHouse = U'\u2302';

// 0x80-0xFF as iconv's CP437 converts them to Unicode.
constexpr char32_t kHighHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

char32_t expectedCodePoint(int byte) {
    if (byte >= 0x01 && byte <= 0x1F) return kControlPictures[byte - 1];
    if (byte == 0x7F) return kHouse;
    if (byte >= 0x80) return kHighHalf[byte - 0x80];
    return static_cast<char32_t>(byte);
}

std::string utf8Of(char32_t c) {
    std::string text;
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

// Every byte against the independent table: its code point, the glyph drawn
// for it (0x00 and the no-break space 0xFF as a plain blank), and the way
// back from the code point to the byte.
TEST(Cp437, EveryByteHasItsGlyph) {
    for (int byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<std::uint8_t>(byte);
        const char32_t codePoint = expectedCodePoint(byte);
        EXPECT_EQ(cp437CodePoint(b), codePoint) << "byte " << byte;
        const bool blank = byte == 0x00 || byte == 0xFF;
        EXPECT_EQ(cp437Glyph(b), blank ? " " : utf8Of(codePoint)) << "byte " << byte;
        if (byte != 0) {
            EXPECT_EQ(cp437Byte(codePoint), b) << "byte " << byte;
        }
    }
}

// Where only ASCII may be sent: no byte 0x80-0xFF, box lines as + - |.
TEST(Cp437, AsciiStandInsKeepEveryByteBelow0x80) {
    const GlyphCase cases[] = {
        {0x00, " "}, {0x01, "?"}, {0x1B, "?"}, {'A', "A"}, {'~', "~"}, {0x7F, "?"},
        {0x80, "?"}, {0xB0, "?"}, {0xB3, "|"}, {0xBA, "|"}, {0xC4, "-"}, {0xCD, "-"},
        {0xBE, "+"}, {0xC5, "+"}, {0xDA, "+"}, {0xCE, "+"}, {0xDB, "?"}, {0xFF, " "},
    };
    for (const GlyphCase& c : cases) {
        EXPECT_EQ(cp437Glyph(static_cast<std::uint8_t>(c.byte), CharacterSet::Ascii), c.utf8)
            << "byte " << c.byte;
    }
    for (int byte = 0; byte < 256; ++byte) {
        std::string_view glyph = cp437Glyph(static_cast<std::uint8_t>(byte), CharacterSet::Ascii);
        ASSERT_EQ(glyph.size(), 1u) << "byte " << byte;
        EXPECT_TRUE(glyph[0] >= 0x20 && glyph[0] < 0x7F) << "byte " << byte;
        EXPECT_EQ(cp437Glyph(static_cast<std::uint8_t>(byte), CharacterSet::Utf8),
                  cp437Glyph(static_cast<std::uint8_t>(byte)));
    }
}

TEST(Cp437, CodePointsWithoutAGlyphHaveNoByte) {
    for (char32_t codePoint : {U'\0', U'\u4E00', U'\u20AC', U'\U0001F600'}) {
        EXPECT_EQ(cp437Byte(codePoint), std::nullopt) << static_cast<unsigned>(codePoint);
    }
}

}  // namespace
}  // namespace vureroz
