#include "terminal/platform_console.h"

#include <windows.h>
#include <shellapi.h>

#include "console/cp437_text.h"
#include "terminal/windows_console.h"

namespace vureroz {
namespace {

class WindowsPlatformConsole final : public PlatformConsole {
public:
    ConsoleDevice& device() override { return console_; }
    int finish(const ProgramEnd& end) override { return finishProgram(console_, end); }

private:
    WindowsConsole console_;
};

}  // namespace

// The C run-time's argv holds the arguments in the ANSI code page, which
// loses what it cannot spell; the UTF-16 command line has all of it. The
// program's bytes are code page 437, as its screen and keyboard are.
std::vector<std::string> commandLineArguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return arguments;
    for (int index = 1; index < count; ++index) arguments.push_back(cp437FromWide(words[index]));
    LocalFree(words);
    return arguments;
}

std::unique_ptr<PlatformConsole> openPlatformConsole() {
    return std::make_unique<WindowsPlatformConsole>();
}

}  // namespace vureroz
