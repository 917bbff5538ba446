// The character file on a Windows file system: names as the system spells
// them, devices and directories refused, paths in Windows' own form.

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "editor/storage/character_file.h"
#include "editor/character_file_fixture.h"
#include "editor/storage/file_access.h"
#include "platform/platform.h"
#include "support/folder_names.h"

namespace vureroz {
namespace {

using namespace vureroz::testing;

// The access list of a file in the system's text form; empty when unreadable.
std::string daclOf(const std::string& path) {
    const std::wstring name = fs::path(path).wstring();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return {};
    }
    LPWSTR text = nullptr;
    std::string result;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        result = fs::path(text).string();
        LocalFree(text);
    }
    LocalFree(descriptor);
    return result;
}

TEST_F(CharacterFileTest, DevicesAndDirectoriesAreRefusedWithoutBlocking) {
    fs::create_directory(dir_ / "folder");
    for (const std::string& path : {std::string("NUL"), std::string("CON"), at("folder")}) {
        CharacterFile file(platformFileSystem());
        EXPECT_THROW(file.open(path), RunTimeError) << path;
        EXPECT_FALSE(file.isOpen()) << path;
    }
}

// A path from the command line is UTF-8, so a folder that code page 437
// cannot spell is reached; one typed on the grid is code page 437.
TEST_F(CharacterFileTest, NamesReachTheSystemInItsOwnCharacters) {
    fs::create_directory(dir_ / L"\u041f\u0430\u043f\u043a\u0430");
    // Joined as bytes: std::filesystem would take them for the ANSI code page.
    const std::string folder = dir_.string() + "\\\xd0\x9f\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0\\";
    file_.store(folder + "Zo\xc3\xab.voq", distinctRecord());
    EXPECT_TRUE(fs::exists(dir_ / L"\u041f\u0430\u043f\u043a\u0430" / L"Zo\u00eb.voq"));
    EXPECT_EQ(load(folder + "ZO\xc3\xab.VOQ"), distinctRecord()) << "found without regard to case";

    file_.store(dir_.string() + "\\H\x82ROS.VOQ", distinctRecord());
    EXPECT_TRUE(fs::exists(dir_ / L"H\u00e9ROS.VOQ"));
    EXPECT_EQ(load(dir_.string() + "\\h\x82ros.voq"), distinctRecord());
}

// The system's own prefix for a path it takes verbatim holds a "?", which no
// name may.
TEST_F(CharacterFileTest, TheVerbatimPrefixIsTheSystemsAndNotAName) {
    const std::string verbatim = "\\\\?\\" + fs::absolute(dir_).string();
    file_.store(verbatim + "\\HERO.VOQ", distinctRecord());
    EXPECT_EQ(load(at("hero.voq")), distinctRecord());
    try {
        load(verbatim + "\\HE?O.VOQ");
        ADD_FAILURE() << "a name with a question mark";
    } catch (const RunTimeError& refusal) {
        EXPECT_NE(std::string(refusal.what()).find("cannot hold \"?\""), std::string::npos)
            << refusal.what();
    }
}

// The grid has code page 437 only: the path shows there with '?' for what
// it lacks, while the system gets all of it.
TEST(WindowsFileSystem, PathsShowOnTheGridInCodePage437) {
    const CharacterFile file(platformFileSystem());
    EXPECT_EQ(file.pathOnGrid("\xd0\x9f\xd0\xb0\\Zo\xc3\xab.VOQ"), "??\\Zo\x89.VOQ");
    EXPECT_EQ(file.pathOnGrid("H\x82ROS.VOQ"), "H\x82ROS.VOQ") << "typed on the grid";
    EXPECT_EQ(file.pathOnGrid("C:\\HERO.VOQ"), "C:\\HERO.VOQ");
}

