#include "console/line_input.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/run_time_error.h"
#include "support/scripted_device.h"

namespace vureroz {

void PrintTo(const CursorView& view, std::ostream* out) {
    *out << "(" << view.row << "," << view.column << " shape " << static_cast<int>(view.shape)
         << ")";
}

namespace {

constexpr Keystroke kEnter = Keystroke::character(13);
constexpr Keystroke kLeft = Keystroke::extended(ScanCode::Left);
constexpr Keystroke kHome = Keystroke::extended(ScanCode::Home);
constexpr Keystroke kIns = Keystroke::extended(ScanCode::Ins);
constexpr Keystroke kDel = Keystroke::extended(ScanCode::Del);
constexpr Keystroke kBackspace = Keystroke::character(8);
constexpr Keystroke kCtrlC = Keystroke::character(3);

// Remembers where the cursor was shown each time the program waited for a
// key.
class WaitRecordingDevice : public testing::ScriptedDevice {
public:
    Keystroke waitKey() override {
        cursorsAtWait.push_back(presentedCursor);
        return ScriptedDevice::waitKey();
    }
    std::vector<CursorView> cursorsAtWait;
};

class LineInputTest : public ::testing::Test {
protected:
    void SetUp() override { screen.setUpGrid(); }

    // The row's text without its trailing blanks.
    std::string row(int number) const {
        std::string text = screen.grid().rowText(number);
        return text.erase(text.find_last_not_of(' ') + 1);
    }

    std::vector<std::string> rows(int first, int last) const {
        std::vector<std::string> texts;
        for (int r = first; r <= last; ++r) texts.push_back(row(r));
        return texts;
    }

    void expectCursorBelowLine(int row) {
        EXPECT_EQ(screen.cursorRow(), row);
        EXPECT_EQ(screen.cursorColumn(), 1);
    }

