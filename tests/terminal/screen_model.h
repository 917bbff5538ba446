#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/palette.h"

namespace vureroz::testing {

// A small terminal that understands exactly the sequences the renderer may
// send; anything else (a raw control byte, an unknown sequence, a move off
// the screen, a line feed that would scroll) is recorded as a fault.
class ScreenModel {
public:
    struct ModelCell {
        std::string glyph = " ";
        PaletteColour foreground{0, 0, 0};
        PaletteColour background{0, 0, 0};
    };

    ScreenModel(int rows, int columns);
    void apply(std::string_view bytes);

    const ModelCell& at(int row, int column) const;
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    bool cursorVisible() const { return cursorVisible_; }
    int cursorStyle() const { return cursorStyle_; }
    bool autowrap() const { return autowrap_; }
    const std::vector<std::string>& faults() const { return faults_; }

private:
    std::size_t applySequence(std::string_view bytes);
    void runSequence(std::string_view parameters, std::string_view intermediates, char final);
    void setGraphics(const std::vector<int>& parameters);
    void putGlyph(std::string glyph);
    void fault(std::string text) { faults_.push_back(std::move(text)); }

    int rows_, columns_;
    std::vector<ModelCell> cells_;
    int row_ = 1, column_ = 1;
    bool cursorVisible_ = true;
    int cursorStyle_ = 0;
    bool autowrap_ = true;
    PaletteColour foreground_{170, 170, 170};
    PaletteColour background_{0, 0, 0};
    std::vector<std::string> faults_;
};

}  // namespace vureroz::testing
