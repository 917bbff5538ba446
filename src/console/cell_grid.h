#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vureroz {

constexpr int kGridRows = 30;
constexpr int kGridColumns = 80;

// One character cell: the byte whose glyph it shows and the colour index of
// the glyph. There is no background colour: the background is always black.
struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t colour = 0;
    bool operator==(const Cell&) const = default;
};

// The 30 x 80 grid, addressed by row and column counted from 1.
class CellGrid {
public:
    Cell& at(int row, int column) { return cells_[row - 1][column - 1]; }
    const Cell& at(int row, int column) const { return cells_[row - 1][column - 1]; }

    void blankRows(int firstRow, int lastRow) {
        for (int row = firstRow; row <= lastRow; ++row) cells_[row - 1].fill(Cell{});
    }

    // Rows first+1..last move up by one; the last row becomes blank.
    void scrollUp(int firstRow, int lastRow) {
        for (int row = firstRow; row < lastRow; ++row) cells_[row - 1] = cells_[row];
        cells_[lastRow - 1].fill(Cell{});
    }

    // The row's bytes as they stand, one per column, for tests and tools.
    std::string rowText(int row) const {
        std::string text;
        for (const Cell& cell : cells_[row - 1]) text.push_back(static_cast<char>(cell.character));
        return text;
    }

    bool operator==(const CellGrid&) const = default;

private:
    std::array<std::array<Cell, kGridColumns>, kGridRows> cells_{};
};

}  // namespace vureroz
