// The script forms of the Windows program under Wine, into pipes, against
// the same forms of the program built here: names beyond ASCII, paths
// beyond code page 437 and every byte written must be the same.

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e/piped_child.h"
#include "e2e/session_test.h"
#include "support/folder_names.h"

namespace vureroz::e2e {
namespace {

namespace fs = std::filesystem;
using vureroz::testing::namesIn;

// Both programs as the Windows one runs under Wine: no session of their
// own, and time for Wine's first start in a prefix, which is slow.
PipedRun runPiped(const std::string& program, const std::vector<std::string>& arguments,
                  const fs::path& directory, const std::optional<std::string>& input = std::nullopt) {
    return runPipedChild({.program = program,
                          .arguments = arguments,
                          .directory = directory,
                          .input = input,
                          .inputPath = {},
                          .fileSizeLimit = std::nullopt,
                          .ownSession = false,
                          .silenceLimit = std::chrono::milliseconds{60000}});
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

    PipedRun onLinux(const std::vector<std::string>& arguments,
                     const std::optional<std::string>& input = std::nullopt) {
        return runPiped(VUREROZ_HOST_BINARY, arguments, linuxSide(), input);
    }
    PipedRun onWindows(const std::vector<std::string>& arguments,
                       const std::optional<std::string>& input = std::nullopt) {
        return runPiped(VUREROZ_BINARY, arguments, windowsSide(), input);
    }

    // The same file, from these bytes, on both sides.
    void placeFile(const fs::path& relative, const std::string& bytes) {
        for (const fs::path& side : {linuxSide(), windowsSide()}) {
            std::ofstream(side / relative, std::ios::binary) << bytes;
        }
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

// A character into another file through a pipe and from a file, the
// difference against the backup and the refusals: the same statuses, bytes
// and files as on Linux.
TEST_F(ScriptFormsTest, ImportAndDiffWithTheBytesAndStatusesOfLinux) {
    placeSample("hero.voq");
    std::string other(400, '\x77');
    other.replace(256, 5, std::string("Zora\0", 5));
    placeFile("other.voq", other);
    const std::vector<std::string> print{"--print", "--json", "hero.voq"};
    const PipedRun json = onLinux(print);
    ASSERT_EQ(json.status, 0) << json;
    ASSERT_EQ(onWindows(print), json);
    placeFile("hero.json", "{\"CharacterName\":\"Zo\\u00eb \u2592\",\n \"Damage\":9}\r\n");

    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> input;
        int status;
    };
    const Case cases[] = {
        {{"--set", "--from", "-", "other.voq"}, json.out, 0},
        {{"--diff", "other.voq.bak", "other.voq"}, std::nullopt, 1},
        {{"--diff", "--json", "other.voq.bak", "other.voq"}, std::nullopt, 1},
        {{"--diff", "hero.voq", "other.voq"}, std::nullopt, 0},
        {{"--set", "--from", "hero.json", "2=3", "other.voq"}, std::nullopt, 0},
        {{"--diff", "hero.voq", "other.voq"}, std::nullopt, 1},
        {{"--set", "--from", "-", "other.voq"}, "{\"Damage\":9,\"Damage\":9}", 2},
        {{"--set", "--from", "-", "other.voq"}, "{\"CharacterName\":\"\\u0152uvre\"}", 2},
        {{"--set", "--from", "-", "other.voq"}, "{\"Levitate\":256}", 1},
        {{"--set", "--from", "missing.json", "other.voq"}, std::nullopt, 1},
        {{"--diff", "hero.voq", "missing.voq"}, std::nullopt, 2},
        {{"--version", "--set", "2=11", "other.voq"}, std::nullopt, 2},
    };
    for (const Case& c : cases) {
        const PipedRun onWindowsRun = onWindows(c.arguments, c.input);
        const std::string shown = c.arguments[0] + " " + c.arguments[2];
        if (c.arguments[2] == "missing.json" || c.arguments[2] == "missing.voq") {
            // The cause is in the system's own words there.
            EXPECT_EQ(onWindowsRun.status, c.status) << onWindowsRun;
            EXPECT_TRUE(onWindowsRun.err.starts_with("vureroz: missing.")) << onWindowsRun;
        } else {
            EXPECT_EQ(onWindowsRun, onLinux(c.arguments, c.input)) << shown;
            EXPECT_EQ(onWindowsRun.status, c.status) << shown;
        }
        EXPECT_EQ(fileContents(windowsSide() / "other.voq"), fileContents(linuxSide() / "other.voq"))
            << shown;
    }
    EXPECT_EQ(fileContents(windowsSide() / "other.voq").substr(256, 8), std::string("Zo\x89 \xB1\0", 6) + " t");
}

// A file typed in another case than its folder has it: the backup takes the
// name the file has there, as on Linux, also through the verbatim prefix.
TEST_F(ScriptFormsTest, TheBackupTakesTheNameTheFileHasInItsFolder) {
    placeSample("hero.voq");
    const std::vector<std::string> set{"--set", "2=1", "HERO.VOQ"};
    EXPECT_EQ(onWindows(set), onLinux(set));
    const std::vector<std::string> expected{"hero.voq", "hero.voq.bak"};
    EXPECT_EQ(namesIn(linuxSide()), expected);
    EXPECT_EQ(namesIn(windowsSide()), expected);

    EXPECT_EQ(onWindows({"--set", "2=2", "\\\\?\\" + windowsFolder() + "\\Hero.Voq"}),
              (PipedRun{0, "", ""}));
    EXPECT_EQ(namesIn(windowsSide()), expected);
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
