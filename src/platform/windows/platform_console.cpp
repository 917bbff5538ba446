#include "terminal/platform_console.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "console/cp437_text.h"
#include "platform/windows/windows_console.h"

namespace vureroz {
namespace {

// The same bytes as on every platform: no text-mode line ends.
class HandleOutput final : public TextOutput {
public:
    explicit HandleOutput(DWORD which) : which_(which) {}

    bool write(std::string_view text) override {
        const HANDLE handle = GetStdHandle(which_);
        if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
        while (!text.empty()) {
            DWORD written = 0;
            const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1 << 20));
            if (!WriteFile(handle, text.data(), piece, &written, nullptr) || written == 0) {
                return false;
            }
            text.remove_prefix(written);
        }
        return true;
    }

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

TextOutput& standardOutput() {
    static HandleOutput output(STD_OUTPUT_HANDLE);
    return output;
}

TextOutput& standardError() {
    static HandleOutput output(STD_ERROR_HANDLE);
    return output;
}

}  // namespace vureroz
