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
// Where the system's names are UTF-8: a byte typed at the line input finds
// the name that the command line gives as the same character.
TEST(Cp437Text, NamesGoToUtf8AndBack) {
    struct Case {
        std::string cp437;
        std::string utf8;
    };
    const Case cases[] = {
        {"HERO.VOQ", "HERO.VOQ"},
        {"h\x82ro.voq", "h\xc3\xa9ro.voq"},
        {"\xBE\xE1\xFF", "\xe2\x95\x9b\xc3\x9f\xc2\xa0"},
        {"a\x01\x1b\x7f", "a\x01\x1b\x7f"},  // controls stay controls, for the checks to refuse
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8FromCp437(c.cp437), c.utf8);
        EXPECT_EQ(cp437FromUtf8(c.utf8), c.cp437);
    }
    // What the code page lacks, or is no UTF-8, shows as '?'.
    EXPECT_EQ(cp437FromUtf8("\xe2\x82\xac \xff\xc3"), "? ??");
}

}  // namespace vureroz