    WaitRecordingDevice device;
    TextScreen screen{device};
    LineInput input{screen};
};

TEST_F(LineInputTest, RejectedLinesAreReportedAndAskedAgain) {
    struct ReportCase {
        std::string typed;
        std::vector<std::string> rows;
        int cursorRow;
    };
    const std::vector<ReportCase> cases = {
        {"12abc\r7\r", {"New value? 12abc", "", "Redo from start", "New value? 7", ""}, 5},
        {"99999999999\r7\r",
         {"New value? 99999999999", "", "Overflow", "Redo from start", "New value? 7"}, 6},
        {"40000%\r7\r",
         {"New value? 40000%", "", "Type mismatch", "Redo from start", "New value? 7"}, 6},
        {"7\r", {"New value? 7", "", "", "", ""}, 2},
    };
    for (const ReportCase& c : cases) {
        screen.clear();
        device.typeText(c.typed);
        EXPECT_EQ(input.askInt32("New value? ", false), 7) << c.typed;
        EXPECT_EQ(rows(1, 5), c.rows) << c.typed;
        expectCursorBelowLine(c.cursorRow);
    }
}

TEST_F(LineInputTest, EveryAskTakesItsKindOfValue) {
    device.typeText("\r2.5\r  my hero.voq  \r");
    EXPECT_EQ(input.askSingle("Edit which? ", false), 0.0f);
    EXPECT_EQ(input.askSingle("Edit which? ", false), 2.5f);
    EXPECT_EQ(input.askText("", true), "my hero.voq");
    EXPECT_EQ(rows(1, 4),
              (std::vector<std::string>{"Edit which?", "Edit which? 2.5", "?   my hero.voq", ""}));
    expectCursorBelowLine(4);
}

TEST_F(LineInputTest, QuestionMarkFollowsTheTextOnTheRow) {
    screen.printText("Please enter the filename you wish to use. ");
    device.typeText("x.voq\r");
    EXPECT_EQ(input.askText("", true), "x.voq");
    EXPECT_EQ(row(1), "Please enter the filename you wish to use. ? x.voq");
}

TEST_F(LineInputTest, LongPromptWrapsAtTheRightEdge) {
    screen.moveCursor(1, 70);
    device.typeText("abc\r");
    EXPECT_EQ(input.askText("ABCDEFGHIJKLMNOPQRST", false), "abc");
    EXPECT_EQ(row(1), std::string(69, ' ') + "ABCDEFGHIJK");
    EXPECT_EQ(row(2), "LMNOPQRSTabc");
    expectCursorBelowLine(3);
}

// What the row shows is the line after every edit: nothing of a longer line
// before stays behind.
TEST_F(LineInputTest, EchoShowsEditsAndBlanksFreedCells) {
    constexpr Keystroke kEsc = Keystroke::character(27);
    constexpr Keystroke kTab = Keystroke::character(9);
    constexpr Keystroke kCtrlEnd = Keystroke::extended(ScanCode::CtrlEnd);
    struct EchoCase {
        std::string typed;
        std::vector<Keystroke> keys;
        std::string after;
        std::string shown;
    };
    const std::vector<EchoCase> cases = {
        {"abcdef", {kLeft, kLeft, kLeft, kDel, kHome, kBackspace, kIns}, "X", "Xbcef"},
        {"abcd", {kLeft, kEsc}, "x", "x"},
        {"abcdef", {kLeft, kLeft, kLeft, kLeft, kLeft, kCtrlEnd}, "", "a"},
        {"abcdefghij", {kHome, kTab}, "X", "        Xj"},
        {"abcd", {kLeft, kLeft, kBackspace}, "", "acd"},
    };
    for (const EchoCase& c : cases) {
        screen.clear();
        device.typeText(c.typed);
        device.keys.insert(device.keys.end(), c.keys.begin(), c.keys.end());
        device.typeText(c.after);
        device.typeKeys({kEnter});
        input.askText("? ", false);
        EXPECT_EQ(row(1), "? " + c.shown) << c.typed;
    }
}

TEST_F(LineInputTest, VisibleCursorFollowsModeAndRows) {
    screen.moveCursor(1, 75);
    device.typeText("0123456789");
    device.typeKeys({kLeft, kLeft, kLeft, kLeft, kLeft, kIns, kEnter});
    EXPECT_EQ(input.askText("", false), "0123456789");
    const std::vector<CursorView> expected = {
        {1, 75, CursorShape::Block},     {2, 4, CursorShape::Block},
        {2, 3, CursorShape::Block},      {2, 2, CursorShape::Block},
        {2, 1, CursorShape::Block},      {1, 80, CursorShape::Block},
        {1, 80, CursorShape::Underline},
    };
    EXPECT_EQ(device.cursorsAtWait, expected);
    screen.present();
    EXPECT_EQ(device.presentedCursor.shape, CursorShape::Hidden);
    expectCursorBelowLine(3);
}

TEST_F(LineInputTest, PromptEndingAtTheEdgeOfTheBottomRowScrolls) {
    screen.moveCursor(29, 70);
    device.typeText("5\r");
    EXPECT_EQ(input.askInt32("New value? ", false), 5);
    EXPECT_EQ(device.cursorsAtWait.front(), (CursorView{29, 1, CursorShape::Block}));
    EXPECT_EQ(rows(27, 29),
              (std::vector<std::string>{std::string(69, ' ') + "New value?", "5", ""}));
    expectCursorBelowLine(29);
}

TEST_F(LineInputTest, LineWrappingOnTheBottomRowMovesItsStartUp) {
    const std::string typed(75, 'a');
    screen.moveCursor(29, 1);
    device.typeText(typed + "bcdef");
    device.typeKeys({kHome, kDel, kDel});
    device.typeText("X");
    device.typeKeys({kEnter});
    EXPECT_EQ(input.askText("N? ", false), "X" + typed.substr(3) + "bcdef");
    // Enter stood on the first row of the line; the line end still goes below
    // all of it, scrolling.
    EXPECT_EQ(rows(27, 29),
              (std::vector<std::string>{"N? X" + std::string(72, 'a') + "bcde", "f", ""}));
    expectCursorBelowLine(29);
}

// Wherever the cursor stands when Enter is pressed, and even when the text
// ends in the last column, the report starts after one blank row below the
// whole line.
TEST_F(LineInputTest, ReportFollowsTheWholeLine) {
    struct Case {
        std::string typed;
        std::vector<Keystroke> beforeEnter;
        int reportRow;
    };
    const std::vector<Case> cases = {
        {std::string(200, 'a'), {kHome}, 9},
        {std::string(69, '9'), {}, 7},
        {std::string(149, '9'), {kHome}, 8},
    };
    for (const Case& c : cases) {
        screen.clear();
        screen.moveCursor(5, 1);
        device.typeText(c.typed);
        device.keys.insert(device.keys.end(), c.beforeEnter.begin(), c.beforeEnter.end());
        device.typeKeys({kEnter});
        device.typeText("7\r");
        EXPECT_EQ(input.askInt32("New value? ", false), 7);
        EXPECT_EQ(row(c.reportRow - 1), "") << c.typed.size();
        EXPECT_EQ(row(c.reportRow).substr(0, 8), c.typed[0] == 'a' ? "Redo fro" : "Overflow")
            << c.typed.size();
        EXPECT_EQ(row(5).substr(11), c.typed.substr(0, 69)) << c.typed.size();
    }
}

TEST_F(LineInputTest, TextEndingAtTheEdgeShowsTheCursorOnTheNextRow) {
    screen.moveCursor(29, 1);
    device.typeText(std::string(80, 'z'));
    device.typeKeys({kBackspace, kEnter});
    EXPECT_EQ(input.askText("", false), std::string(79, 'z'));
    EXPECT_EQ(device.cursorsAtWait.back(), (CursorView{28, 80, CursorShape::Block}));
    EXPECT_EQ(rows(28, 29), (std::vector<std::string>{std::string(79, 'z'), ""}));
}

TEST_F(LineInputTest, BatchThatPassesTheLimitIsRefusedWhole) {
    std::string typed;
    for (int i = 0; i < 266; ++i) typed.push_back(static_cast<char>('a' + i % 26));
    device.typeText(typed + "\r");
    // Keys typed ahead arrive in batches of 16: the sixteenth batch would
    // make 256 characters, the seventeenth fits again.
    EXPECT_EQ(input.askText("", false), typed.substr(0, 240) + typed.substr(256));
    EXPECT_EQ(device.bells, 1);
}

TEST_F(LineInputTest, CtrlTFlipsTheKeyLine) {
    device.typeKeys({Keystroke::character(20), kEnter});
    input.askText("", false);
    EXPECT_TRUE(screen.keyLineShown());
    device.typeKeys({Keystroke::character(20), kEnter});
    input.askText("", false);
    EXPECT_FALSE(screen.keyLineShown());
}

TEST(LineInputBreak, EndsTheProgramBehindTheTypedText) {
    for (Keystroke breakKey : {kCtrlC, Keystroke::breakKey()}) {
        WaitRecordingDevice device;
        TextScreen screen(device);
        screen.setUpGrid();
        LineInput input(screen);
        device.typeText("12");
        device.typeKeys({kHome, breakKey});
        device.typeText("99\r");
        device.laterKeys.push_back(Keystroke::character('x'));
        EXPECT_THROW(input.askInt32("New value? ", false), ProgramEnd);
        auto row = [&](int number) {
            std::string text = screen.grid().rowText(number);
            return text.erase(text.find_last_not_of(' ') + 1);
        };
        EXPECT_EQ(row(1), "New value? 12*Break*");
        EXPECT_EQ(row(2), "Hit any key to return to system");
        EXPECT_EQ(device.discardedKeys, 3u);
        EXPECT_TRUE(device.keys.empty() && device.laterKeys.empty());
        EXPECT_GE(device.restoreCalls, 1);
    }
}

// With nothing typed, "*Break*" starts where the line would have: in column 80
// behind a prompt that ends in column 79, on the next row behind one that
// fills the row.
TEST(LineInputBreak, OnAnEmptyLineStartsWhereTheLineWould) {
    struct Case {
        std::size_t promptLength;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {79, {std::string(79, 'p') + "*", "Break*", "Hit any key to return to system"}},
        {80, {std::string(80, 'p'), "*Break*", "Hit any key to return to system"}},
    };
    for (const Case& c : cases) {
        WaitRecordingDevice device;
        TextScreen screen(device);
        screen.setUpGrid();
        LineInput input(screen);
        device.typeKeys({kCtrlC});
        device.laterKeys.push_back(Keystroke::character('x'));
        EXPECT_THROW(input.askText(std::string(c.promptLength, 'p'), false), ProgramEnd);
        std::vector<std::string> rows;
        for (int number = 1; number <= 3; ++number) {
            std::string text = screen.grid().rowText(number);
            rows.push_back(text.erase(text.find_last_not_of(' ') + 1));
        }
        EXPECT_EQ(rows, c.rows) << c.promptLength;
    }
}

}  // namespace
}  // namespace vureroz
