#pragma once

#include <cstdint>
#include <string_view>

#include "console/byte_text.h"
#include "console/text_screen.h"

namespace vureroz {

// Asks for one value: prints the prompt, lets the user edit one line, and
// asks again after a line it cannot accept. Ctrl-C or Ctrl-Break ends the
// program (throws ProgramEnd) after "*Break*" and a last key.
class LineInput {
public:
    explicit LineInput(TextScreen& screen) : screen_(screen) {}

    float askSingle(std::string_view prompt, bool questionMark);
    std::int32_t askInt32(std::string_view prompt, bool questionMark);
    ByteText askText(std::string_view prompt, bool questionMark);

private:
    TextScreen& screen_;
};

}  // namespace vureroz
