#include "console/utf8.h"

#include <gtest/gtest.h>

namespace vureroz {
namespace {

TEST(Utf8, EncodesAndDecodesEachLengthAtItsBounds) {
    struct Case {
        char32_t codePoint;
        std::string_view bytes;
    };
    const Case cases[] = {
        {U'\u0001', "\x01"},         {U'\u007F', "\x7F"},         {U'\u0080', "\xC2\x80"},
        {U'\u07FF', "\xDF\xBF"},     {U'\u0800', "\xE0\xA0\x80"}, {U'\uD7FF', "\xED\x9F\xBF"},
        {U'\uFFFD', "\xEF\xBF\xBD"}, {U'\U00010000', "\xF0\x90\x80\x80"},
        {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeUtf8(c.codePoint), c.bytes) << static_cast<unsigned>(c.codePoint);
        const std::string followed = std::string(c.bytes) + "x";
        const std::optional<Utf8Character> decoded = decodeUtf8Character(followed);
        ASSERT_TRUE(decoded) << static_cast<unsigned>(c.codePoint);
        EXPECT_EQ(decoded->codePoint, c.codePoint);
        EXPECT_EQ(decoded->length, c.bytes.size());
    }
}

TEST(Utf8, RefusesWhatIsNoCharacter) {
    const std::string_view texts[] = {
        "",                  // nothing
        "\x80",              // a continuation byte alone
        "\xC0\x80",          // overlong NUL
        "\xC1\xBF",          // overlong
        "\xE0\x80\xAF",      // overlong
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xF5\x80\x80\x80",  // no such lead
        "\xE2\x82",          // cut off
        "\xE2\x28\xA1",      // a continuation missing
    };
    for (std::string_view text : texts) {
        EXPECT_EQ(decodeUtf8Character(text), std::nullopt) << testing::PrintToString(text);
    }
}

}  // namespace
}  // namespace vureroz
