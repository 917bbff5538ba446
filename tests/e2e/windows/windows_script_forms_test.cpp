// The script forms of the Windows program under Wine, into pipes, against
// the same forms of the program built here: names beyond ASCII, paths
// beyond code page 437 and every byte written must be the same.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/session_test.h"

namespace vureroz::e2e {
namespace {

namespace fs = std::filesystem;

struct PipedRun {
    int status = -1;
    std::string out;
    std::string err;
    bool operator==(const PipedRun&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const PipedRun& run) {
    return stream << "status " << run.status << ", out \"" << run.out << "\", err \"" << run.err
                  << "\"";
}

// Standard input from /dev/null, standard output and error to pipes.
PipedRun runPiped(const std::string& program, const std::vector<std::string>& arguments,
                  const fs::path& directory) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

    std::vector<std::string> command{program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);

    PipedRun run;
    pollfd readers[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[] = {&run.out, &run.err};
    // Wine's first start in a prefix is slow.
    for (int open = 2; spawned == 0 && open > 0;) {
        if (::poll(readers, 2, 60000) <= 0) break;
        for (int index = 0; index < 2; ++index) {
            if (readers[index].revents == 0) continue;
            char buffer[4096];
            const ssize_t count = ::read(readers[index].fd, buffer, sizeof buffer);
            if (count > 0) {
                texts[index]->append(buffer, static_cast<std::size_t>(count));
            } else {
                readers[index].fd = -1;
                --open;
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    return run;
}

std::string samplePath() { return (fs::path(VUREROZ_EXAMPLES) / "hero.voq").string(); }

// Two folders alike, one for each program.
class ScriptFormsTest : public SessionTest {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("WINEPREFIX"), nullptr)
            << "run with WINEPREFIX set to a Wine prefix made for the run (scripts/test.sh)";
        fs::create_directory(linuxSide());
        fs::create_directory(windowsSide());
    }

    fs::path linuxSide() const { return directory() / "linux"; }
    fs::path windowsSide() const { return directory() / "windows"; }

    void placeSample(const fs::path& relative) {
        for (const fs::path& side : {linuxSide(), windowsSide()}) {
            fs::create_directories((side / relative).parent_path());
            fs::copy_file(samplePath(), side / relative);
        }
    }

    PipedRun onLinux(const std::vector<std::string>& arguments) {
        return runPiped(VUREROZ_HOST_BINARY, arguments, linuxSide());
    }
    PipedRun onWindows(const std::vector<std::string>& arguments) {
        return runPiped(VUREROZ_BINARY, arguments, windowsSide());
    }

    // The folder as a Windows user names it: Wine's drive Z: is the root.
    std::string windowsFolder() const {
        std::string path = "Z:" + windowsSide().string();
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        return path;
    }
};

// ë and ░ have code page 437 bytes; Œ has none and is refused. What --print
// then shows reads back through --set as the same bytes.
TEST_F(ScriptFormsTest, NamesRoundTripWithTheBytesAndStatusesOfLinux) {
    struct Case {
        std::string name;
        int status;
        std::string stored;  // the name's bytes in the file, its NUL included
    };
    const Case cases[] = {
        {"\xc5\x92uvre", 1, std::string("Aldric the Bold\0", 16)},
        {"Zo\xc3\xab", 0, std::string("Zo\x89\0", 4)},
        {"\xe2\x96\x91\xe2\x96\x92 Mist", 0, std::string("\xb0\xb1 Mist\0", 8)},
    };
    placeSample("hero.voq");
    for (const Case& c : cases) {
        const std::vector<std::string> set{"--set", "1=" + c.name, "hero.voq"};
        const PipedRun onWindowsSet = onWindows(set);
        EXPECT_EQ(onWindowsSet, onLinux(set)) << c.name;
        EXPECT_EQ(onWindowsSet.status, c.status) << c.name;
        const std::string file = fileContents(windowsSide() / "hero.voq");
        EXPECT_EQ(file, fileContents(linuxSide() / "hero.voq")) << c.name;
        EXPECT_EQ(file.substr(256, c.stored.size()), c.stored) << c.name;

        for (const std::vector<std::string>& print :
             {std::vector<std::string>{"--print", "hero.voq"},
              std::vector<std::string>{"--print", "--json", "hero.voq"}}) {
            EXPECT_EQ(onWindows(print), onLinux(print)) << c.name << " " << print[1];
        }
        const std::string printed = onWindows({"--print", "hero.voq"}).out;
        const std::size_t nameStart = printed.find("CharacterName\t") + 14;
        const std::string shownName = printed.substr(nameStart, printed.find('\n') - nameStart);
        EXPECT_EQ(onWindows({"--set", "1=" + shownName, "hero.voq"}).status, 0) << shownName;
        EXPECT_EQ(fileContents(windowsSide() / "hero.voq"), file) << "read back as the same bytes";
    }
}

// Names that code page 437 cannot spell reach the system, in a relative
// path, through the verbatim prefix and in the cause of a failure.
TEST_F(ScriptFormsTest, PathsInACyrillicFolderAndTheVerbatimPrefix) {
    const std::string folder = "\xd0\x9f\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0";  // Папка
    placeSample(fs::path(folder) / "hero.voq");
    const PipedRun expected = onLinux({"--print", folder + "/hero.voq"});
    ASSERT_EQ(expected.status, 0) << expected;
    EXPECT_EQ(onWindows({"--print", folder + "\\hero.voq"}), expected);
    const std::string verbatim = "\\\\?\\" + windowsFolder() + "\\" + folder + "\\HERO.VOQ";
    EXPECT_EQ(onWindows({"--print", verbatim}), expected);

    EXPECT_EQ(onWindows({"--set", "2=17", verbatim}), (PipedRun{0, "", ""}));
    EXPECT_EQ(onLinux({"--set", "2=17", folder + "/hero.voq"}), (PipedRun{0, "", ""}));
    EXPECT_EQ(fileContents(windowsSide() / folder / "hero.voq"),
              fileContents(linuxSide() / folder / "hero.voq"));

    const PipedRun missing = onWindows({"--print", folder + "\\missing.voq"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.starts_with("vureroz: " + folder + "\\missing.voq: ")) << missing;
    EXPECT_EQ(missing.err.find('\r'), std::string::npos) << missing;
}

}  // namespace
}  // namespace vureroz::e2e
