#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/cell_grid.h"
#include "console/console_device.h"

namespace vureroz {

// What takes a terminal to the screen the grid is drawn on, and back.
inline constexpr std::string_view kEnterGridScreen = "\x1b[?1049h";
// Attributes reset, the cursor back in its own shape and shown, autowrap on
// again, the screen blanked, and the shell's screen back. The blanking serves
// terminals without an alternate screen, such as the Linux console, which
// also prints the 'q' of the cursor shape sequence it does not know.
inline constexpr std::string_view kLeaveGridScreen =
    "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[H\x1b[2J\x1b[?1049l";

// Turns frames of the grid into the bytes that bring a terminal from the
// previous frame to the new one. It does no I/O and remembers what it sent,
// so each frame costs only what changed.
class Renderer {
public:
    // A change of size makes the next frame a full redraw. A terminal smaller
    // than the grid shows only the rows and columns that fit.
    void setTerminalSize(int rows, int columns);
    // The terminal's contents are unknown (start, after a stop): redraw whole.
    void invalidate();
    std::string render(const CellGrid& grid, CursorView cursor);

private:
    void drawCell(std::string& out, const CellGrid& grid, int row, int column);
    void moveTo(std::string& out, const CellGrid& grid, int row, int column);
    std::optional<std::string> resendCells(const CellGrid& grid, int row, int column) const;
    void placeCursor(std::string& out, const CellGrid& grid, CursorView cursor);
    int visibleRows() const;
    int visibleColumns() const;

    int terminalRows_ = kGridRows;
    int terminalColumns_ = kGridColumns;
    std::optional<CellGrid> shown_;
    // What the terminal's cursor and colour are now; 0 and -1 when unknown.
    int row_ = 0;
    int column_ = 0;
    int colour_ = -1;
    bool cursorShown_ = false;
    std::optional<CursorShape> shape_;
};

}  // namespace vureroz
