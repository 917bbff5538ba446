/*
 * Turns keystrokes into edits of one line, held as text, cursor and insert flag. applyKey passes
 * ordinary characters to typeCharacters and looks other keys up in a table, which names a command
 * for run and what becomes of insert mode afterwards. Each edit reports through an EditEffect the
 * lowest index it touched. The cursor stays between 0 and the text's length, which the insert,
 * replace and erase calls depend on.
 */
#include "console/line_editor.h"

#include <algorithm>
#include <cstdint>

namespace vureroz {

enum class LineCommand {
    Accept,
    Backspace,
    DeleteUnder,
    Tab,
    SwitchMode,
    Left,
    Right,
    Home,
    End,
    WordLeft,
    WordRight,
    EraseToEnd,
    EraseLine,
    Nothing,
    FlipKeyLine,
    Break,
    Beep,
};

namespace {

enum class InsertAfter { Unchanged, Off, Switched };

using Command = LineCommand;

// A row covers an inclusive range of codes within one key class; the two helpers below build rows
// for a single code.
struct KeyBinding {
    KeyClass keyClass;
    std::uint8_t firstCode;
    std::uint8_t lastCode;
    Command command;
    InsertAfter insertAfter;
};

constexpr KeyBinding character(std::uint8_t code, Command command, InsertAfter insertAfter) {
    return {KeyClass::Character, code, code, command, insertAfter};
}

constexpr KeyBinding extended(std::uint8_t code, Command command, InsertAfter insertAfter) {
    return {KeyClass::Extended, code, code, command, insertAfter};
}

using IA = InsertAfter;

// The keys of the line editor. A control character that stands beside an
// extended key does the same; extended keys missing here beep, character keys
// missing here go into the line.
constexpr KeyBinding kKeyTable[] = {
    character(13, Command::Accept, IA::Unchanged),
    character(8, Command::Backspace, IA::Unchanged),
    extended(ScanCode::Del, Command::DeleteUnder, IA::Unchanged),
    character(9, Command::Tab, IA::Unchanged),
    extended(ScanCode::Ins, Command::SwitchMode, IA::Switched),
    character(18, Command::SwitchMode, IA::Switched),
    extended(ScanCode::Left, Command::Left, IA::Off),
    character(29, Command::Left, IA::Off),
    extended(ScanCode::Right, Command::Right, IA::Off),
    character(28, Command::Right, IA::Off),
    extended(ScanCode::Home, Command::Home, IA::Off),
    character(11, Command::Home, IA::Off),
    extended(ScanCode::End, Command::End, IA::Off),
    character(14, Command::End, IA::Off),
    extended(ScanCode::CtrlLeft, Command::WordLeft, IA::Off),
    character(2, Command::WordLeft, IA::Off),
    extended(ScanCode::CtrlRight, Command::WordRight, IA::Off),
    character(6, Command::WordRight, IA::Off),
    extended(ScanCode::CtrlEnd, Command::EraseToEnd, IA::Off),
    character(5, Command::EraseToEnd, IA::Off),
    character(27, Command::EraseLine, IA::Off),
    character(21, Command::EraseLine, IA::Off),
    character(10, Command::Nothing, IA::Off),
    character(20, Command::FlipKeyLine, IA::Unchanged),
    character(3, Command::Break, IA::Unchanged),
    {KeyClass::Break, 0, 0, Command::Break, IA::Unchanged},
    extended(ScanCode::Up, Command::Beep, IA::Unchanged),
    extended(ScanCode::Down, Command::Beep, IA::Unchanged),
    extended(ScanCode::CtrlHome, Command::Beep, IA::Unchanged),
    extended(ScanCode::CtrlPgDn, Command::Beep, IA::Unchanged),
    character(7, Command::Beep, IA::Unchanged),
    character(12, Command::Beep, IA::Unchanged),
    {KeyClass::Character, 30, 31, Command::Beep, IA::Unchanged},
    {KeyClass::Extended, ScanCode::F1, ScanCode::F10, Command::Nothing, IA::Unchanged},
    {KeyClass::Extended, ScanCode::F11, ScanCode::F12, Command::Nothing, IA::Unchanged},
};

// Its range takes in every extended code, so it stays outside the table and is used only after all
// rows have failed.
constexpr KeyBinding kOtherExtendedKey{KeyClass::Extended, 0, 255, Command::Beep, IA::Unchanged};

// The first matching row wins. For a character key, null means that no command is bound to it,
// which isOrdinaryCharacter relies on.
const KeyBinding* findBinding(Keystroke key) {
    for (const KeyBinding& binding : kKeyTable) {
        bool matches = binding.keyClass == key.keyClass && key.code >= binding.firstCode &&
                       key.code <= binding.lastCode;
        if (matches) return &binding;
    }
    return key.isExtended() ? &kOtherExtendedKey : nullptr;
}

// Only ASCII letters and digits count, so a byte from 128 up, even an accented letter, separates
// words.
bool isWordCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// kUnchanged is the largest size_t, so the first real index replaces it and later ones can only
// lower it.
void markChanged(EditEffect& effect, std::size_t index) {
    effect.changedFrom = std::min(effect.changedFrom, index);
}

// A character 0 delivers nothing; it never reaches the line.
constexpr std::uint8_t kNoCharacter = 0;

}  // namespace

bool LineEditor::isOrdinaryCharacter(Keystroke key) {
    return key.isCharacter() && key.code != kNoCharacter && findBinding(key) == nullptr;
}

EditEffect LineEditor::typeCharacters(std::string_view characters) {
    EditEffect effect;
    effect.oldLength = text_.size();
    // Overtyping lengthens the line only past its end: with 10 characters and the cursor at 8, a
    // batch of 5 gives 13, while inserting it gives 15.
    std::size_t newLength = insertMode_ ? text_.size() + characters.size()
                                        : std::max(text_.size(), cursor_ + characters.size());
    if (newLength > kMaxLength) {
        effect.beep = true;
        return effect;
    }
    if (characters.empty()) return effect;
    if (insertMode_) {
        text_.insert(cursor_, characters);
    } else {
        // Replaces no more than what is left after the cursor; in the same example 2 characters
        // are overwritten and the other 3 extend the line.
        text_.replace(cursor_, std::min(characters.size(), text_.size() - cursor_), characters);
    }
    markChanged(effect, cursor_);
    cursor_ += characters.size();
    return effect;
}

EditEffect LineEditor::applyKey(Keystroke key) {
    if (isOrdinaryCharacter(key)) {
        char c = static_cast<char>(key.code);
        return typeCharacters(std::string_view(&c, 1));
    }
    EditEffect effect;
    effect.oldLength = text_.size();
    const KeyBinding* binding = findBinding(key);
    // Character 0 ends here: it is not ordinary and has no row, so neither the line nor insert
    // mode changes.
    if (binding == nullptr) return effect;
    run(binding->command, effect);
    // This applies even when the command had nothing to do: Left at index 0 still turns insert
    // mode off.
    if (binding->insertAfter == InsertAfter::Off) insertMode_ = false;
    if (binding->insertAfter == InsertAfter::Switched) insertMode_ = !insertMode_;
    return effect;
}

void LineEditor::run(LineCommand command, EditEffect& effect) {
    // typeCharacters returns an effect of its own, so its change and beep are merged into the
    // key's. oldLength is left alone, since it must stay the length before the whole key. The
    // result is false once the line is full.
    auto typeBlank = [&] {
        EditEffect typed = typeCharacters(" ");
        markChanged(effect, typed.changedFrom);
        effect.beep = effect.beep || typed.beep;
        return !typed.beep;
    };
    switch (command) {
    case Command::Accept: effect.outcome = EditOutcome::Accepted; break;
    case Command::Break: effect.outcome = EditOutcome::BreakRequested; break;
    case Command::Backspace:
        if (cursor_ > 0) {
            // deleteAt leaves the cursor alone, so it is moved back first and ends where the
            // removed character stood.
            deleteAt(--cursor_, effect);
        } else if (!text_.empty()) {
            // At the start of the line Backspace removes the first character instead, and the
            // cursor stays at 0.
            deleteAt(0, effect);
        }
        break;
    case Command::DeleteUnder:
        if (cursor_ < text_.size()) deleteAt(cursor_, effect);
        break;
    // Types at least one blank and stops at the next multiple of 8: from 5 it goes to 8, from 8 to
    // 16. In overtype mode the blanks replace the characters they pass.
    case Command::Tab:
        // One beep for the key, however many of its blanks found no room.
        while (typeBlank() && cursor_ % 8 != 0) {
        }
        break;
    case Command::Left:
        if (cursor_ > 0) --cursor_;
        break;
    case Command::Right:
        if (cursor_ < text_.size()) {
            ++cursor_;
        } else {
            // At the end of the line Right extends it by a blank, or beeps when the line is full.
            typeBlank();
        }
        break;
    case Command::Home: cursor_ = 0; break;
    case Command::End: cursor_ = text_.size(); break;
    case Command::WordLeft: cursor_ = wordStartBefore(); break;
    case Command::WordRight: cursor_ = nextWordStart(); break;
    case Command::EraseToEnd: eraseFrom(cursor_, effect); break;
    case Command::EraseLine:
        eraseFrom(0, effect);
        cursor_ = 0;
        break;
    case Command::FlipKeyLine: effect.flipKeyLine = true; break;
    case Command::Beep: effect.beep = true; break;
    // Nothing to do here for the mode: applyKey flips the flag from the table row after run
    // returns.
    case Command::SwitchMode:
    case Command::Nothing: break;
    }
}

// At the end of the line nothing is erased and no change is marked, so there is nothing to redraw.
void LineEditor::eraseFrom(std::size_t index, EditEffect& effect) {
    if (index >= text_.size()) return;
    text_.erase(index);
    markChanged(effect, index);
}

// The index must be below the length; at the length nothing would be erased, yet a change would be
// marked.
void LineEditor::deleteAt(std::size_t index, EditEffect& effect) {
    text_.erase(index, 1);
    markChanged(effect, index);
}

// Skips separators to the left, then the word before them: in "ab, cd" the cursor goes from 6 to
// 4, and from 4 to 0.
std::size_t LineEditor::wordStartBefore() const {
    std::size_t index = cursor_;
    while (index > 0 && !isWordCharacter(text_[index - 1])) --index;
    while (index > 0 && isWordCharacter(text_[index - 1])) --index;
    return index;
}

// Skips the rest of the current word, then the separators: in "ab, cd" it goes from 1 to 4. With
// no further word it stops at the text's length.
std::size_t LineEditor::nextWordStart() const {
    std::size_t index = cursor_;
    while (index < text_.size() && isWordCharacter(text_[index])) ++index;
    while (index < text_.size() && !isWordCharacter(text_[index])) ++index;
    return index;
}

}  // namespace vureroz
