#include "editor/screens/program_driver.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "console/run_time_error.h"
#include "editor/storage/character_file.h"
#include "editor/character_bytes.h"
#include "editor/editor_test_support.h"
#include "support/scripted_device.h"
#include "platform/platform.h"

namespace vureroz {
namespace {

using testing::Bytes;
using testing::CharacterBytes;
using testing::kEnterKey;
using testing::readFileBytes;
using testing::rowOf;
using testing::screenDump;
using testing::ScriptedDevice;
using testing::TemporaryDirectory;
using testing::writeFileBytes;

// The sample in a file longer than the game's, its current dexterity 14.
CharacterBytes sampleCharacter() { return CharacterBytes(500).withSampleItems().at(131, {14}); }

struct EditorRun {
    TemporaryDirectory directory;
    ScriptedDevice device;
    bool ended = false;
    bool waitingForKey = false;

    std::string file(const std::string& name) const { return directory / name; }

    void run(const std::string& argumentText) {
        try {
            runProgram(argumentText, device, platformFileSystem());
        } catch (const ProgramEnd&) {
            ended = true;
        } catch (const testing::ScriptExhausted&) {
            waitingForKey = true;
        }
    }
    std::string row(int number) const { return rowOf(device.presentedGrid, number); }
    std::string dump() const { return screenDump(device.presentedGrid); }
};

TEST(ProgramDriver, usageScreenOnTheConsoleAsFound) {
    for (std::string_view argument : {"", "   ", "?", "  ?"}) {
        EditorRun run;
        run.device.typeKeys({Keystroke::extended(72)});
        run.run(std::string(argument));
        EXPECT_TRUE(run.ended);
        EXPECT_FALSE(run.device.gridEntered);
        EXPECT_EQ(run.device.startupOutput,
                  "\r\n Command line syntax for VUREROZ works as follows:\r\n\r\n"
                  "  C:\\> VUREROZ filename.voq\r\n\r\n");
        EXPECT_TRUE(run.device.keys.empty());
    }
}

TEST(ProgramDriver, aQuestionMarkWithMoreIsAPath) {
    EditorRun run;
    run.device.typeKeys({kEnterKey});
    run.run("? x");
    EXPECT_TRUE(run.ended);
    EXPECT_TRUE(run.device.gridEntered);
    EXPECT_EQ(run.row(1).substr(0, 22), "You have had an Error.");
}

TEST(ProgramDriver, aMissingDirectoryEndsInTheNoticeInBlue) {
    EditorRun run;
    run.device.typeKeys({kEnterKey});
    run.run(run.file("nodir/x.voq"));
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.row(1), "You have had an Error.  Sorry, but this version of VUREROZ only accepts");
    EXPECT_EQ(run.row(2), "numbers under 32768 for experience and other values.  Some values may have");
    EXPECT_EQ(run.row(3), "an upper limit of 256, which could also cause this error.  Please read");
    EXPECT_EQ(run.row(4), "VUREROZ.TXT for more information.");
    EXPECT_EQ(run.device.presentedGrid.at(1, 1).colour, 1);
    EXPECT_GE(run.device.restoreCalls, 1);
}

TEST(ProgramDriver, aMissingFileIsCreatedEmptyAndShownAsZeros) {
    EditorRun run;
    run.device.typeText("100\r");
    run.run(run.file("new.voq"));
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.row(1), std::string(" Character Name        ") + '\0');
    EXPECT_EQ(run.row(15), "15. Current Experience    0");
    EXPECT_EQ(run.row(23), "Good bye.") << run.dump();
    EXPECT_EQ(run.device.presentedGrid.at(23, 1).colour, 12);
    EXPECT_TRUE(std::filesystem::exists(run.file("new.voq")));
    EXPECT_EQ(std::filesystem::file_size(run.file("new.voq")), 0u);
}

TEST(ProgramDriver, itemNumbersDispatchAsSingles) {
    // 50, 30, -1 and 2.5 redraw; 50.5 ends.
    EditorRun run;
    writeFileBytes(run.file("c.voq"), sampleCharacter().bytes);
    run.device.typeText("50\r30\r-1\r2.5\r50.5\r");
    run.run(run.file("c.voq"));
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.row(22), "  Edit which? (0 to save and quit, 100 to quit without saving)50.5");
    EXPECT_EQ(run.row(23), "Good bye.");
}

