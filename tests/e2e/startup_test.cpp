// Start-up and the ends of the program, seen on a real pseudo-terminal.

#include <signal.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "e2e/session_test.h"
#include "console/palette.h"

namespace vureroz::e2e {
namespace {

namespace fs = std::filesystem;

// Must stay the same word that the shell command in UsageScreenTest echoes.
constexpr const char* kMarker = "MARKER";

// The index is not checked, so it has to lie within PaletteTable.
Rgb paletteColour(int index) {
    const PaletteColour& colour = PaletteTable[static_cast<std::size_t>(index)];
    return Rgb{colour.red, colour.green, colour.blue};
}

// A file that cannot be opened reads as empty, so a copy that had vanished would still differ from
// a sample that holds any bytes.
std::string fileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Takes the first regular file whose extension is .voq in either case. Directory order is
// unspecified, so with several samples any of them may be chosen; with none the path is empty,
// which the caller has to check.
fs::path samplePath() {
    for (const fs::directory_entry& entry : fs::directory_iterator(VUREROZ_EXAMPLES)) {
        std::string extension = entry.path().extension().string();
        for (char& letter : extension) letter = static_cast<char>(std::tolower(letter));
        if (entry.is_regular_file() && extension == ".voq") return entry.path();
    }
    return {};
}

// Rows that hold something other than the expected text, one per line.
std::string rowsDifferingFrom(TerminalSession& terminal, const std::vector<std::string>& expected) {
    std::string differences;
    for (int row = 1; row <= terminal.rows(); ++row) {
        const std::size_t index = static_cast<std::size_t>(row - 1);
        // Screen rows count from 1 and the list from 0. Rows past the end of the list must be
        // empty: with five expected lines on a 30-row terminal, rows 6 to 30 are checked against
        // "".
        const std::string wanted = index < expected.size() ? expected[index] : "";
        if (terminal.rowText(row) != wanted) {
            differences += "row " + std::to_string(row) + ": \"" + terminal.rowText(row) +
                           "\", expected \"" + wanted + "\"\n";
        }
    }
    return differences;
}

// Columns of the row whose glyph is not a blank and whose colour is not the
// expected one.
std::string cellsNotIn(TerminalSession& terminal, int row, std::optional<Rgb> colour) {
    std::string columns;
    for (int column = 1; column <= terminal.columns(); ++column) {
        if (terminal.glyph(row, column) != U' ' && terminal.cellColour(row, column) != colour) {
            columns += std::to_string(column) + " ";
        }
    }
    return columns;
}

class UsageScreenTest : public SessionTest,
                        public ::testing::WithParamInterface<std::vector<std::string>> {};

// The shell prints the marker on row 1 and then exec puts the program in its place, so the exit
// status seen later is the program's own. The binary arrives as $0 and the parameter words as
// "$@", quoted so that the blanks in "  ?" survive.
TEST_P(UsageScreenTest, IsPrintedBelowWhatWasThereAndEndsAtAKey) {
    std::vector<std::string> command{"sh", "-c", "echo MARKER; exec \"$0\" \"$@\"", VUREROZ_BINARY};
    command.insert(command.end(), GetParam().begin(), GetParam().end());
    TerminalSession& terminal = start(SessionOptions{command, 30, 80, {}});

    // Row 5 holds the last usage line. Waiting for it and then for the key read keeps the checks
    // below from looking at a half-drawn screen.
    ASSERT_TRUE(terminal.waitForText(5, "filename.voq"));
    ASSERT_TRUE(terminal.waitForKeyInput());
    const std::vector<std::string> usage{
        kMarker, "", " Command line syntax for VUREROZ works as follows:", "",
        "  C:\\> VUREROZ filename.voq",
    };
    EXPECT_EQ(rowsDifferingFrom(terminal, usage), "");
    for (int row = 1; row <= 5; ++row) EXPECT_EQ(cellsNotIn(terminal, row, std::nullopt), "");
    EXPECT_FALSE(terminal.onAlternateScreen());
    // The text ends on row 5 and row 6 stays blank, which leaves the cursor at the start of row 7.
    EXPECT_EQ(terminal.cursor().row, 7);
    EXPECT_EQ(terminal.cursor().column, 1);

    terminal.send("x");
    EXPECT_TRUE(terminal.waitForExit().exitedWith(0));
    // The usage screen stays after the end.
    EXPECT_EQ(rowsDifferingFrom(terminal, usage), "");
    expectTerminalRestored();
}

INSTANTIATE_TEST_SUITE_P(Startup, UsageScreenTest,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"?"},
                                           std::vector<std::string>{"  ?"}));

