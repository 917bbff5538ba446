#pragma once

#include <windows.h>

#include <string_view>

namespace vureroz {

bool isConsole(HANDLE handle);

// Each writes all of its text, false once some of it could not be written
// (a console or pipe that went away takes nothing more).
bool writeBytes(HANDLE handle, std::string_view bytes);
bool writeConsoleWide(HANDLE console, std::wstring_view text);

// UTF-8 text to a console as its characters, and to a pipe or a file as the
// bytes themselves: the same bytes, LF line ends included, as elsewhere.
bool writeText(HANDLE handle, std::string_view utf8);

}  // namespace vureroz
