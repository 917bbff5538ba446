#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "console/cell_grid.h"

namespace vureroz {

// A cell as the Windows console stores it: the glyph as a UTF-16 character,
// the colour as one of the console's 16 colours on black, or `attribute`
// where one is given for every cell.
CHAR_INFO consoleCell(const Cell& cell, std::optional<WORD> attribute = std::nullopt);

// Columns first to last (counted from 1) of one row.
struct CellSpan {
    int row;
    int first;
    int last;
    bool operator==(const CellSpan&) const = default;
};

// Per row, the columns from the first to the last cell that differ from what
// the console shows; every row whole when it shows nothing known.
std::vector<CellSpan> changedSpans(const std::optional<CellGrid>& shown, const CellGrid& grid);

// Every cell of the screen buffer blank in `attributes`, the cursor home.
void blankScreenBuffer(HANDLE buffer, WORD attributes);

}  // namespace vureroz
