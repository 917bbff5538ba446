#include "terminal/platform_console.h"

#include <windows.h>

#include <algorithm>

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

// A pipe or a file gives its bytes as they are. A console gives characters,
// which come as UTF-16 and go on as UTF-8, as the command line's do; Ctrl+Z
// ends a console's input, as for every program of the console.
class HandleInput final : public TextInput {
public:
    std::size_t read(char* buffer, std::size_t size) override {
        const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
        DWORD mode = 0;
        if (GetConsoleMode(handle, &mode)) return readConsole(handle, buffer, size);
        DWORD count = 0;
        const auto asked = static_cast<DWORD>(std::min<std::size_t>(size, kLargestRead));
        if (ReadFile(handle, buffer, asked, &count, nullptr)) return count;
        const DWORD error = GetLastError();
        // The writer of a pipe has closed it: the end of the input.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
        throw RunTimeError(systemErrorText(error));
    }

private:
    static constexpr std::size_t kLargestRead = 1 << 20;
    static constexpr wchar_t kEndOfInput = L'\x1A';

    std::size_t readConsole(HANDLE handle, char* buffer, std::size_t size) {
        while (pending_.empty() && !ended_) readConsolePiece(handle);
        const std::size_t count = std::min(size, pending_.size());
        std::copy_n(pending_.data(), count, buffer);
        pending_.erase(0, count);
        return count;
    }

    void readConsolePiece(HANDLE handle) {
        wchar_t units[1024];
        DWORD count = 0;
        if (!ReadConsoleW(handle, units, 1024, &count, nullptr)) {
            throw RunTimeError(systemErrorText(GetLastError()));
        }
        std::wstring text = heldUnit_ + std::wstring(units, count);
        heldUnit_.clear();
        if (count == 0) ended_ = true;
        if (const std::size_t stop = text.find(kEndOfInput); stop != std::wstring::npos) {
            text.resize(stop);
            ended_ = true;
        }
        // A pair of surrogates that the piece cuts is made whole by the next.
        if (!ended_ && !text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
            heldUnit_ = text.back();
            text.pop_back();
        }
        pending_ += utf8FromWide(text);
    }

    std::string pending_;
    std::wstring heldUnit_;
    bool ended_ = false;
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

TextInput& standardInput() {
    static HandleInput input;
    return input;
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
