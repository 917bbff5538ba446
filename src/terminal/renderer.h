#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/cell_grid.h"
#include "console/console_device.h"
#include "terminal/output_form.h"

namespace vureroz {

class FrameWriter;

// What takes a terminal to the screen the grid is drawn on.
inline constexpr std::string_view kEnterGridScreen = "\x1b[?1049h";

// Turns frames of the grid into the bytes that bring a terminal from the
// previous frame to the new one, in the terminal's output form. It does no
// I/O and remembers what it sent, so each frame costs only what changed.
class Renderer {
public:
    explicit Renderer(OutputForm form = {});

    const OutputForm& form() const { return form_; }
    // A change of size makes the next frame a full redraw. A terminal smaller
    // than the grid shows only the rows and columns that fit.
    void setTerminalSize(int rows, int columns);
    // The terminal's contents are unknown (start, after a stop): redraw whole.
    void invalidate();
    std::string render(const CellGrid& grid, CursorView cursor);
    // Gives the cursor the shape the user had; part of every restore.
    std::string_view cursorShapeReset() const;
    // What takes the terminal back from the grid's screen to its own.
    std::string leaveGridText() const;

    // What the renderer knows of the terminal between frames.
    struct Pen {
        // 0 when the position is unknown.
        int row = 0;
        int column = 0;
        // -1 when the colour is unknown.
        int colour = -1;
        bool cursorShown = false;
        std::optional<CursorShape> shape;
    };

private:
    void placeCursor(FrameWriter& writer, CursorView cursor) const;
    int visibleRows() const;
    int visibleColumns() const;

    OutputForm form_;
    int terminalRows_ = kGridRows;
    int terminalColumns_ = kGridColumns;
    std::optional<CellGrid> shown_;
    Pen pen_;
};

}  // namespace vureroz
