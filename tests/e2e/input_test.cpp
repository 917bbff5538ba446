// Input the user does not type at a key: a key split by a slow link, and
// standard input that is not a terminal and never runs dry.

#include <chrono>
#include <string>
#include <vector>

#include "e2e/session_test.h"

namespace vureroz::e2e {
namespace {

constexpr int kPromptRow = 22;

struct SplitKeyCase {
    const char* name;
    const char* escDelay;
    // Typed after "12": ESC, a pause of this long, "[D3".
    Milliseconds split;
    // The end of the prompt row afterwards.
    const char* line;
};

void PrintTo(const SplitKeyCase& c, std::ostream* out) { *out << c.name; }

class SplitKeyTest : public SessionTest, public ::testing::WithParamInterface<SplitKeyCase> {};

// Left moves back onto the 2, which the 3 then overwrites; a lone Esc erases
// the line, and the rest of the sequence is typed as text.
TEST_P(SplitKeyTest, EscDelaySetsHowLongTheRestOfAKeyMayTake) {
    copySample("SAMPLE.VOQ");
    TerminalSession& terminal = start(SessionOptions{
        {"env", std::string("ESCDELAY=") + GetParam().escDelay, VUREROZ_BINARY, "SAMPLE.VOQ"},
        30, 80, {}});
    ASSERT_TRUE(terminal.waitForText(kPromptRow, "Edit which?"));
    terminal.send("12");
    ASSERT_TRUE(terminal.waitFor([&] { return terminal.rowText(kPromptRow).ends_with("12"); }));

    terminal.send("\x1b");
    terminal.waitFor([] { return false; }, GetParam().split);
    terminal.send("[D3");
    EXPECT_TRUE(terminal.waitFor(
        [&] { return terminal.rowText(kPromptRow).ends_with(GetParam().line); }))
        << terminal.rowText(kPromptRow);

    terminal.send("\x7f\x7f\x7f" "100\r");
    EXPECT_TRUE(terminal.waitForExit().exitedWith(0));
}

INSTANTIATE_TEST_SUITE_P(
    Input, SplitKeyTest,
    ::testing::Values(SplitKeyCase{"LongDelayWaitsForTheKey", "1000", Milliseconds{300}, "saving)13"},
                      SplitKeyCase{"ShortDelayTakesALoneEsc", "30", Milliseconds{300}, "saving)[D3"}),
    [](const auto& info) { return std::string(info.param.name); });

class EndlessInputTest : public SessionTest, public ::testing::WithParamInterface<const char*> {};

// Standard input that is not a terminal gets the fatal report and ends at
// the next key, as with /dev/null, however much input keeps coming.
TEST_P(EndlessInputTest, EndsAfterTheFatalReport) {
    TerminalSession& terminal =
        start(SessionOptions{{"sh", "-c", "exec \"$0\" X.VOQ <\"$1\"", VUREROZ_BINARY, GetParam()},
                             30, 80, {}});
    EXPECT_TRUE(terminal.waitForScreenText("Hit any key to return to system"));
    const ProcessEnd end = terminal.waitForExit();
    EXPECT_EQ(end.how, ProcessEnd::How::Exited) << end;
    expectTerminalRestored();
    EXPECT_TRUE(std::filesystem::is_empty(directory()));
}

INSTANTIATE_TEST_SUITE_P(Input, EndlessInputTest,
                         ::testing::Values("/dev/null", "/dev/zero", "/dev/urandom"),
                         [](const auto& info) {
                             return std::string(info.param).substr(5);
                         });

}  // namespace
}  // namespace vureroz::e2e
