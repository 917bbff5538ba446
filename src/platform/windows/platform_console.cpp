#include "terminal/platform_console.h"

#include <windows.h>

#include "console/visible_text.h"
#include "platform/windows/windows_console.h"
#include "platform/windows/windows_output.h"
#include "platform/windows/windows_text.h"

namespace vureroz {
namespace {

// The handle is looked up at each write: a program may have its standard
// handles set after start.
class HandleOutput final : public TextOutput {
public:
    explicit HandleOutput(DWORD which) : which_(which) {}

    bool write(std::string_view text) override { return writeText(GetStdHandle(which_), text); }

private:
    DWORD which_;
};

class WindowsPlatformConsole final : public PlatformConsole {
public:
    ConsoleDevice& device() override { return console_; }
    int finish(const ProgramEnd& end) override { return finishProgram(console_, end); }

private:
    WindowsConsole console_;
};

}  // namespace

// The C run-time's argv holds the arguments in the ANSI code page, which
// loses what it cannot spell; the UTF-16 command line has all of it, and
// its words become UTF-8, as a UTF-8 terminal passes them elsewhere.
std::vector<std::string> commandLineArguments(int, char**) {
    const std::vector<std::wstring> words = splitCommandLine(GetCommandLineW());
    std::vector<std::string> arguments;
    for (std::size_t index = 1; index < words.size(); ++index) {
        arguments.push_back(utf8FromWide(words[index]));
    }
    return arguments;
}

// A missing standard handle makes its writes fail, which the forms report,
// and a broken pipe ends no Windows program. The console's Ctrl-C is not
// relayed to the forms without the screen.
void prepareProcess() {}

void relayEndsWithoutScreen() {}

int finishWithoutScreen(const ProgramEnd& end) {
    if (!end.cause.empty()) standardError().write("vureroz: " + visibleText(end.cause) + "\n");
    return end.exitStatus;
}

std::unique_ptr<PlatformConsole> openPlatformConsole() {
    return std::make_unique<WindowsPlatformConsole>();
}

TextOutput& standardOutput() {
    static HandleOutput output(STD_OUTPUT_HANDLE);
    return output;
}

TextOutput& standardError() {
    static HandleOutput output(STD_ERROR_HANDLE);
    return output;
}

}  // namespace vureroz