TEST(WindowsFileSystem, PathsKeepTheirDriveAndComponentsTheirRules) {
    struct Case {
        std::string path;
        std::string native;
    };
    const Case cases[] = {
        {"HERO.VOQ", "HERO.VOQ"},
        {"C:\\SAVES\\HERO.VOQ", "C:\\SAVES\\HERO.VOQ"},
        {"C:HERO.VOQ", "C:HERO.VOQ"},
        {"SAVES/OLD/HERO.VOQ", "SAVES\\OLD\\HERO.VOQ"},
        {"\\SAVES  \\HERO.VOQ  ", "\\SAVES\\HERO.VOQ"},
        {"A B\\C D.VOQ", "A B\\C D.VOQ"},
        {"\\\\SERVER\\SHARE\\HERO.VOQ", "\\\\SERVER\\SHARE\\HERO.VOQ"},
        {"//SERVER/SHARE/SAVES /HERO.VOQ", "\\\\SERVER\\SHARE\\SAVES\\HERO.VOQ"},
        {"\\\\?\\C:\\SAVES\\HERO.VOQ", "\\\\?\\C:\\SAVES\\HERO.VOQ"},
        {"\\\\?\\C:/SAVES/HERO.VOQ", "\\\\?\\C:\\SAVES\\HERO.VOQ"},
        {"\\\\?\\unc\\SERVER\\SHARE\\HERO.VOQ", "\\\\?\\UNC\\SERVER\\SHARE\\HERO.VOQ"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platformFileSystem().resolve(c.path, c.path).path, c.native) << c.path;
    }
    for (const std::string path : {"SAVES\\", "A\\\\B", "A\\ \\B", "C:", "\\", "\\\\",
                                   "\\\\SERVER\\\\X", "\\\\?\\C:\\A\\\\B"}) {
        EXPECT_THROW(platformFileSystem().resolve(path, path), RunTimeError) << path;
    }
}

// Past MAX_PATH the system takes only the verbatim form on a stock Windows.
// The folders are made and removed in that form: the test's own tools are
// held to MAX_PATH.
TEST_F(CharacterFileTest, APathPastMaxPathIsCreatedStoredAndLoaded) {
    const std::wstring root = L"\\\\?\\" + fs::absolute(dir_).wstring();
    std::vector<std::wstring> folders;
    std::wstring folder = root;
    std::string path = fs::absolute(dir_).string();
    for (char letter = 'a'; path.size() < MAX_PATH + 20; ++letter) {
        folder += L"\\" + std::wstring(50, static_cast<wchar_t>(letter));
        path += "\\" + std::string(50, letter);
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
        folders.push_back(folder);
    }
    path += "\\HERO.VOQ";
    file_.store(path, distinctRecord());
    EXPECT_EQ(load(path), distinctRecord());
    EXPECT_EQ(platformFileSystem().kindOf(path, true), EntryKind::Regular);
    EXPECT_NO_THROW(platformFileSystem().remove(path));
    EXPECT_EQ(platformFileSystem().kindOf(path, true), EntryKind::Missing);
    for (auto at = folders.rbegin(); at != folders.rend(); ++at) RemoveDirectoryW(at->c_str());
}

TEST_F(CharacterFileTest, AFileToBeCreatedTakesTheSpellingTyped) {
    const ResolvedPath created = platformFileSystem().resolve(at("NEW.VOQ"), at("New.voq"));
    EXPECT_EQ(created.path, at("New.voq"));
    EXPECT_FALSE(created.exists);
    writeFile(at("old.voq"), "x");
    const ResolvedPath found = platformFileSystem().resolve(at("OLD.VOQ"), at("OLD.VOQ"));
    EXPECT_EQ(found.path, at("old.voq")) << "a file that exists, as its folder spells it";
    EXPECT_TRUE(found.exists);
}

// The backup of a file typed in another case, or by its short name, is
// named after the file as the folder has it; so is that of another file
// saved into. A name the folder does not list keeps the one typed.
TEST_F(CharacterFileTest, TheBackupTakesTheFilesNameAsTheFolderSpellsIt) {
    writeFile(at("hero.voq"), filler(400));
    writeFile(at("copy.voq"), filler(380));
    CharacterFile file(platformFileSystem());
    file.keepBackups();
    file.store(at("HERO.VOQ"), distinctRecord());
    file.store(at("Copy.Voq"), distinctRecord(), at("HERO.VOQ"));
    EXPECT_EQ(namesIn(dir_), (std::vector<std::string>{"copy.voq", "copy.voq.bak", "hero.voq",
                                                       "hero.voq.bak"}));
    EXPECT_EQ(readFile(at("copy.voq.bak")), filler(380));

    const std::string verbatim = "\\\\?\\" + fs::absolute(dir_).string() + "\\HERO.VOQ";
    EXPECT_EQ(platformFileSystem().resolve(verbatim, verbatim).path,
              "\\\\?\\" + fs::absolute(dir_).string() + "\\hero.voq");
    EXPECT_EQ(platformFileSystem().resolve("NUL", "NUL").path, "NUL");
}

