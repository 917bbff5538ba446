#include "console/cp437_text.h"

#include <gtest/gtest.h>

namespace vureroz {
namespace {

TEST(Cp437Text, NamesGoToWideCharactersAndBack) {
    struct Case {
        std::string bytes;
        std::wstring wide;
    };
    const Case cases[] = {
        {"HERO.VOQ", L"HERO.VOQ"},
        {"C:\\SAVES\\H\x82LA.VOQ", L"C:\\SAVES\\H\u00e9LA.VOQ"},
        {"\x80\x9b\xb3\xe1\xfe", L"\u00c7\u00a2\u2502\u00df\u25a0"},
        {"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wideFromCp437(c.bytes), c.wide) << c.bytes;
        EXPECT_EQ(cp437FromWide(c.wide), c.bytes) << c.bytes;
    }
}

TEST(Cp437Text, CharactersTheCodePageLacksBecomeQuestionMarks) {
    EXPECT_EQ(cp437FromWide(L"\u0416.VOQ"), "?.VOQ");         // Cyrillic
    EXPECT_EQ(cp437FromWide(L"A\xd83d\xde00" L"B"), "A?B");  // one character, two units
    EXPECT_EQ(cp437FromWide(L"A\xde00"), "A?");              // a lone half
    EXPECT_EQ(cp437FromWide(std::wstring(1, L'\0')), "?");
}

}  // namespace
}  // namespace vureroz
