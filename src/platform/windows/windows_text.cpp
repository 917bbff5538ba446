/*
 * Converts text between the system's UTF-16, the program's UTF-8 and the grid's code page 437, and
 * on that base words system errors; it also splits command lines. One strict UTF-8 check decides
 * how bytes of unknown origin are read: those that pass are UTF-8, the rest code page 437. An
 * empty result from the strict conversion stands for failure, so its callers treat empty input
 * apart.
 */
#include "platform/windows/windows_text.h"

#include "console/cp437_text.h"

namespace vureroz {
namespace {

constexpr wchar_t kQuote = L'"';
constexpr wchar_t kBackslash = L'\\';

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Lone surrogates become U+FFFD: they have no UTF-8 form.
std::string narrowed(std::wstring_view text) {
    // The system call takes a length of zero as an error, so empty text is answered here.
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                        length, nullptr, nullptr);
    return bytes;
}

// Empty when `text` is not UTF-8 throughout.
std::wstring widenedStrictly(std::string_view text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                        static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// Empty text is valid but widens to an empty string, just as a failure does, so it is tested
// first.
bool isUtf8(std::string_view text) { return text.empty() || !widenedStrictly(text).empty(); }

// The program's name: quotes only open and close, backslashes are
// themselves. Returns where it ends.
std::size_t readProgramName(std::wstring_view line, std::wstring& name) {
    // For "C:\a b\x.exe" -v, quotes included, the name is C:\a b\x.exe and the returned position
    // is the blank before -v.
    std::size_t at = 0;
    bool quoted = false;
    for (; at < line.size() && (quoted || !isBlank(line[at])); ++at) {
        if (line[at] == kQuote) {
            quoted = !quoted;
        } else {
            name.push_back(line[at]);
        }
    }
    return at;
}

}  // namespace

std::string utf8FromWide(std::wstring_view text) { return narrowed(text); }

std::wstring wideFromUtf8(std::string_view text) {
    std::wstring wide = widenedStrictly(text);
    if (!text.empty() && wide.empty()) {
        // Without MB_ERR_INVALID_CHARS the call replaces malformed bytes instead of failing, so
        // damaged text still comes out.
        const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(),
                                               static_cast<int>(text.size()), nullptr, 0);
        wide.assign(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            length);
    }
    return wide;
}

std::wstring widePath(std::string_view path) {
    // A lone byte 0x82, é in code page 437, is no complete UTF-8 character and so takes the second
    // way.
    return isUtf8(path) ? widenedStrictly(path) : wideFromCp437(path);
}

std::string utf8FromProgramText(std::string_view text) {
    return isUtf8(text) ? std::string(text) : narrowed(wideFromCp437(text));
}

std::string pathOnScreen(std::string_view path) { return cp437FromWide(widePath(path)); }

std::string systemErrorText(DWORD error) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast and the
    // LocalFree. Inserts such as %1 stay as they are, since no arguments are passed for them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!message.empty() && (message.back() == L'.' || message.back() == L'\r' ||
                                message.back() == L'\n' || message.back() == L' ')) {
        message.pop_back();
    }
    if (message.empty()) return "error " + std::to_string(error);
    return narrowed(message);
}

std::vector<std::wstring> splitCommandLine(std::wstring_view line) {
    std::vector<std::wstring> words;
    std::wstring name;
    std::size_t at = readProgramName(line, name);
    // Pushed even when empty, so the result has at least one word.
    words.push_back(std::move(name));
    for (;;) {
        while (at < line.size() && isBlank(line[at])) ++at;
        if (at >= line.size()) break;
        std::wstring word;
        bool quoted = false;
        while (at < line.size() && (quoted || !isBlank(line[at]))) {
            // What a run of backslashes means depends on whether a quote follows, so the run is
            // counted first. Three and a quote give one backslash and a literal quote.
            std::size_t backslashes = 0;
            while (at < line.size() && line[at] == kBackslash) {
                ++backslashes;
                ++at;
            }
            if (at < line.size() && line[at] == kQuote) {
                word.append(backslashes / 2, kBackslash);
                if (backslashes % 2 == 1) {
                    word.push_back(kQuote);
                } else if (quoted && at + 1 < line.size() && line[at + 1] == kQuote) {
                    // Inside quotes, "a""b" gives a"b, and the quoted part stays open.
                    word.push_back(kQuote);
                    ++at;
                } else {
                    quoted = !quoted;
                }
                ++at;
                continue;
            }
            word.append(backslashes, kBackslash);
            // The run may have ended at a blank or at the end of the line, so both are tested
            // again.
            if (at < line.size() && (quoted || !isBlank(line[at]))) word.push_back(line[at++]);
        }
        // An empty word counts too: "" on the line is an empty argument.
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace vureroz
