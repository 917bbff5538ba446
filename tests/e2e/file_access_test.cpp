// What the program does with the files around it: links planted where the
// character is expected, and a save into a file that is there but empty.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/session_test.h"

namespace vureroz::e2e {
namespace {

namespace fs = std::filesystem;

TEST_F(SessionTest, LinkToNothingShowsTheNoticeAndCreatesNothing) {
    fs::create_symlink("target.voq", directory() / "hero.voq");
    TerminalSession& terminal = startProgram({"hero.voq"});

    ASSERT_TRUE(terminal.waitForText(1, "You have had an Error."));
    ASSERT_TRUE(terminal.waitForKeyInput());
    terminal.send("x");
    EXPECT_EQ(terminal.waitForExit().how, ProcessEnd::How::Exited);
    expectTerminalRestored();
    EXPECT_FALSE(fs::exists(directory() / "target.voq"));
    EXPECT_FALSE(fs::exists(directory() / "TARGET.VOQ"));
    EXPECT_TRUE(fs::is_symlink(directory() / "hero.voq"));
}

TEST_F(SessionTest, SaveAsIntoAnEmptyFileMakesAWholeCopy) {
    const fs::path original = copySample("hero.voq");
    std::ofstream(directory() / "copy.voq").close();
    TerminalSession& terminal = startProgram({"hero.voq"});
    ASSERT_TRUE(terminal.waitForText(22, "  Edit which?"));
    terminal.send("0\r");
    ASSERT_TRUE(terminal.waitForText(1, "Save as different file?"));
    terminal.send("ycopy.voq\r");
    EXPECT_TRUE(terminal.waitForExit().exitedWith(0));
    EXPECT_EQ(terminal.screenBeforeLastErase().rowText(3), "Saving...   Done.");
    // Nothing changed, so the copy is the sample byte for byte.
    EXPECT_TRUE(fileContents(directory() / "copy.voq") == fileContents(original));
    EXPECT_EQ(fileContents(directory() / "copy.voq").size(), 400u);
}

// A name beyond ASCII typed at the prompt is the same file as on the command
// line, and the question shows the command-line name by its characters.
TEST_F(SessionTest, SaveAsFindsTheFileTheCommandLineNamed) {
    fs::copy_file(fs::path(VUREROZ_EXAMPLES) / "hero.voq", directory() / "h\xc3\xa9ro.voq");
    TerminalSession& terminal = startProgram({"h\xc3\xa9ro.voq"});
    ASSERT_TRUE(terminal.waitForText(22, "  Edit which?"));
    terminal.send("0\r");
    ASSERT_TRUE(terminal.waitForText(1, "Save as different file?"));
    terminal.send("n");
    ASSERT_TRUE(terminal.waitForScreenText(
        "Are you sure you want to overwrite information in H\xc3\xa9RO.VOQ?"));
    terminal.send("n");
    ASSERT_TRUE(terminal.waitForKeyInput());
    terminal.send("yh\xc3\xa9ro.voq\r");
    EXPECT_TRUE(terminal.waitForExit().exitedWith(0));
    EXPECT_EQ(terminal.screenBeforeLastErase().rowText(3), "Saving...   Done.");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // The file and the backup of the file as found: no second file.
    EXPECT_EQ(names, (std::vector<std::string>{"h\xc3\xa9ro.voq", "h\xc3\xa9ro.voq.bak"}));
}

}  // namespace
}  // namespace vureroz::e2e
