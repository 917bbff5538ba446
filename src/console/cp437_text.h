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

}  // namespace vureroz
