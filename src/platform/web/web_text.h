#pragma once

#include <string>
#include <string_view>

namespace vureroz {

// The page names files and passes text in UTF-8; the program's characters
// are code page 437. ASCII is the same in both.

// A character the code page lacks becomes '?', which no path may hold, so a
// name the program cannot spell is refused rather than taken for another.
std::string cp437FromUtf8(std::string_view text);

std::string utf8FromCp437(std::string_view bytes);

}  // namespace vureroz
