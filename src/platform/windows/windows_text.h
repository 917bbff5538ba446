#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace vureroz {

// The program's text on Windows is UTF-8, as on a UTF-8 terminal elsewhere:
// the command line, the paths taken from it, standard output and standard
// error. The system takes and gives UTF-16.
std::string utf8FromWide(std::wstring_view text);
std::wstring wideFromUtf8(std::string_view text);

// A path in the program's bytes as the system names it: UTF-8 where the
// bytes are UTF-8 (the command line's), otherwise code page 437, which is
// what the keyboard gives a path typed on the grid.
std::wstring widePath(std::string_view path);

// Text of the program's, a cause on standard error, in UTF-8: a path typed
// on the grid in it is code page 437 and becomes UTF-8 here.
std::string utf8FromProgramText(std::string_view text);

// The same text as the grid shows it, in code page 437: '?' for what that
// code page lacks.
std::string pathOnScreen(std::string_view path);

// The system's own words for an error ("Access is denied"), in UTF-8,
// without the closing full stop and line end they come with.
std::string systemErrorText(DWORD error);

// A command line split into its words by the rules of the C run-time
// (the ones of its versions since 2008): blanks and tabs part the words
// outside quotes; 2n backslashes before a quote are n backslashes and the
// quote opens or closes a quoted part, 2n+1 are n and a quote itself; a
// doubled quote inside a quoted part is one quote. Other backslashes are
// themselves. In the first word, the program's name, a quote only opens or
// closes a quoted part.
std::vector<std::wstring> splitCommandLine(std::wstring_view line);

}  // namespace vureroz
