// The character file on a POSIX file system: what only its permissions,
// special files and resource limits can show.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "editor/character_file.h"
#include "editor/character_file_fixture.h"

namespace vureroz {
namespace {

using namespace vureroz::testing;

// Runs `body` in a child process with a time limit, so that a blocking open
// or a changed user or resource limit stays there; its result becomes the
// child's exit status, 0 for success.
int runInChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(10);
        int status = 100;
        try {
            status = body();
        } catch (...) {
            status = 101;
        }
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

TEST_F(CharacterFileTest, MissingFileIsCreatedWithTheUsualPermissions) {
    const mode_t previous = ::umask(022);
    load(at("new.voq"));
    ::umask(previous);
    EXPECT_EQ(fs::status(at("new.voq")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

TEST_F(CharacterFileTest, OpenRefusesWhatIsNoRegularFileWithoutBlocking) {
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0666), 0);
    fs::create_directory(dir_ / "folder");
    const std::string paths[] = {at("pipe"), at("folder"), "/dev/null"};
    for (const std::string& path : paths) {
        EXPECT_EQ(runInChild([&] {
                      CharacterFile file;
                      return raises([&] { file.open(path); }) && !file.isOpen() ? 0 : 1;
                  }),
                  0)
            << path;
    }
}

// Root may write anything, so the checks run as an ordinary user.
void becomeOrdinaryUser() {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(102);
}

TEST_F(CharacterFileTest, FileThatMayOnlyBeReadLoadsButRefusesWrites) {
    const std::string image = withDistinctRecord(filler(400));
    writeFile(at("ro.voq"), image);
    fs::permissions(at("ro.voq"), fs::perms::owner_read | fs::perms::group_read |
                                      fs::perms::others_read);
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    CharacterRecord renamed = distinctRecord();
    renamed.CharacterName = std::string("Zed\0", 4);

    const int status = runInChild([&] {
        becomeOrdinaryUser();
        CharacterFile file;
        CharacterRecord record;
        file.loadAttributesAndName(at("ro.voq"), record);
        file.loadRemainingFields(record);
        if (!(record == distinctRecord())) return 1;
        if (!raises([&] { file.store(at("ro.voq"), renamed); })) return 2;
        file.close();
        file.open(at("ro.voq"));
        if (!raises([&] { file.writeName(renamed.CharacterName); })) return 3;
        file.close();
        if (!raises([&] { file.open(at("new.voq")); })) return 4;  // nor may it create
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(at("ro.voq")), image);
    EXPECT_FALSE(fs::exists(at("new.voq")));
}

TEST_F(CharacterFileTest, FileThatMayOnlyBeWrittenStoresButRefusesTheLoad) {
    writeFile(at("wo.voq"), filler(400));
    fs::permissions(at("wo.voq"), fs::perms::owner_write);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(at("wo.voq").c_str(), 65534, 65534), 0);
    }
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const int status = runInChild([&] {
        becomeOrdinaryUser();
        CharacterFile file;
        CharacterRecord record;
        if (!raises([&] { file.loadAttributesAndName(at("wo.voq"), record); })) return 1;
        file.close();
        file.store(at("wo.voq"), distinctRecord());
        return 0;
    });
    EXPECT_EQ(status, 0);
    fs::permissions(at("wo.voq"), fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(readFile(at("wo.voq")), withDistinctRecord(filler(400)));
}

TEST_F(CharacterFileTest, WriteCutShortClosesTheFileAndRaises) {
    CharacterRecord record = distinctRecord();
    record.CharacterName = std::string(100, 'L') + '\0';
    const int status = runInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{300, 300};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CharacterFile file;
        if (!raises([&] { file.store(at("cut.voq"), record); })) return 1;
        return file.isOpen() ? 2 : 0;
    });
    EXPECT_EQ(status, 0);
    // Items 2 to 9 come before the name, which the limit cuts after 44 bytes.
    const std::string expected = withDistinctRecord(std::string(379, '\0')).substr(0, 136) +
                                 std::string(120, '\0') + std::string(44, 'L');
    EXPECT_EQ(readFile(at("cut.voq")), expected);
}

}  // namespace
}  // namespace vureroz