TEST(ProgramDriver, anEditShowsInTheNextMenu) {
    EditorRun run;
    writeFileBytes(run.file("c.voq"), sampleCharacter().bytes);
    run.device.typeText("12\r60\r2.0\r");
    run.device.typeText("99\r");
    run.device.typeText("100\r");
    run.run(run.file("c.voq"));
    EXPECT_EQ(run.row(10).substr(0, 28), "10. Current Hitpoints     60");
    EXPECT_EQ(run.row(12), "12. Maximum Hitpoints     60");
    EXPECT_EQ(run.row(2).substr(0, 27), "2. Current Strength      99");
}

TEST(ProgramDriver, aByteOutOfRangeEndsInTheNoticeAndTouchesNoFile) {
    EditorRun run;
    Bytes original = sampleCharacter().bytes;
    writeFileBytes(run.file("c.voq"), original);
    run.device.typeText("2\r256\r");
    run.device.typeKeys({kEnterKey});
    run.run(run.file("c.voq"));
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.row(23), "Current Strength:  16");
    EXPECT_EQ(run.row(24), "New value? 256");
    EXPECT_EQ(run.row(25), "You have had an Error.  Sorry, but this version of VUREROZ only accepts");
    EXPECT_EQ(readFileBytes(run.file("c.voq")), original);
}

TEST(ProgramDriver, saveIntoTheSameFileAfterConfirmation) {
    EditorRun run;
    CharacterBytes file = sampleCharacter();
    writeFileBytes(run.file("c.voq"), file.bytes);
    run.device.typeText("12\r60\r");   // maximum hit points, fills the current ones
    run.device.typeText("15\r5190\r"); // experience
    run.device.typeText("29\r1\r");
    run.device.typeText("0\rny");
    run.run(run.file("c.voq"));
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.row(1), "Save as different file?");
    EXPECT_EQ(run.row(2), "Are you sure you want to overwrite information in " +
                              CharacterFile::pathFromCommandLine(run.file("c.voq")) + "?");
    EXPECT_EQ(run.row(3), "Saving...   Done.");
    file.at(148, {60, 0, 60, 0}).at(158, {0, 0, 1}).at(378, {1});
    EXPECT_EQ(readFileBytes(run.file("c.voq")), file.bytes);
}

TEST(ProgramDriver, saveWritesANonCanonicalExperienceBackCanonically) {
    EditorRun run;
    CharacterBytes file = sampleCharacter();
    writeFileBytes(run.file("c.voq"), file.bytes);
    run.device.typeText("0\rn\r");
    run.run(run.file("c.voq"));
    file.at(158, {232, 18, 4});
    EXPECT_EQ(readFileBytes(run.file("c.voq")), file.bytes);
}

TEST(ProgramDriver, saveAsANewFileLeavesTheOldOneAlone) {
    EditorRun run;
    Bytes original = sampleCharacter().bytes;
    writeFileBytes(run.file("c.voq"), original);
    run.device.typeText("0\ry");
    run.device.typeText("  " + run.file("Copy.voq") + "  \r");
    run.run(run.file("c.voq"));
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.row(1), "Save as different file?");
    EXPECT_EQ(run.row(2).substr(0, 45), "Please enter the filename you wish to use. ? ");
    EXPECT_EQ(run.device.presentedGrid.at(2, 44).colour, 10);
    EXPECT_EQ(readFileBytes(run.file("c.voq")), original);

    // A copy of the whole character, bytes outside the items and length
    // included, with the record stored into it.
    EXPECT_EQ(readFileBytes(run.file("Copy.voq")), sampleCharacter().at(158, {232, 18, 4}).bytes);
}

TEST(ProgramDriver, noThenNoAsksAgainFromAClearedScreen) {
    EditorRun run;
    writeFileBytes(run.file("c.voq"), sampleCharacter().bytes);
    run.device.typeText("0\rnnq");
    run.run(run.file("c.voq"));
    EXPECT_TRUE(run.waitingForKey);
    EXPECT_EQ(run.row(1), "Save as different file?");
    EXPECT_EQ(run.row(2), "");
}

