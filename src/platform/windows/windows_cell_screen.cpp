#include "platform/windows/windows_cell_screen.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/windows/windows_cells.h"
#include "platform/windows/windows_output.h"

namespace vureroz {
namespace {

// The console cursor's height in percent of the cell, as the PC's shapes.
constexpr DWORD kBlockCursorSize = 100;
constexpr DWORD kUnderlineCursorSize = 25;

}  // namespace

CellScreen::~CellScreen() { close(); }

void CellScreen::close() {
    if (buffer_ == INVALID_HANDLE_VALUE) return;
    CloseHandle(buffer_);
    buffer_ = INVALID_HANDLE_VALUE;
}

bool CellScreen::enter() {
    buffer_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer_ == INVALID_HANDLE_VALUE) return false;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(buffer_, &info)) {
        close();
        return false;
    }
    SetConsoleScreenBufferSize(buffer_, COORD{std::max<SHORT>(info.dwSize.X, kGridColumns),
                                              std::max<SHORT>(info.dwSize.Y, kGridRows)});
    const CONSOLE_CURSOR_INFO hidden{kBlockCursorSize, FALSE};
    SetConsoleCursorInfo(buffer_, &hidden);
    cursor_ = CursorView{};
    if (!SetConsoleActiveScreenBuffer(buffer_)) {
        close();
        return false;
    }
    // A new buffer is blank, which is what the empty grid looks like.
    shown_ = CellGrid{};
    return true;
}

void CellScreen::present(const CellGrid& grid, CursorView cursor,
                         std::optional<WORD> attribute) {
    const std::vector<CellSpan> spans = changedSpans(shown_, grid);
    if (!spans.empty() && cursor_.shape != CursorShape::Hidden) {
        placeCursor(CursorView{cursor_.row, cursor_.column, CursorShape::Hidden});
    }
    std::array<CHAR_INFO, kGridRows * kGridColumns> cells{};
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            cells[static_cast<std::size_t>((row - 1) * kGridColumns + column - 1)] =
                consoleCell(grid.at(row, column), attribute);
        }
    }
    for (const CellSpan& span : spans) {
        SMALL_RECT region{static_cast<SHORT>(span.first - 1), static_cast<SHORT>(span.row - 1),
                          static_cast<SHORT>(span.last - 1), static_cast<SHORT>(span.row - 1)};
        WriteConsoleOutputW(buffer_, cells.data(), COORD{kGridColumns, kGridRows},
                            COORD{region.Left, region.Top}, &region);
    }
    shown_ = grid;
    placeCursor(cursor);
}

void CellScreen::redraw(const CellGrid& grid, CursorView cursor, std::optional<WORD> attribute) {
    shown_.reset();
    present(grid, cursor, attribute);
}

// The end blanks the screen, as the PC's mode switch did. A console that
// shows its screen buffers on a terminal (Wine's) keeps what it last drew
// there when the buffers are switched back.
void CellScreen::leave(HANDLE output, WORD attributes) {
    placeCursor(CursorView{1, 1, CursorShape::Hidden});
    blankScreenBuffer(buffer_, attributes);
    SetConsoleActiveScreenBuffer(output);
    close();
    shown_.reset();
}

void CellScreen::bell() { writeConsoleWide(buffer_, L"\a"); }

// Cell output has only the console's own cursor to show the grid's with.
void CellScreen::placeCursor(CursorView cursor) {
    if (cursor == cursor_) return;
    bool shown = cursor.shape != CursorShape::Hidden;
    if (shown) {
        SetConsoleCursorPosition(buffer_, COORD{static_cast<SHORT>(cursor.column - 1),
                                                static_cast<SHORT>(cursor.row - 1)});
    }
    CONSOLE_CURSOR_INFO info{
        cursor.shape == CursorShape::Underline ? kUnderlineCursorSize : kBlockCursorSize,
        shown ? TRUE : FALSE};
    SetConsoleCursorInfo(buffer_, &info);
    cursor_ = cursor;
}

}  // namespace vureroz
