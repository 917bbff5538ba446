#pragma once

#include <string>
#include <string_view>

namespace vureroz {

// Text bound for standard output or standard error made harmless to the
// terminal there: valid UTF-8 stays, while a control character (C0, DEL, and
// C1 whether as UTF-8 or as a raw byte) and every byte that is no UTF-8 is
// shown as \xNN, one for each of its bytes. Text that went through it once
// comes out of it unchanged.
std::string visibleText(std::string_view text);

}  // namespace vureroz
