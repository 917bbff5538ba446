#pragma once

#include <string>
#include <string_view>

namespace vureroz {

// Texts of code page 437 bytes, the program's characters, as the wide
// characters (UTF-16 on Windows) that the system names files and passes
// command lines in, and back.
std::wstring wideFromCp437(std::string_view bytes);

// A character the code page lacks becomes '?', which no path may hold, so a
// name the program cannot spell is refused rather than taken for another.
std::string cp437FromWide(std::wstring_view text);

// The same texts where the system's characters are UTF-8 bytes (POSIX file
// names in a UTF-8 locale). ASCII, the control bytes among it, stays as it
// is both ways, so that a path keeps every byte its checks refuse; beyond
// it each byte is its glyph, and each character the code page lacks, or
// byte that is no UTF-8, becomes '?'.
std::string utf8FromCp437(std::string_view bytes);
std::string cp437FromUtf8(std::string_view text);

}  // namespace vureroz
