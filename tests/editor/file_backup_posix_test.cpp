// The backup on a POSIX file system: what only its special files, links and
// holes can show.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/end_request.h"
#include "editor/character_file.h"
#include "editor/character_file_fixture.h"
#include "editor/child_process_posix.h"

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

// Every fchmod of the program passes here, so that a test sees the rights and
// the group a file had just before it was given its mode.
std::vector<struct stat> seenBeforeFchmod;

}  // namespace
}  // namespace vureroz

extern "C" int fchmod(int descriptor, mode_t mode) noexcept {
    struct stat status {};
    if (::fstat(descriptor, &status) == 0) vureroz::seenBeforeFchmod.push_back(status);
    return static_cast<int>(::syscall(SYS_fchmod, descriptor, mode));
}

namespace vureroz {
namespace {

using namespace vureroz::testing;

constexpr uid_t Player = 2001;
constexpr gid_t PlayersGroup = 2001;
constexpr gid_t GameGroup = 3000;
constexpr gid_t OtherGroup = 4000;

// Nobody but the owner may open the copy from its first instant; then it takes
// the file's group, and the file's rights once that group is its own. A group
// the player may not give it keeps no rights to the copy.
TEST_F(CharacterFileTest, TheBackupIsTheOwnersAloneUntilItHasTheFilesGroupAndRights) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users and groups needs root";
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(::chown(dir_.c_str(), Player, PlayersGroup), 0);
    struct Case {
        const char* name;
        gid_t group;
        mode_t mode;
        gid_t backupGroup;
        mode_t backupMode;
    };
    const Case cases[] = {
        {"private", PlayersGroup, 0600, PlayersGroup, 0600},
        {"shared with the game's group", GameGroup, 0640, GameGroup, 0640},
        {"readable by all", GameGroup, 0644, GameGroup, 0644},
        {"in a group the player is not in", OtherGroup, 0640, PlayersGroup, 0600},
    };
    for (const Case& c : cases) {
        const std::string path = at(std::string(c.name) + ".voq");
        writeFile(path, filler(400));
        ASSERT_EQ(::chown(path.c_str(), Player, c.group), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const int status = runInChild([&] {
            becomeUser(Player, {PlayersGroup, GameGroup});
            ::umask(0);
            seenBeforeFchmod.clear();
            CharacterFile file;
            file.keepBackups();
            file.store(path, distinctRecord());
            if (seenBeforeFchmod.size() != 1) return 1;
            if ((seenBeforeFchmod[0].st_mode & 07777) != 0600) return 2;
            return seenBeforeFchmod[0].st_gid == c.backupGroup ? 0 : 3;
        });
        EXPECT_EQ(status, 0) << c.name;
        struct stat backup {};
        ASSERT_EQ(::stat((path + ".bak").c_str(), &backup), 0);
        EXPECT_EQ(backup.st_uid, Player) << c.name;
        EXPECT_EQ(backup.st_gid, c.backupGroup) << c.name;
        EXPECT_EQ(backup.st_mode & 07777, c.backupMode) << c.name;
    }
}

std::vector<std::string> namesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A disk that takes only part of the copy (here a file size limit) leaves
// the older backup whole, and no part copy.
TEST_F(CharacterFileTest, AFailedCopyKeepsTheOlderBackup) {
    writeFile(at("big.voq"), filler(1000));
    writeFile(at("big.voq.bak"), "older");
    const int status = runInChild([&] {
        const rlimit limit{600, 600};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CharacterFile file;
        file.keepBackups();
        const std::string cause = causeOf([&] { file.store(at("big.voq"), distinctRecord()); });
        return cause == "backup " + at("big.voq.bak") + ": File too large; " + at("big.voq") +
                                " was left as it was"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(at("big.voq")), filler(1000));
    EXPECT_EQ(readFile(at("big.voq.bak")), "older");
    EXPECT_EQ(namesIn(dir_), (std::vector<std::string>{"big.voq", "big.voq.bak"}));
}

// Asks for the end on its second call: after the copy has begun.
int endOnSecondCall() {
    static int calls = 0;
    return ++calls == 2 ? SIGTERM : 0;
}

// An end signal in the middle of the copy goes on as an end, with no part
// copy left and the older backup whole.
TEST_F(CharacterFileTest, AnEndDuringTheCopyKeepsTheOlderBackup) {
    std::string image = filler(400);
    image.resize(8 << 20, '\0');
    image.replace(4 << 20, 3, "end");
    writeFile(at("big.voq"), image);
    writeFile(at("big.voq.bak"), "older");
    const int status = runInChild([&] {
        setEndRequestCheck(&endOnSecondCall);
        CharacterFile file;
        file.keepBackups();
        try {
            file.store(at("big.voq"), distinctRecord());
        } catch (const ProgramEnd& end) {
            return end.signal == SIGTERM ? 0 : 1;
        }
        return 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(readFile(at("big.voq")) == image);
    EXPECT_EQ(readFile(at("big.voq.bak")), "older");
    EXPECT_EQ(namesIn(dir_), (std::vector<std::string>{"big.voq", "big.voq.bak"}));
}

// A link planted under the temporary name leads the copy nowhere.
TEST_F(CharacterFileTest, ALinkUnderTheTemporaryNameIsPassedOver) {
    writeFile(at("c.voq"), filler(400));
    fs::create_symlink(at("victim"), at("c.voq.bak.tmp"));
    file_.keepBackups();
    file_.store(at("c.voq"), distinctRecord());
    EXPECT_EQ(readFile(at("c.voq.bak")), filler(400));
    EXPECT_FALSE(fs::exists(at("victim")));
    EXPECT_TRUE(fs::is_symlink(at("c.voq.bak.tmp")));
    EXPECT_EQ(namesIn(dir_), (std::vector<std::string>{"c.voq", "c.voq.bak", "c.voq.bak.tmp"}));
}

// FILE.bak that is the file itself, reached through a link: the file and
// its names stay as they are.
TEST_F(CharacterFileTest, ABackupThatIsTheFileItselfIsRefused) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
    };
    const Case cases[] = {
        {"symbolic", [](const std::string& path) {
             fs::rename(path, path + ".bak");
             fs::create_symlink(fs::path(path + ".bak").filename(), path);
         }},
        {"hard", [](const std::string& path) { fs::create_hard_link(path, path + ".bak"); }},
    };
    for (const Case& c : cases) {
        const std::string path = at(std::string(c.name) + ".voq");
        writeFile(path, filler(400));
        c.make(path);
        CharacterFile file;
        file.keepBackups();
        EXPECT_EQ(causeOf([&] { file.store(path, distinctRecord()); }),
                  "backup " + path + ".bak: the file itself, under another name; " + path +
                      " was left as it was")
            << c.name;
        EXPECT_EQ(readFile(path), filler(400)) << c.name;
        EXPECT_EQ(fs::equivalent(path, path + ".bak"), true) << c.name;
    }
}

// A folder that may be written and searched but not read cannot be opened to
// be synced; the backup is made all the same.
TEST_F(CharacterFileTest, AFolderThatCannotBeReadStillGetsTheBackup) {
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const fs::path folder = dir_ / "w";
    fs::create_directory(folder);
    const std::string path = (folder / "w.voq").string();
    writeFile(path, filler(400));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0300), 0);
    const int status = runInChild([&] {
        becomeOrdinaryUser();
        CharacterFile file;
        file.keepBackups();
        file.store(path, distinctRecord());
        return 0;
    });
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(path + ".bak"), filler(400));
}

// A dry run is refused where the real run would be, and for the same cause.
TEST_F(CharacterFileTest, ADryRunInAFolderThatTakesNoNewFileIsRefused) {
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const fs::path folder = dir_ / "r";
    fs::create_directory(folder);
    const std::string path = (folder / "r.voq").string();
    writeFile(path, filler(400));
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::string refusal =
        "backup " + path + ".bak: Permission denied; " + path + " was left as it was";
    const int status = runInChild([&] {
        becomeOrdinaryUser();
        CharacterFile file;
        file.keepBackups();
        if (causeOf([&] { file.checkStore(path, distinctRecord()); }) != refusal) return 1;
        file.close();
        return causeOf([&] { file.store(path, distinctRecord()); }) == refusal ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(path), filler(400));
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"r.voq"});
}

}  // namespace
}  // namespace vureroz
