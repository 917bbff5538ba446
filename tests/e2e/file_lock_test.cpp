// Two runs of the real program on one file: the second that would write it
// ends at once instead of losing one of the two changes.

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "e2e/session_test.h"

namespace vureroz::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kPromptRow = 22;

// A form without the screen in `directory`, its standard error into
// err.txt there; the exit status.
int runScript(const fs::path& directory, const std::string& arguments) {
    const std::string command = "cd '" + directory.string() + "' && '" VUREROZ_BINARY "' " +
                                arguments + " </dev/null >/dev/null 2>err.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SessionTest, AFileOpenInTheEditorRefusesAnotherWritingRun) {
    const fs::path sample = copySample("hero.voq");
    const std::string original = fileContents(sample);
    TerminalSession& editor = startProgram({"hero.voq"});
    ASSERT_TRUE(editor.waitForText(kPromptRow, "Edit which?"));

    EXPECT_EQ(runScript(directory(), "--set 3=22 hero.voq"), 1);
    EXPECT_EQ(fileContents(directory() / "err.txt"),
              "vureroz: hero.voq: open in another vureroz\n");
    EXPECT_EQ(fileContents(sample), original);
    EXPECT_EQ(runScript(directory(), "--print hero.voq"), 0);

    TerminalSession second(SessionOptions{
        {"sh", "-c", "exec \"$0\" ./HERO.VOQ 2>second.txt", VUREROZ_BINARY}, 30, 80, directory()});
    EXPECT_TRUE(second.waitForScreenText("You have had an Error."));
    EXPECT_TRUE(second.pressUntilExit("x").exitedWith(1));
    EXPECT_EQ(fileContents(directory() / "second.txt"),
              "vureroz: ./HERO.VOQ: open in another vureroz\n");

    editor.send("100\r");
    EXPECT_TRUE(editor.waitForExit().exitedWith(0));
    EXPECT_EQ(runScript(directory(), "--set 3=22 hero.voq"), 0);
    EXPECT_EQ(fileContents(directory() / "err.txt"), "");
}

}  // namespace
}  // namespace vureroz::e2e
