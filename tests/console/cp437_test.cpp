#include "console/cp437.h"

#include <gtest/gtest.h>

namespace vureroz {
namespace {

struct GlyphCase {
    int byte;
    std::string_view utf8;
};

TEST(Cp437, DrawsEachByteAsItsGlyph) {
    const GlyphCase cases[] = {
        {0x00, " "},            {0x01, "\u263A"}, {0x07, "\u2022"}, {0x08, "\u25D8"},
        {0x0D, "\u266A"},       {0x1B, "\u2190"}, {0x1F, "\u25BC"}, {'A', "A"},
        {'~', "~"},             {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0x9E, "\u20A7"},
        {0xB3, "\u2502"},       {0xC4, "\u2500"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"},
        {0xE6, "\u00B5"},       {0xFE, "\u25A0"}, {0xFF, " "},
    };
    for (const GlyphCase& c : cases) {
        EXPECT_EQ(cp437Glyph(static_cast<std::uint8_t>(c.byte)), c.utf8) << "byte " << c.byte;
    }
}

// 95 ASCII glyphs take one byte in UTF-8, 68 two and 92 three: a slip in the
// table almost always changes these figures or breaks the round trip below.
TEST(Cp437, TableHasTheKnownShape) {
    int lengths[4] = {};
    for (int byte = 1; byte < 256; ++byte) {
        char32_t codePoint = cp437CodePoint(static_cast<std::uint8_t>(byte));
        lengths[codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : 3]++;
        EXPECT_EQ(cp437Byte(codePoint), byte) << "byte " << byte;
    }
    EXPECT_EQ(lengths[1], 95);
    EXPECT_EQ(lengths[2], 68);
    EXPECT_EQ(lengths[3], 92);
}

TEST(Cp437, CodePointsWithoutAGlyphHaveNoByte) {
    for (char32_t codePoint : {U'\0', U'\u4E00', U'\u20AC', U'\U0001F600'}) {
        EXPECT_EQ(cp437Byte(codePoint), std::nullopt) << static_cast<unsigned>(codePoint);
    }
}

}  // namespace
}  // namespace vureroz
