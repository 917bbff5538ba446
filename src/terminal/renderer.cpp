#include "terminal/renderer.h"

#include <algorithm>

#include "console/cp437.h"
#include "console/palette.h"

namespace vureroz {
namespace {

// Autowrap off for the whole session, so that writing the last column, the
// bottom-right cell included, never scrolls. The background is set black
// explicitly: the user's terminal may have any default. The erase paints the
// area outside the grid black too on terminals with a larger window.
constexpr std::string_view kFullRedrawStart = "\x1b[?7l\x1b[?25l\x1b[0;48;2;0;0;0m\x1b[2J";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kSteadyBlock = "\x1b[2 q";
constexpr std::string_view kSteadyUnderline = "\x1b[4 q";

std::string cursorPosition(int row, int column) {
    if (row == 1 && column == 1) return "\x1b[H";
    if (column == 1) return "\x1b[" + std::to_string(row) + "H";
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string cursorForward(int count) {
    if (count == 1) return "\x1b[C";
    return "\x1b[" + std::to_string(count) + "C";
}

std::string foreground(int colour) {
    const PaletteColour& rgb = PaletteTable[static_cast<std::size_t>(colour)];
    return "\x1b[38;2;" + std::to_string(rgb.red) + ";" + std::to_string(rgb.green) + ";" +
           std::to_string(rgb.blue) + "m";
}

// A blank looks the same in every colour, so it never needs a colour change.
bool drawsBlank(const Cell& cell) { return cp437Glyph(cell.character) == " "; }

}  // namespace

void Renderer::setTerminalSize(int rows, int columns) {
    if (rows == terminalRows_ && columns == terminalColumns_) return;
    terminalRows_ = rows;
    terminalColumns_ = columns;
    invalidate();
}

void Renderer::invalidate() { shown_.reset(); }

int Renderer::visibleRows() const { return std::min(kGridRows, terminalRows_); }
int Renderer::visibleColumns() const { return std::min(kGridColumns, terminalColumns_); }

std::string Renderer::render(const CellGrid& grid, CursorView cursor) {
    std::string out;
    bool full = !shown_;
    if (full) {
        out.append(kFullRedrawStart);
        row_ = 0;
        column_ = 0;
        colour_ = -1;
        cursorShown_ = false;
        shape_.reset();
    }
    for (int row = 1; row <= visibleRows(); ++row) {
        for (int column = 1; column <= visibleColumns(); ++column) {
            if (!full && grid.at(row, column) == shown_->at(row, column)) continue;
            // A visible cursor would flicker along the cells being drawn.
            if (cursorShown_) {
                out.append(kHideCursor);
                cursorShown_ = false;
            }
            moveTo(out, grid, row, column);
            drawCell(out, grid, row, column);
        }
    }
    shown_ = grid;
    placeCursor(out, grid, cursor);
    return out;
}

void Renderer::drawCell(std::string& out, const CellGrid& grid, int row, int column) {
    const Cell& cell = grid.at(row, column);
    if (!drawsBlank(cell) && cell.colour != colour_) {
        out.append(foreground(cell.colour));
        colour_ = cell.colour;
    }
    out.append(cp437Glyph(cell.character));
    // Without autowrap the cursor stays on the last column; terminals differ
    // in the details, so the next cell is positioned absolutely.
    if (column >= terminalColumns_) {
        row_ = 0;
        column_ = 0;
    } else {
        column_ = column + 1;
    }
}

// The cells already shown between the cursor and the target, sent again: the
// cheapest move over short gaps, as long as they need no colour change.
std::optional<std::string> Renderer::resendCells(const CellGrid& grid, int row,
                                                 int column) const {
    std::string cells;
    for (int between = column_; between < column; ++between) {
        const Cell& cell = grid.at(row, between);
        if (!drawsBlank(cell) && cell.colour != colour_) return std::nullopt;
        cells.append(cp437Glyph(cell.character));
    }
    return cells;
}

void Renderer::moveTo(std::string& out, const CellGrid& grid, int row, int column) {
    if (row == row_ && column == column_) return;
    std::string best = cursorPosition(row, column);
    auto consider = [&best](std::string candidate) {
        if (candidate.size() < best.size()) best = std::move(candidate);
    };
    if (row_ != 0 && column_ != 0) {
        if (row == row_ && column == 1) consider("\r");
        if (row == row_ + 1 && column == 1) consider("\r\n");
        if (row == row_ && column > column_) {
            consider(cursorForward(column - column_));
            if (auto cells = resendCells(grid, row, column)) consider(*cells);
        }
    }
    out.append(best);
    row_ = row;
    column_ = column;
}

void Renderer::placeCursor(std::string& out, const CellGrid& grid, CursorView cursor) {
    bool visible = cursor.shape != CursorShape::Hidden && cursor.row >= 1 &&
                   cursor.row <= visibleRows() && cursor.column >= 1 &&
                   cursor.column <= visibleColumns();
    if (!visible) {
        if (cursorShown_) out.append(kHideCursor);
        cursorShown_ = false;
        return;
    }
    moveTo(out, grid, cursor.row, cursor.column);
    if (shape_ != cursor.shape) {
        if (cursorShown_) out.append(kHideCursor);
        cursorShown_ = false;
        out.append(cursor.shape == CursorShape::Block ? kSteadyBlock : kSteadyUnderline);
        shape_ = cursor.shape;
        // The Linux console does not know the sequence and prints its final
        // "q" under the cursor: that cell is drawn again from a known place.
        row_ = 0;
        column_ = 0;
        moveTo(out, grid, cursor.row, cursor.column);
        drawCell(out, grid, cursor.row, cursor.column);
        moveTo(out, grid, cursor.row, cursor.column);
    }
    if (!cursorShown_) out.append(kShowCursor);
    cursorShown_ = true;
}

}  // namespace vureroz
