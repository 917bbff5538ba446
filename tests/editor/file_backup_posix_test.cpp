// The backup on a POSIX file system: what only its special files, links and
// holes can show.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "editor/character_file.h"
#include "editor/character_file_fixture.h"

namespace vureroz {
namespace {

using namespace vureroz::testing;

// Whatever else holds the backup's name is left as it is, and so is the file.
TEST_F(CharacterFileTest, ABackupNameTakenByOtherThanAFileRefusesTheWrite) {
    struct Case {
        const char* name;
        std::function<void(const std::string& backup)> make;
        std::string reason;
    };
    const Case cases[] = {
        {"directory", [](const std::string& b) { fs::create_directory(b); }, "Is a directory"},
        {"link to a file",
         [this](const std::string& b) {
             writeFile(at("target"), "kept");
             fs::create_symlink(at("target"), b);
         },
         "a symbolic link, not a regular file"},
        {"dangling link",
         [this](const std::string& b) { fs::create_symlink(at("nowhere"), b); },
         "a symbolic link, not a regular file"},
        {"FIFO", [](const std::string& b) { ASSERT_EQ(::mkfifo(b.c_str(), 0600), 0); },
         "not a regular file"},
    };
    for (const Case& c : cases) {
        const std::string path = at(std::string(c.name) + ".voq");
        const std::string backup = path + ".bak";
        writeFile(path, filler(500));
        c.make(backup);
        const fs::file_type kind = fs::symlink_status(backup).type();
        CharacterFile file;
        file.keepBackups();
        std::string cause;
        try {
            file.store(path, distinctRecord());
        } catch (const RunTimeError& failure) {
            cause = failure.what();
        }
        EXPECT_EQ(cause, "backup " + backup + ": " + c.reason + "; " + path + " was left as it was");
        EXPECT_EQ(readFile(path), filler(500)) << c.name;
        EXPECT_EQ(fs::symlink_status(backup).type(), kind) << c.name;
    }
    EXPECT_EQ(readFile(at("target")), "kept");
}

TEST_F(CharacterFileTest, TheBackupOfASparseFileStaysSparse) {
    constexpr std::uintmax_t Length = 4 << 20;
    writeFile(at("c.voq"), filler(400));
    fs::resize_file(at("c.voq"), Length);
    struct stat status {};
    ASSERT_EQ(::stat(at("c.voq").c_str(), &status), 0);
    if (static_cast<std::uintmax_t>(status.st_blocks) * 512 >= Length) {
        GTEST_SKIP() << "this file system keeps no holes";
    }
    std::string before = filler(400);
    before.resize(Length, '\0');
    file_.keepBackups();
    file_.store(at("c.voq"), distinctRecord());
    ASSERT_EQ(::stat(at("c.voq.bak").c_str(), &status), 0);
    EXPECT_LT(static_cast<std::uintmax_t>(status.st_blocks) * 512, Length / 16);
    EXPECT_TRUE(readFile(at("c.voq.bak")) == before);
}

// A file only its owner may read keeps a backup only its owner may read,
// whatever the umask would give a new file.
TEST_F(CharacterFileTest, TheBackupOfAPrivateFileStaysPrivate) {
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0644}}) {
        const std::string path = at("c" + std::to_string(mode) + ".voq");
        writeFile(path, filler(400));
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        CharacterFile file;
        file.keepBackups();
        file.store(path, distinctRecord());
        struct stat status {};
        ASSERT_EQ(::stat((path + ".bak").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, mode) << std::oct << mode;
    }
}

}  // namespace
}  // namespace vureroz
