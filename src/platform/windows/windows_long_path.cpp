#include "platform/windows/windows_long_path.h"

#include <windows.h>

namespace vureroz {
namespace {

constexpr std::wstring_view kVerbatim = L"\\\\?\\";
constexpr std::wstring_view kVerbatimShare = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevice = L"\\\\.\\";
constexpr std::wstring_view kShare = L"\\\\";

// The full form as Win32 reads the path: the current folder put in front,
// "/" turned into "\", "." and ".." taken out, trailing dots and blanks of
// the last part dropped. The verbatim form would keep all of that as named.
std::wstring fullPath(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return {};
    full.resize(length);
    return full;
}

bool hasDrive(std::wstring_view path) {
    return path.size() >= 3 && path[1] == L':' && path[2] == L'\\' &&
           ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

}  // namespace

std::wstring systemPath(std::wstring_view path) {
    std::wstring given(path);
    if (path.starts_with(kVerbatim) || path.starts_with(kDevice)) return given;
    const std::wstring full = fullPath(given);
    if (full.size() < MAX_PATH) return given;
    if (hasDrive(full)) return std::wstring(kVerbatim) + full;
    if (full.starts_with(kShare) && !full.starts_with(kDevice) && !full.starts_with(kVerbatim)) {
        return std::wstring(kVerbatimShare) + full.substr(kShare.size());
    }
    return given;
}

}  // namespace vureroz
