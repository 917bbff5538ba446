/*
 * Replays terminal output against a grid of cells and collects a text for each thing that must not
 * happen, instead of stopping or throwing. Bytes enter through apply, which handles control bytes
 * itself, hands escape sequences to applySequence and runSequence, and passes printable characters
 * to putGlyph. Cursor position, colours, bold and modes persist between calls, so output may
 * arrive in several pieces as long as no sequence or character is split. Rows and columns count
 * from 1. After feeding bytes, a caller compares cells and cursor with what it expects and looks
 * at the collected faults.
 */
#include "screen_model.h"

namespace vureroz::testing {
namespace {

// Splits at semicolons; a missing number counts as 0, so the result is never empty and callers may
// read element 0 unchecked. "1;31" gives {1, 31}, "5;" gives {5, 0} and "" gives {0}.
std::vector<int> numbers(std::string_view text) {
    std::vector<int> result{0};
    for (char c : text) {
        if (c == ';') result.push_back(0);
        else result.back() = result.back() * 10 + (c - '0');
    }
    return result;
}

// For cursor moves a missing or zero count means 1: both "A" and "0A" go up one row.
int countOf(std::string_view parameters) {
    int count = numbers(parameters)[0];
    return count == 0 ? 1 : count;
}

// Looks at the lead byte alone: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3.
std::size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    return 2;
}

}  // namespace

// Compares just the fields the kind uses, so two defaults are equal whatever their index and rgb
// hold.
bool ModelColour::operator==(const ModelColour& other) const {
    if (kind != other.kind) return false;
    if (kind == Kind::Indexed) return index == other.index;
    if (kind == Kind::Rgb) {
        return rgb.red == other.rgb.red && rgb.green == other.rgb.green &&
               rgb.blue == other.rgb.blue;
    }
    return true;
}

std::string describe(const ModelColour& colour) {
    switch (colour.kind) {
    case ModelColour::Kind::Default: return "default";
    case ModelColour::Kind::Indexed: return "index " + std::to_string(colour.index);
    case ModelColour::Kind::Rgb:
        return "rgb(" + std::to_string(colour.rgb.red) + "," + std::to_string(colour.rgb.green) +
               "," + std::to_string(colour.rgb.blue) + ")";
    }
    return "?";
}

ScreenModel::ScreenModel(int rows, int columns, ModelQuirks quirks)
    : rows_(rows),
      columns_(columns),
      quirks_(quirks),
      cells_(static_cast<std::size_t>(rows * columns)) {
    // A screen full of something other than blanks: a renderer that takes an
    // erase it did not send for granted shows up in the comparisons.
    for (ModelCell& cell : cells_) cell.glyph = "#";
}

