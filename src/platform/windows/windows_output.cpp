/*
 * Sends a whole text to a Windows handle, whether that is a console or a byte stream. writeText
 * asks on each call which of the two it has: a console gets UTF-16 through WriteConsoleW, anything
 * else the bytes through WriteFile. Both loops go on from the count the system reports as taken.
 */
#include "platform/windows/windows_output.h"

#include <algorithm>

#include "platform/windows/windows_text.h"

namespace vureroz {
namespace {

// A console takes a bounded amount per call; so do some pipes.
constexpr std::size_t kLargestPiece = 1U << 20;

}  // namespace

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    // GetConsoleMode fails on a pipe or a file, so its success is the test.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

bool writeBytes(HANDLE handle, std::string_view bytes) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto piece = static_cast<DWORD>(std::min(bytes.size(), kLargestPiece));
        // A success that took nothing ends the loop too, which could otherwise repeat forever.
        if (!WriteFile(handle, bytes.data(), piece, &written, nullptr) || written == 0) {
            return false;
        }
        bytes.remove_prefix(std::min<std::size_t>(written, bytes.size()));
    }
    return true;
}

bool writeConsoleWide(HANDLE console, std::wstring_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        const auto piece = static_cast<DWORD>(std::min(text.size(), kLargestPiece));
        if (!WriteConsoleW(console, text.data(), piece, &written, nullptr) || written == 0) {
            return false;
        }
        text.remove_prefix(std::min<std::size_t>(written, text.size()));
    }
    return true;
}

bool writeText(HANDLE handle, std::string_view utf8) {
    if (isConsole(handle)) return writeConsoleWide(handle, wideFromUtf8(utf8));
    return writeBytes(handle, utf8);
}

}  // namespace vureroz
