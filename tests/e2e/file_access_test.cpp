// What the program does with the files around it: links planted where the
// character is expected, and a save into a file that is there but empty.

#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
}  // namespace vureroz::e2e