// The test's directory starts empty, so nodir cannot exist. Unlike the usage screen, the notice
// appears on the alternate screen and the program ends with status 1.
TEST_F(SessionTest, PathInAMissingDirectoryShowsTheErrorNoticeInBlue) {
    TerminalSession& terminal = startProgram({"nodir/x.voq"});

    ASSERT_TRUE(terminal.waitForText(4, "VUREROZ.TXT for more information."));
    ASSERT_TRUE(terminal.waitForKeyInput());
    const std::vector<std::string> notice{
        "You have had an Error.  Sorry, but this version of VUREROZ only accepts",
        "numbers under 32768 for experience and other values.  Some values may have",
        "an upper limit of 256, which could also cause this error.  Please read",
        "VUREROZ.TXT for more information.",
    };
    EXPECT_EQ(rowsDifferingFrom(terminal, notice), "");
    for (int row = 1; row <= 4; ++row) EXPECT_EQ(cellsNotIn(terminal, row, paletteColour(1)), "");
    EXPECT_TRUE(terminal.onAlternateScreen());

    terminal.send("x");
    EXPECT_TRUE(terminal.waitForExit().exitedWith(1));
    expectTerminalRestored();
}

struct SmallTerminal {
    int rows;
    int columns;
};

void PrintTo(const SmallTerminal& size, std::ostream* out) {
    *out << size.rows << "x" << size.columns;
}

class FatalReportTest : public SessionTest, public ::testing::WithParamInterface<SmallTerminal> {};

TEST_P(FatalReportTest, EndsTheProgramAfterAKeyWithoutTouchingTheFile) {
    TerminalSession& terminal = startProgram({"x.voq"}, GetParam().rows, GetParam().columns);

    ASSERT_TRUE(terminal.waitForScreenText("Hit any key to return to system"));
    // Printed character by character, the report wraps at the terminal's edge.
    const std::regex report("Illegal function call in line No line number in module VUREROZ  at "
                            "address [0-9A-F]{4}:[0-9A-F]{4}");
    // Kept in a named string because the match results point into it. The arithmetic below treats
    // it as screen rows of columns() characters joined end to end, so an offset divided by the
    // width gives a row.
    const std::string text = terminal.flowingText();
    std::smatch found;
    ASSERT_TRUE(std::regex_search(text, found, report));
    const auto start = static_cast<int>(found.position(0));
    const int end = start + static_cast<int>(found.length(0));
    EXPECT_EQ(start % terminal.columns(), 0) << "the report starts on a fresh line";
    EXPECT_EQ(text[static_cast<std::size_t>(end)], ' ') << "the line ends after the address";
    // The report is 84 characters long. Starting at offset 0 on 80 columns it has end = 84, and 83
    // / 80 + 1 gives row 2, so row 3 must be blank and the prompt on row 4. Using end - 1, the
    // last character's offset, keeps a report that exactly fills a row from counting one row too
    // many.
    const int lastReportRow = (end - 1) / terminal.columns() + 1;
    EXPECT_EQ(terminal.rowText(lastReportRow + 1), "");
    EXPECT_EQ(terminal.rowText(lastReportRow + 2), "Hit any key to return to system");

    EXPECT_TRUE(terminal.pressUntilExit("x").exitedWith(1));
    expectTerminalRestored();
    // x.voq was never created, so an empty directory also shows that the program left no file of
    // its own behind.
    EXPECT_TRUE(fs::is_empty(directory())) << "nothing is loaded before the grid is set up";
}

// Each size falls one short of startProgram's default 30 by 80, once in columns and once in rows,
// so either dimension alone has to bring up the report.
INSTANTIATE_TEST_SUITE_P(Startup, FatalReportTest,
                         ::testing::Values(SmallTerminal{30, 79}, SmallTerminal{29, 80}),
                         [](const auto& info) {
                             return std::to_string(info.param.rows) + "x" +
                                    std::to_string(info.param.columns);
                         });

class EndingSignalTest : public SessionTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignalTest, RestoresTheTerminalAndLeavesTheFileAlone) {
    const fs::path sample = samplePath();
    // Stops here when no sample was found, since copying from an empty path would throw.
    ASSERT_FALSE(sample.empty()) << "no .voq sample in " << VUREROZ_EXAMPLES;
    // Upper case, as the editor forms the path from its argument.
    const fs::path copy = directory() / "SAMPLE.VOQ";
    fs::copy_file(sample, copy);
    TerminalSession& terminal = startProgram({"SAMPLE.VOQ"});

    // The signal must wait for the prompt. Sent earlier, it could end the program before it had
    // changed the terminal, and the restore checks would pass without proving anything.
    ASSERT_TRUE(terminal.waitForText(22, "Edit which?"));
    EXPECT_TRUE(terminal.onAlternateScreen());
    terminal.sendSignal(GetParam());
    const ProcessEnd end = terminal.waitForExit();
    // Either ending is accepted here, by the signal itself or with status 0; what counts is the
    // restored terminal and the unchanged file.
    EXPECT_TRUE(end.signalledWith(GetParam()) || end.exitedWith(0)) << end;
    expectTerminalRestored();
    EXPECT_EQ(fileBytes(copy), fileBytes(sample));
}

// sigabbrev_np gives the name without its SIG prefix, so the cases end in TERM and HUP.
INSTANTIATE_TEST_SUITE_P(Startup, EndingSignalTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace vureroz::e2e
