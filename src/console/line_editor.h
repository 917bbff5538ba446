#pragma once

#include <cstddef>
#include <string_view>

#include "console/byte_text.h"
#include "console/keystroke.h"

namespace vureroz {

enum class EditOutcome { Editing, Accepted, BreakRequested };

// What a key of the line editor does; the key table lives with the editor.
enum class LineCommand;

// What one key or one batch of characters did to the line, for the echo.
struct EditEffect {
    static constexpr std::size_t kUnchanged = static_cast<std::size_t>(-1);

    EditOutcome outcome = EditOutcome::Editing;
    bool beep = false;
    bool flipKeyLine = false;
    // The first index whose character changed, or kUnchanged; every cell from
    // there up to the longer of the old and the new line must be redrawn.
    std::size_t changedFrom = kUnchanged;
    std::size_t oldLength = 0;
};

// The line being edited: its text, the cursor index (0 to the text's length)
// and the insert flag. It knows nothing of the screen.
class LineEditor {
public:
    static constexpr std::size_t kMaxLength = 255;

    // True for a key that goes into the line as a character.
    static bool isOrdinaryCharacter(Keystroke key);

    // Characters go in as a whole or not at all: a batch that would make the
    // line longer than kMaxLength is refused with one beep.
    EditEffect typeCharacters(std::string_view characters);
    EditEffect applyKey(Keystroke key);

    const ByteText& text() const { return text_; }
    std::size_t cursor() const { return cursor_; }
    bool insertMode() const { return insertMode_; }

private:
    void run(LineCommand command, EditEffect& effect);
    void eraseFrom(std::size_t index, EditEffect& effect);
    void deleteAt(std::size_t index, EditEffect& effect);
    std::size_t wordStartBefore() const;
    std::size_t nextWordStart() const;

    ByteText text_;
    std::size_t cursor_ = 0;
    bool insertMode_ = false;
};

}  // namespace vureroz
