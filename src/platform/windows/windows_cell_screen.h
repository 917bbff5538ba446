#pragma once

#include <windows.h>

#include <optional>

#include "console/cell_grid.h"
#include "console/console_device.h"

namespace vureroz {

// The grid written cell by cell in the console's 16 colours, for a console
// that takes no virtual terminal sequences. A screen buffer of its own plays
// the part of the alternate screen, so that the console's own contents come
// back untouched.
class CellScreen {
public:
    CellScreen() = default;
    ~CellScreen();
    CellScreen(const CellScreen&) = delete;
    CellScreen& operator=(const CellScreen&) = delete;

    // False where the console makes or shows no buffer of its own.
    bool enter();
    // `attribute`, where given, colours every cell.
    void present(const CellGrid& grid, CursorView cursor, std::optional<WORD> attribute);
    // Every cell again: after a resize the console may have lost them.
    void redraw(const CellGrid& grid, CursorView cursor, std::optional<WORD> attribute);
    // Blank in `attributes`, then the console's own buffer `output` again.
    void leave(HANDLE output, WORD attributes);
    void bell();

    HANDLE buffer() const { return buffer_; }

private:
    void placeCursor(CursorView cursor);
    void close();

    HANDLE buffer_ = INVALID_HANDLE_VALUE;
    std::optional<CellGrid> shown_;
    CursorView cursor_;
};

}  // namespace vureroz