TEST(ProgramDriver, aRefusedValueAtTheStoreLeavesTheFileAsItWas) {
    for (std::string_view edit : {"14\r40000\r", "16\r-5\r", "15\r36330\r"}) {
        EditorRun run;
        Bytes original = sampleCharacter().bytes;
        writeFileBytes(run.file("c.voq"), original);
        run.device.typeText(edit);
        run.device.typeText("0\rn\r");
        run.device.typeKeys({kEnterKey});
        run.run(run.file("c.voq"));
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.row(3), "Saving...") << run.dump();
        EXPECT_EQ(run.row(4), "You have had an Error.  Sorry, but this version of VUREROZ only accepts");
        EXPECT_EQ(readFileBytes(run.file("c.voq")), original) << edit;
    }
}

TEST(ProgramDriver, saveIntoAMissingDirectoryEndsInTheNotice) {
    EditorRun run;
    writeFileBytes(run.file("c.voq"), sampleCharacter().bytes);
    run.device.typeText("0\ry" + run.file("none/c.voq") + "\r");
    run.device.typeKeys({kEnterKey});
    run.run(run.file("c.voq"));
    EXPECT_TRUE(run.ended);
    EXPECT_NE(run.dump().find("|Saving...\n"), std::string::npos) << run.dump();
    EXPECT_NE(run.dump().find("|You have had an Error."), std::string::npos) << run.dump();
}

TEST(ProgramDriver, aRenameIsWrittenAtOnceAndSurvivesAQuit) {
    EditorRun run;
    CharacterBytes file = sampleCharacter();
    writeFileBytes(run.file("c.voq"), file.bytes);
    run.device.typeText("1\r");
    run.device.typeText("Bob Smith#x");
    run.device.typeKeys({testing::kBackspaceKey});
    run.device.typeText("\r");
    run.device.typeKeys({Keystroke::extended(72)});  // the extra key after Enter
    run.device.typeText("100\r");
    run.run(run.file("c.voq"));
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.row(1), std::string(" Character Name        BobSmith") + '\0');
    file.name("BobSmith");
    EXPECT_EQ(readFileBytes(run.file("c.voq")), file.bytes);
}

TEST(ProgramDriver, theNameEditorScreen) {
    EditorRun run;
    writeFileBytes(run.file("c.voq"), sampleCharacter().bytes);
    run.device.typeText("1\rBo\r");
    run.run(run.file("c.voq"));
    EXPECT_TRUE(run.waitingForKey);  // for the key after Enter
    EXPECT_EQ(run.row(1), std::string("Current name: Aldric") + '\0');
    EXPECT_EQ(run.row(2), "What name do you want to have?");
    EXPECT_EQ(run.row(3), "  Bo");
    EXPECT_EQ(run.device.presentedGrid.at(1, 1).colour, 5);
    EXPECT_EQ(run.device.presentedGrid.at(1, 15).colour, 9);
    EXPECT_EQ(run.device.presentedGrid.at(3, 3).colour, 10);
}

// The typing starts in column 3, yet Backspace may go back to column 2 once,
// and never further.
TEST(ProgramDriver, theNameBackspaceStopsInColumnTwo) {
    for (int backspaces : {1, 2}) {
        EditorRun run;
        writeFileBytes(run.file("c.voq"), sampleCharacter().bytes);
        run.device.typeText("1\r");
        for (int i = 0; i < backspaces; ++i) run.device.typeKeys({testing::kBackspaceKey});
        run.device.typeText("x");
        run.run(run.file("c.voq"));
        EXPECT_EQ(run.row(3), " x") << backspaces << " Backspace";
    }
}

// The echo is a text item: a control character typed while a wrap is
// pending first moves to the next row, like any text that does not fit.
TEST(ProgramDriver, theNameEchoFollowsTheFitCheck) {
    EditorRun run;
    writeFileBytes(run.file("c.voq"), sampleCharacter().bytes);
    run.device.typeText("1\r" + std::string(78, ' ') + "\nx");
    run.run(run.file("c.voq"));
    EXPECT_TRUE(run.waitingForKey);
    EXPECT_EQ(run.row(4), "");
    EXPECT_EQ(run.row(5), "x");
}

TEST(ProgramDriver, aNameStopsAt79Characters) {
    EditorRun run;
    CharacterBytes file = sampleCharacter();
    writeFileBytes(run.file("c.voq"), file.bytes);
    run.device.typeText("1\r" + std::string(80, 'z') + "\r");
    run.device.typeKeys({kEnterKey});
    run.device.typeText("100\r");
    run.run(run.file("c.voq"));
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.device.bells, 1);
    file.name(std::string(79, 'z'));
    EXPECT_EQ(readFileBytes(run.file("c.voq")), file.bytes);
}

}  // namespace
}  // namespace vureroz
