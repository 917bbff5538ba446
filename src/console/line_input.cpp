#include "console/line_input.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "console/cell_grid.h"
#include "console/line_editor.h"
#include "console/number_parser.h"

namespace vureroz {

namespace {

// Characters that arrive faster than they are shown go in as one batch.
constexpr std::size_t kBatchLimit = 16;

constexpr std::string_view kRedoFromStart = "Redo from start";
constexpr std::string_view kBreakText = "*Break*";

std::string_view faultText(LineFault fault) {
    switch (fault) {
    case LineFault::Overflow: return "Overflow";
    case LineFault::TypeMismatch: return "Type mismatch";
    case LineFault::Malformed: break;
    }
    return {};
}

void printCharacters(TextScreen& screen, std::string_view text) {
    for (char c : text) screen.printCharacter(static_cast<std::uint8_t>(c));
}

// Maps each index of the line to its screen cell. The line runs on row after
// row from where the prompt left the cursor; when the screen scrolls under
// it, its start moves up with the rest.
class LineView {
public:
    // A prompt that ends at the right edge leaves a wrap pending, column 81:
    // counted on, that is the first cell of the next row.
    explicit LineView(TextScreen& screen)
        : screen_(screen), startRow_(screen.storedRow()), startColumn_(screen.storedColumn()) {}

    void show(const LineEditor& editor, const EditEffect& effect) {
        if (effect.changedFrom != EditEffect::kUnchanged) {
            redraw(editor.text(), effect.changedFrom, effect.oldLength);
        }
        placeCursor(editor.cursor());
        if (effect.flipKeyLine) screen_.flipKeyLineShown();
        if (effect.beep) screen_.bell();
    }

    // A cursor just beyond the bottom row is shown in column 1 of the next
    // row, which scrolls the screen.
    void placeCursor(std::size_t index) {
        int row = rowOf(index);
        while (row > TextScreen::kScrollBottom) {
            screen_.moveCursor(TextScreen::kScrollBottom, 1);
            screen_.lineEnd();
            --startRow_;
            --row;
        }
        screen_.moveCursor(std::clamp(row, 1, kGridRows), columnOf(index));
    }

    // Behind the last character, with the wrap still pending when it stands
    // in the last column, so that a line end goes one row down from there.
    void placeCursorAtEnd(std::size_t length) {
        if (length > 0) {
            screen_.moveCursorBehind(rowOf(length - 1), columnOf(length - 1));
        } else if (startColumn_ > kGridColumns) {
            screen_.moveCursorBehind(startRow_, kGridColumns);
        } else {
            screen_.moveCursor(startRow_, startColumn_);
        }
    }

private:
    // Only the cells from the change to the end of the line are printed, so
    // the cost of a key does not grow with what was typed before it.
    void redraw(const ByteText& text, std::size_t from, std::size_t oldLength) {
        placeCursor(from);
        std::size_t end = std::max(text.size(), oldLength);
        for (std::size_t index = from; index < end; ++index) {
            if (wrapWillScroll()) --startRow_;
            char c = index < text.size() ? text[index] : ' ';
            screen_.printCharacter(static_cast<std::uint8_t>(c));
        }
    }

    bool wrapWillScroll() const {
        return screen_.storedColumn() > kGridColumns &&
               screen_.storedRow() >= TextScreen::kScrollBottom;
    }

    int offsetOf(std::size_t index) const {
        return startColumn_ - 1 + static_cast<int>(index);
    }
    int rowOf(std::size_t index) const { return startRow_ + offsetOf(index) / kGridColumns; }
    int columnOf(std::size_t index) const { return offsetOf(index) % kGridColumns + 1; }

    TextScreen& screen_;
    int startRow_;
    int startColumn_;
};

// Takes the characters already waiting behind the first one, up to the batch
// limit; returns the key that ended the batch when it is not a character.
std::optional<Keystroke> collectBatch(TextScreen& screen, ByteText& batch) {
    while (batch.size() < kBatchLimit) {
        std::optional<Keystroke> next = screen.waitingKeystroke();
        if (!next) return std::nullopt;
        if (!LineEditor::isOrdinaryCharacter(*next)) return next;
        batch.push_back(static_cast<char>(next->code));
    }
    return std::nullopt;
}

[[noreturn]] void breakLine(TextScreen& screen, LineView& view, const LineEditor& editor) {
    view.placeCursorAtEnd(editor.text().size());
    screen.discardWaitingKeys();
    printCharacters(screen, kBreakText);
    screen.setCursorShape(CursorShape::Hidden);
    screen.endAfterKey();
}

ByteText editLine(TextScreen& screen) {
    LineEditor editor;
    LineView view(screen);
    view.placeCursor(0);
    std::optional<Keystroke> pending;
    for (;;) {
        screen.setCursorShape(editor.insertMode() ? CursorShape::Underline : CursorShape::Block);
        Keystroke key = pending ? *pending : screen.nextKeystroke();
        pending.reset();
        if (LineEditor::isOrdinaryCharacter(key)) {
            ByteText batch(1, static_cast<char>(key.code));
            pending = collectBatch(screen, batch);
            view.show(editor, editor.typeCharacters(batch));
            continue;
        }
        EditEffect effect = editor.applyKey(key);
        view.show(editor, effect);
        if (effect.outcome == EditOutcome::BreakRequested) breakLine(screen, view, editor);
        if (effect.outcome == EditOutcome::Accepted) {
            view.placeCursorAtEnd(editor.text().size());
            break;
        }
    }
    screen.setCursorShape(CursorShape::Hidden);
    return editor.text();
}

void printPrompt(TextScreen& screen, std::string_view prompt, bool questionMark) {
    printCharacters(screen, prompt);
    if (questionMark) printCharacters(screen, "? ");
}

void reportFault(TextScreen& screen, LineFault fault) {
    screen.lineEnd();
    if (std::string_view text = faultText(fault); !text.empty()) {
        printCharacters(screen, text);
        screen.lineEnd();
    }
    printCharacters(screen, kRedoFromStart);
    screen.lineEnd();
}

template <typename T>
T askValue(TextScreen& screen, std::string_view prompt, bool questionMark,
           ParseResult<T> (*parse)(std::string_view)) {
    for (;;) {
        printPrompt(screen, prompt, questionMark);
        ByteText line = editLine(screen);
        screen.lineEnd();
        ParseResult<T> result = parse(line);
        if (T* value = std::get_if<T>(&result)) return std::move(*value);
        reportFault(screen, std::get<LineFault>(result));
    }
}

}  // namespace

float LineInput::askSingle(std::string_view prompt, bool questionMark) {
    return askValue<float>(screen_, prompt, questionMark, parseSingle);
}

std::int32_t LineInput::askInt32(std::string_view prompt, bool questionMark) {
    return askValue<std::int32_t>(screen_, prompt, questionMark, parseInt32);
}

ByteText LineInput::askText(std::string_view prompt, bool questionMark) {
    return askValue<ByteText>(screen_, prompt, questionMark, parseText);
}

}  // namespace vureroz
