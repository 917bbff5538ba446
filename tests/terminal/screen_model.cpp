#include "screen_model.h"

namespace vureroz::testing {
namespace {

// A deliberately odd default colour: a renderer relying on the terminal's
// defaults shows up in the comparisons.
constexpr PaletteColour kDefaultBackground{1, 2, 3};

std::vector<int> numbers(std::string_view text) {
    std::vector<int> result{0};
    for (char c : text) {
        if (c == ';') result.push_back(0);
        else result.back() = result.back() * 10 + (c - '0');
    }
    return result;
}

std::size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    return 2;
}

}  // namespace

ScreenModel::ScreenModel(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {
    for (ModelCell& cell : cells_) cell.background = kDefaultBackground;
    background_ = kDefaultBackground;
}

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
            if (row_ == rows_) fault("line feed on the bottom row scrolls");
            else ++row_;
            ++index;
        } else if (c < 0x20 || c == 0x7F) {
            fault("raw control byte " + std::to_string(c));
            ++index;
        } else {
            std::size_t length = utf8Length(c);
            putGlyph(std::string(bytes.substr(index, length)));
            index += length;
        }
    }
}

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
    std::string name = std::string(parameters) + std::string(intermediates) + final;
    if (final == 'H' && intermediates.empty()) {
        std::vector<int> values = numbers(parameters);
        int row = values[0] == 0 ? 1 : values[0];
        int column = values.size() > 1 && values[1] != 0 ? values[1] : 1;
        if (row > rows_ || column > columns_) fault("move off the screen: " + name);
        row_ = row;
        column_ = column;
    } else if (final == 'C' && intermediates.empty()) {
        int count = numbers(parameters)[0];
        column_ += count == 0 ? 1 : count;
        if (column_ > columns_) fault("move off the screen: " + name);
    } else if (final == 'm') {
        setGraphics(numbers(parameters));
    } else if (name == "2J") {
        for (ModelCell& cell : cells_) cell = ModelCell{" ", foreground_, background_};
    } else if (name == "?7l" || name == "?7h") {
        autowrap_ = final == 'h';
    } else if (name == "?25l" || name == "?25h") {
        cursorVisible_ = final == 'h';
    } else if (intermediates == " " && final == 'q') {
        cursorStyle_ = numbers(parameters)[0];
    } else {
        fault("unknown sequence " + name);
    }
}

void ScreenModel::setGraphics(const std::vector<int>& parameters) {
    for (std::size_t index = 0; index < parameters.size(); ++index) {
        int value = parameters[index];
        if (value == 0) {
            foreground_ = {170, 170, 170};
            background_ = kDefaultBackground;
        } else if ((value == 38 || value == 48) && index + 4 < parameters.size() &&
                   parameters[index + 1] == 2) {
            PaletteColour colour{static_cast<std::uint8_t>(parameters[index + 2]),
                                 static_cast<std::uint8_t>(parameters[index + 3]),
                                 static_cast<std::uint8_t>(parameters[index + 4])};
            (value == 38 ? foreground_ : background_) = colour;
            index += 4;
        } else {
            fault("unknown graphics parameter " + std::to_string(value));
        }
    }
}

void ScreenModel::putGlyph(std::string glyph) {
    if (column_ > columns_) {
        fault("glyph written past the last column");
        return;
    }
    cells_[static_cast<std::size_t>((row_ - 1) * columns_ + column_ - 1)] =
        ModelCell{std::move(glyph), foreground_, background_};
    if (column_ < columns_) {
        ++column_;
    } else if (autowrap_) {
        fault("glyph in the last column with autowrap on");
    }
}

}  // namespace vureroz::testing
