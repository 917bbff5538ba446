#include "platform/windows/windows_cells.h"

#include "console/cp437.h"

namespace vureroz {

CHAR_INFO consoleCell(const Cell& cell, std::optional<WORD> attribute) {
    CHAR_INFO info{};
    // Byte 0 and the no-break space draw blank, as on a terminal.
    char32_t codePoint = cp437CodePoint(cell.character);
    if (cell.character == 0x00 || cell.character == 0xFF) codePoint = U' ';
    info.Char.UnicodeChar = static_cast<WCHAR>(codePoint);
    // The console's attribute bits (blue 1, green 2, red 4, intensity 8) are
    // the bits of the PC's colour index, so the index is the attribute; the
    // background bits stay 0, black.
    info.Attributes = attribute ? *attribute : static_cast<WORD>(cell.colour & 0x0F);
    return info;
}

std::vector<CellSpan> changedSpans(const std::optional<CellGrid>& shown, const CellGrid& grid) {
    std::vector<CellSpan> spans;
    for (int row = 1; row <= kGridRows; ++row) {
        int first = 0;
        int last = 0;
        for (int column = 1; column <= kGridColumns; ++column) {
            if (shown && shown->at(row, column) == grid.at(row, column)) continue;
            if (first == 0) first = column;
            last = column;
        }
        if (first != 0) spans.push_back({row, first, last});
    }
    return spans;
}

void blankScreenBuffer(HANDLE buffer, WORD attributes) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(buffer, &info)) return;
    DWORD filled = 0;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    FillConsoleOutputCharacterW(buffer, L' ', cells, COORD{0, 0}, &filled);
    FillConsoleOutputAttribute(buffer, attributes, cells, COORD{0, 0}, &filled);
    SetConsoleCursorPosition(buffer, COORD{0, 0});
}

}  // namespace vureroz