TEST_F(CharacterFileTest, FailuresCarryTheSystemsTextAndKind) {
    try {
        platformFileSystem().open(at("missing\\hero.voq"), Access::ReadWrite, Creation::Existing);
        ADD_FAILURE() << "opened a file in a missing folder";
    } catch (const FileAccessError& error) {
        EXPECT_EQ(error.kind(), FailureKind::Missing);
        const std::string text = error.what();
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text.back(), '.') << text;
        EXPECT_NE(text.back(), '\n') << text;
    }
}

TEST_F(CharacterFileTest, WrittenBytesAreFlushedToTheDisk) {
    std::unique_ptr<OpenFile> file =
        platformFileSystem().open(at("sync.voq"), Access::ReadWrite, Creation::New);
    EXPECT_EQ(file->writeAt(5, "abc", 3), 3u);
    EXPECT_NO_THROW(file->sync());
    EXPECT_EQ(file->size(), 8);
    file->resize(6);
    EXPECT_EQ(file->kind(), EntryKind::Regular);
    std::uint8_t buffer[16]{};
    EXPECT_EQ(file->readAt(4, buffer, sizeof buffer), 2u);
    EXPECT_EQ(buffer[1], 'a');
    file.reset();
    EXPECT_EQ(readFile(at("sync.voq")), std::string(5, '\0') + "a");
    EXPECT_THROW(platformFileSystem().open(at("sync.voq"), Access::ReadWrite, Creation::New),
                 FileAccessError);
}

// An older backup with the read-only attribute is replaced as on Linux,
// where only the folder decides.
TEST_F(CharacterFileTest, ABackupThatIsReadOnlyIsReplaced) {
    writeFile(at("h.voq"), filler(400));
    writeFile(at("h.voq.bak"), "older");
    const std::wstring backup = (dir_ / "h.voq.bak").wstring();
    ASSERT_TRUE(SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_READONLY));
    CharacterFile file(platformFileSystem());
    file.keepBackups();
    file.store(at("h.voq"), distinctRecord());
    EXPECT_EQ(readFile(at("h.voq.bak")), filler(400));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);

    // A move that fails gives the older file its attribute back.
    writeFile(at("h.voq.bak"), "older");
    ASSERT_TRUE(SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_THROW(platformFileSystem().replace(at("missing"), at("h.voq.bak")), FileAccessError);
    EXPECT_NE(GetFileAttributesW(backup.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Names that differ in case, or in the route to the file, are one file.
TEST_F(CharacterFileTest, AFileIsKnownByWhatItIsNotByItsName) {
    writeFile(at("hero.voq"), "x");
    writeFile(at("other.voq"), "y");
    FileSystem& files = platformFileSystem();
    const std::optional<FileIdentity> hero = files.identityOf(at("hero.voq"));
    ASSERT_TRUE(hero);
    EXPECT_EQ(files.identityOf(at("HERO.VOQ")), hero);
    EXPECT_EQ(files.identityOf(dir_.string() + "\\.\\hero.voq"), hero);
    EXPECT_EQ(files.open(at("Hero.Voq"), Access::ReadOnly, Creation::Existing)->identity(), hero);
    EXPECT_NE(files.identityOf(at("other.voq")), hero);
    EXPECT_FALSE(files.identityOf(at("missing.voq")));
}

// The copy is created with the file's own access list, not the one the
// folder gives a new file.
TEST_F(CharacterFileTest, TheCopyTakesTheFilesAccessList) {
    writeFile(at("secret.voq"), "x");
    writeFile(at("plain.voq"), "x");
    PSECURITY_DESCRIPTOR own = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;;FA;;;SY)(A;;FR;;;BA)", SDDL_REVISION_1, &own, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(own, &present, &list, &defaulted));
    const std::wstring secret = (dir_ / "secret.voq").wstring();
    ASSERT_EQ(SetNamedSecurityInfoW(const_cast<LPWSTR>(secret.c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, list, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    LocalFree(own);
    // Wine derives the list from the file's Unix mode and keeps no other.
    if (daclOf(at("secret.voq")) == daclOf(at("plain.voq"))) {
        GTEST_SKIP() << "this system keeps no access list of a file's own";
    }

    FileSystem& files = platformFileSystem();
    std::unique_ptr<OpenFile> model =
        files.open(at("secret.voq"), Access::ReadWrite, Creation::Existing);
    std::unique_ptr<OpenFile> copy = files.createWithRightsOf(*model, at("secret.voq.bak.tmp"));
    EXPECT_EQ(copy->writeAt(0, "x", 1), 1u);
    copy.reset();
    model.reset();
    EXPECT_EQ(daclOf(at("secret.voq.bak.tmp")), daclOf(at("secret.voq")));
}

}  // namespace
}  // namespace vureroz