// Cells lie row after row in one vector: with 80 columns, at(2, 3) reads element 82. Both
// arguments must lie within the screen, since nothing checks them here.
const ScreenModel::ModelCell& ScreenModel::at(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

void ScreenModel::apply(std::string_view bytes) {
    std::size_t index = 0;
    while (index < bytes.size()) {
        unsigned char c = static_cast<unsigned char>(bytes[index]);
        if (c == 0x1B) {
            index += applySequence(bytes.substr(index));
        } else if (c == '\r') {
            column_ = 1;
            ++index;
        } else if (c == '\n') {
            // A line feed keeps the column; reaching the start of the next row takes a carriage
            // return too.
            if (row_ == rows_) fault("line feed on the bottom row scrolls");
            else ++row_;
            ++index;
        } else if (c == '\b') {
            if (column_ == 1) fault("backspace in the first column");
            else --column_;
            ++index;
        } else if (c < 0x20 || c == 0x7F) {
            fault("raw control byte " + std::to_string(c));
            ++index;
        } else {
            // Tested on the lead byte, so a three-byte character adds one fault, not three.
            if (c >= 0x80 && asciiOnly_) fault("byte " + std::to_string(c) + " beyond ASCII");
            std::size_t length = utf8Length(c);
            putGlyph(std::string(bytes.substr(index, length)));
            index += length;
        }
    }
}

// Expects ESC at the front and returns how many bytes to skip. For ESC without '[' that is 1, so
// the bytes after it are read as ordinary input. A sequence cut off by the end of the input
// swallows the rest, and nothing is kept for the next call.
std::size_t ScreenModel::applySequence(std::string_view bytes) {
    if (bytes.size() < 2 || bytes[1] != '[') {
        fault("ESC not starting a CSI sequence");
        return 1;
    }
    std::size_t index = 2;
    std::size_t parametersEnd = index;
    while (parametersEnd < bytes.size() && bytes[parametersEnd] >= 0x30 &&
           bytes[parametersEnd] <= 0x3F) {
        ++parametersEnd;
    }
    std::size_t intermediatesEnd = parametersEnd;
    while (intermediatesEnd < bytes.size() && bytes[intermediatesEnd] >= 0x20 &&
           bytes[intermediatesEnd] <= 0x2F) {
        ++intermediatesEnd;
    }
    if (intermediatesEnd >= bytes.size()) {
        fault("unfinished sequence");
        return bytes.size();
    }
    runSequence(bytes.substr(index, parametersEnd - index),
                bytes.substr(parametersEnd, intermediatesEnd - parametersEnd),
                bytes[intermediatesEnd]);
    return intermediatesEnd + 1;
}

void ScreenModel::runSequence(std::string_view parameters, std::string_view intermediates,
                              char final) {
    // Rebuilt without ESC and '[' both for fault texts and for exact matches below: "K" erases,
    // while "0K" is reported as unknown.
    std::string name = std::string(parameters) + std::string(intermediates) + final;
    // Keeps private or intermediate forms such as "?5H" from passing for the ordinary sequence
    // with the same final byte.
    bool plain = intermediates.empty() && !parameters.starts_with('?');
    if (final == 'H' && plain) {
        std::vector<int> values = numbers(parameters);
        int row = values[0] == 0 ? 1 : values[0];
        int column = values.size() > 1 && values[1] != 0 ? values[1] : 1;
        if (row > rows_ || column > columns_) fault("move off the screen: " + name);
        row_ = row;
        column_ = column;
    } else if (final == 'A' && plain) {
        moveBy(-countOf(parameters), 0, name);
    } else if (final == 'B' && plain) {
        moveBy(countOf(parameters), 0, name);
    } else if (final == 'C' && plain) {
        moveBy(0, countOf(parameters), name);
    } else if (final == 'D' && plain) {
        moveBy(0, -countOf(parameters), name);
    } else if (final == 'G' && plain) {
        // The target column is absolute, so it becomes a distance: from column 10, "5G" moves by
        // -5.
        moveBy(0, countOf(parameters) - column_, name);
    } else if (final == 'm' && plain) {
        // A bare "m" arrives as {0} and so resets the colours and bold.
        setGraphics(numbers(parameters));
    } else if (name == "2J") {
        // Erasing the screen leaves the cursor where it is.
        ModelColour erased = quirks_.eraseTakesBackground ? background_ : ModelColour{};
        for (ModelCell& cell : cells_) cell = ModelCell{" ", foreground_, erased};
    } else if (name == "K") {
        ModelColour erased = quirks_.eraseTakesBackground ? background_ : ModelColour{};
        // The cursor's own cell is erased too, and cells to its left keep their content.
        for (int column = column_; column <= columns_; ++column) {
            cells_[static_cast<std::size_t>((row_ - 1) * columns_ + column - 1)] =
                ModelCell{" ", foreground_, erased};
        }
    } else if (name == "?7l" || name == "?7h") {
        autowrap_ = final == 'h';
    } else if (name == "?25l" || name == "?25h") {
        cursorVisible_ = final == 'h';
    } else if (intermediates == " " && final == 'q' && !quirks_.linuxConsole) {
        cursorStyle_ = numbers(parameters)[0];
    } else if (parameters.starts_with('?') && final == 'c' && quirks_.linuxConsole) {
        // The '?' has to go first, because numbers would count it as a digit worth 15 and read
        // "?6" as 156.
        cursorStyle_ = numbers(parameters.substr(1))[0];
    } else {
        fault("unknown sequence " + name);
    }
}

void ScreenModel::moveBy(int rows, int columns, std::string_view name) {
    row_ += rows;
    column_ += columns;
    if (row_ < 1 || row_ > rows_ || column_ < 1 || column_ > columns_) {
        fault("move off the screen: " + std::string(name));
    }
}

// Parameters apply from left to right, so in "0;31" the reset comes before the red. Codes without
// a branch here, 1 and 39 among them, are faults.
void ScreenModel::setGraphics(const std::vector<int>& parameters) {
    for (std::size_t index = 0; index < parameters.size(); ++index) {
        int value = parameters[index];
        if (value == 0) {
            foreground_ = {};
            background_ = {};
            bold_ = false;
        } else if (value == 22) {
            bold_ = false;
        } else if (value >= 30 && value <= 37) {
            foreground_ = ModelColour::indexed(value - 30);
        } else if (value >= 90 && value <= 97) {
            // Bright colours follow the eight normal ones: 94 becomes index 12.
            foreground_ = ModelColour::indexed(value - 90 + 8);
            if (quirks_.linuxConsole) bold_ = true;
        } else if (value >= 40 && value <= 47) {
            background_ = ModelColour::indexed(value - 40);
        } else if ((value == 38 || value == 48) && index + 2 < parameters.size() &&
                   parameters[index + 1] == 5) {
            (value == 38 ? foreground_ : background_) =
                ModelColour::indexed(parameters[index + 2]);
            // Skips the 5 and the palette index; the loop's own increment then passes the index
            // itself. A truncated "38;5" fails the length test, and 38 and 5 are each reported as
            // unknown.
            index += 2;
        } else if ((value == 38 || value == 48) && index + 4 < parameters.size() &&
                   parameters[index + 1] == 2) {
            PaletteColour colour{static_cast<std::uint8_t>(parameters[index + 2]),
                                 static_cast<std::uint8_t>(parameters[index + 3]),
                                 static_cast<std::uint8_t>(parameters[index + 4])};
            (value == 38 ? foreground_ : background_) = ModelColour::direct(colour);
            index += 4;
        } else {
            fault("unknown graphics parameter " + std::to_string(value));
        }
    }
}

// Bold is set only under the Linux console quirk, so elsewhere the colour comes back unchanged.
// There, 94 followed by 34 leaves index 4 with bold on, which shows as 12 until 0 or 22 clears it.
ModelColour ScreenModel::shownForeground() const {
    if (bold_ && foreground_.kind == ModelColour::Kind::Indexed && foreground_.index < 8) {
        return ModelColour::indexed(foreground_.index + 8);
    }
    return foreground_;
}

// Every glyph takes one cell. The colour is resolved at writing time, so later bold changes don't
// touch cells already written.
void ScreenModel::putGlyph(std::string glyph) {
    if (column_ > columns_) {
        fault("glyph written past the last column");
        return;
    }
    cells_[static_cast<std::size_t>((row_ - 1) * columns_ + column_ - 1)] =
        ModelCell{std::move(glyph), shownForeground(), background_};
    // In the last column the cursor stays put, and with autowrap off a further glyph overwrites
    // that cell.
    if (column_ < columns_) {
        ++column_;
    } else if (autowrap_) {
        fault("glyph in the last column with autowrap on");
    }
}

}  // namespace vureroz::testing
