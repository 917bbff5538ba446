// The Windows console device where no console is: its input and output
// redirected to pipes, as a script or a test runner leaves them. The
// console itself is seen by the end-to-end tests under Wine.

#include "platform/windows/windows_console.h"

#include <gtest/gtest.h>

#include <string>

#include "console/run_time_error.h"

namespace vureroz {
namespace {

class Pipe {
public:
    Pipe() { CreatePipe(&read_, &write_, nullptr, 0); }
    ~Pipe() {
        closeWriteEnd();
        CloseHandle(read_);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    HANDLE readEnd() const { return read_; }
    HANDLE writeEnd() const { return write_; }
    void put(std::string_view bytes) {
        DWORD written = 0;
        WriteFile(write_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    std::string takeAll() {
        std::string bytes;
        DWORD available = 0;
        while (PeekNamedPipe(read_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            std::string chunk(available, '\0');
            DWORD count = 0;
            ReadFile(read_, chunk.data(), available, &count, nullptr);
            bytes.append(chunk, 0, count);
        }
        return bytes;
    }
    void closeWriteEnd() {
        if (write_ != nullptr) CloseHandle(write_);
        write_ = nullptr;
    }

private:
    HANDLE read_ = nullptr;
    HANDLE write_ = nullptr;
};

TEST(WindowsConsole, KeysFromAPipeAreDecodedAsATerminalsBytes) {
    Pipe input;
    Pipe output;
    WindowsConsole console(input.readEnd(), output.writeEnd());
    EXPECT_EQ(console.pollKey(), std::nullopt) << "nothing waiting, and no wait for it";
    input.put("a\x1b[A\r");
    EXPECT_EQ(console.waitKey(), Keystroke::character('a'));
    EXPECT_EQ(console.waitKey(), Keystroke::extended(ScanCode::Up));
    EXPECT_EQ(console.pollKey(), Keystroke::character(13));
    input.closeWriteEnd();
    // Input that ran out ends the program in order, as on POSIX.
    try {
        console.waitKey();
        ADD_FAILURE() << "a key from a closed pipe";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.signal, 0);
        EXPECT_EQ(end.exitStatus, 0);
    }
}

TEST(WindowsConsole, ThereIsNoGridWithoutAConsole) {
    Pipe input;
    Pipe output;
    WindowsConsole console(input.readEnd(), output.writeEnd());
    EXPECT_FALSE(console.enterGrid());
    EXPECT_EQ(console.gridRefusal(), "standard input is not a console");
    console.restore();
    EXPECT_EQ(output.takeAll(), "");
}

// The cause follows the restore on standard error, in the program's own
// bytes and Windows' line end where that is no console; the exit status is
// the end's.
TEST(WindowsConsole, FinishTellsTheCauseAndReturnsTheExitStatus) {
    struct Case {
        ProgramEnd end;
        std::string told;
    };
    const Case cases[] = {
        {ProgramEnd{0, 1, "H\x82ROS.VOQ: Access is denied"},
         "vureroz: H\x82ROS.VOQ: Access is denied\r\n"},
        {ProgramEnd{0, 0, {}}, ""},
        {ProgramEnd{0, 2, "x"}, "vureroz: x\r\n"},
    };
    const HANDLE savedError = GetStdHandle(STD_ERROR_HANDLE);
    for (const Case& c : cases) {
        Pipe input;
        Pipe output;
        Pipe error;
        SetStdHandle(STD_ERROR_HANDLE, error.writeEnd());
        WindowsConsole console(input.readEnd(), output.writeEnd());
        const int status = finishProgram(console, c.end);
        SetStdHandle(STD_ERROR_HANDLE, savedError);
        EXPECT_EQ(status, c.end.exitStatus) << c.told;
        EXPECT_EQ(error.takeAll(), c.told);
        EXPECT_EQ(output.takeAll(), "");
    }
}

TEST(WindowsConsole, StartupTextGoesOutAsTheGlyphsInUtf8) {
    Pipe input;
    Pipe output;
    WindowsConsole console(input.readEnd(), output.writeEnd());
    console.writeStartupText("A:\\> VUREROZ\r\n\x01\xb3\x07");
    // A carriage return alone is a glyph; it is told only by the next byte.
    console.writeStartupText("\r");
    console.writeStartupText("\n\rX");
    console.restore();
    EXPECT_EQ(output.takeAll(), "A:\\> VUREROZ\r\n\u263a\u2502\a\r\n\u266aX");
}

// The console's control handler runs on a thread of its own; the keys it
// hands over wait for the next key operation.
TEST(WindowsConsole, CtrlBreakAndCtrlCFromTheControlHandlerBecomeKeys) {
    Pipe input;
    Pipe output;
    WindowsConsole console(input.readEnd(), output.writeEnd());
    EXPECT_TRUE(WindowsConsole::takeControlEvent(CTRL_BREAK_EVENT));
    EXPECT_TRUE(WindowsConsole::takeControlEvent(CTRL_C_EVENT));
    EXPECT_FALSE(WindowsConsole::takeControlEvent(1000)) << "not an event of the console";
    EXPECT_EQ(console.pollKey(), Keystroke::character(3));
    EXPECT_EQ(console.waitKey(), Keystroke::breakKey());
    EXPECT_EQ(console.pollKey(), std::nullopt);

    EXPECT_TRUE(WindowsConsole::takeControlEvent(CTRL_BREAK_EVENT));
    console.discardWaitingKeys();
    EXPECT_EQ(console.pollKey(), std::nullopt);
}

}  // namespace
}  // namespace vureroz
