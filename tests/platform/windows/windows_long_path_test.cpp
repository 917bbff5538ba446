// Paths at and past MAX_PATH reach the system in its verbatim form; all
// others as they were given.

#include "platform/windows/windows_long_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace vureroz {
namespace {

// A folder name of 50 letters: six of them put any path past MAX_PATH.
std::wstring deepFolders(int count) {
    std::wstring path;
    for (int index = 0; index < count; ++index) path += std::wstring(50, L'a' + index) + L"\\";
    return path;
}

TEST(SystemPath, OnlyAFullPathPastMaxPathTakesTheVerbatimForm) {
    const std::wstring deep = deepFolders(6) + L"HERO.VOQ";
    struct Case {
        std::wstring given;
        std::wstring sent;
    };
    const Case cases[] = {
        {L"C:\\SAVES\\HERO.VOQ", L"C:\\SAVES\\HERO.VOQ"},
        {L"HERO.VOQ", L"HERO.VOQ"},
        {L"NUL", L"NUL"},
        {L"C:\\" + deep, L"\\\\?\\C:\\" + deep},
        {L"C:/" + deep, L"\\\\?\\C:\\" + deep},
        {L"C:\\x\\..\\" + deep, L"\\\\?\\C:\\" + deep},
        {L"\\\\SERVER\\SHARE\\" + deep, L"\\\\?\\UNC\\SERVER\\SHARE\\" + deep},
        {L"\\\\?\\C:\\" + deep, L"\\\\?\\C:\\" + deep},
        {L"\\\\.\\C:\\" + deep, L"\\\\.\\C:\\" + deep},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(systemPath(c.given), c.sent) << std::string(c.given.begin(), c.given.end());
    }
}

TEST(SystemPath, ARelativePathIsMadeFullWhereTheFolderMakesItLong) {
    wchar_t current[MAX_PATH] = {};
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0U);
    std::wstring folder = current;
    if (!folder.ends_with(L'\\')) folder += L'\\';
    const std::wstring deep = deepFolders(6) + L"HERO.VOQ";
    EXPECT_EQ(systemPath(deep), L"\\\\?\\" + folder + deep);
}

// The edge: MAX_PATH counts the closing NUL, so 259 characters are the most
// a plain path holds.
TEST(SystemPath, TheLongestPlainPathStaysPlain) {
    const std::wstring prefix = L"C:\\";
    const std::wstring longest = prefix + std::wstring(MAX_PATH - 1 - prefix.size(), L'x');
    EXPECT_EQ(systemPath(longest), longest);
    EXPECT_EQ(systemPath(longest + L"y"), L"\\\\?\\" + longest + L"y");
}

}  // namespace
}  // namespace vureroz
