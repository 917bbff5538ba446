#include "terminal/platform_console.h"

#include <windows.h>
#include <shellapi.h>

#include <optional>

#include "console/cp437.h"
#include "terminal/windows_console.h"

namespace vureroz {
namespace {

// The program's bytes are code page 437, as its screen and keyboard are. A
// character the code page lacks becomes '?', which no path may hold, so a
// name the program cannot spell is refused rather than mistaken for another.
std::string programBytes(std::wstring_view text) {
    std::string bytes;
    for (std::size_t index = 0; index < text.size(); ++index) {
        char32_t codePoint = text[index];
        bool highSurrogate = codePoint >= 0xD800 && codePoint <= 0xDBFF;
        if (highSurrogate && index + 1 < text.size()) ++index;
        std::optional<std::uint8_t> byte =
            highSurrogate ? std::nullopt : cp437Byte(codePoint);
        bytes.push_back(byte ? static_cast<char>(*byte) : '?');
    }
    return bytes;
}

}  // namespace

// The C run-time's argv holds the arguments in the ANSI code page, which
// loses what it cannot spell; the UTF-16 command line has all of it.
std::vector<std::string> commandLineArguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return arguments;
    for (int index = 1; index < count; ++index) arguments.push_back(programBytes(words[index]));
    LocalFree(words);
    return arguments;
}

std::unique_ptr<ConsoleDevice> openPlatformConsole() {
    return std::make_unique<WindowsConsole>();
}

}  // namespace vureroz
