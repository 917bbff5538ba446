#include "platform/windows/windows_console.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <exception>
#include <vector>

#include "console/cp437.h"
#include "console/cp437_text.h"
#include "console/run_time_error.h"
#include "console/visible_text.h"
#include "terminal/startup_console.h"
#include "platform/windows/windows_cells.h"
#include "platform/windows/windows_keys.h"
#include "platform/windows/windows_output.h"
#include "platform/windows/windows_text.h"

namespace vureroz {
namespace {

constexpr std::uint8_t kCtrlC = 3;
// The console cursor's height in percent of the cell, as the PC's shapes.
constexpr DWORD kBlockCursorSize = 100;
constexpr DWORD kUnderlineCursorSize = 25;
constexpr DWORD kRecordsPerRead = 128;
constexpr std::string_view kProbeSequence = "\x1b[m";

// Console control events arrive on a thread of their own; the key waits
// take them from here.
std::atomic<int> pendingBreaks{0};
std::atomic<int> pendingInterrupts{0};
std::atomic<bool> consoleClosed{false};

HANDLE wakeEvent() {
    static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return event;
}

BOOL WINAPI onControlEvent(DWORD event) {
    return WindowsConsole::takeControlEvent(event) ? TRUE : FALSE;
}

// What a crash gives back of the console, taken while all is well: the crash
// path only replays it, with no allocation, no lock and little stack, so it
// runs after a stack overflow or on a corrupt heap too.
struct PreparedRestore {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    bool inputModeSaved = false;
    DWORD inputMode = 0;
    bool gridEntered = false;
    HANDLE cellBuffer = INVALID_HANDLE_VALUE;
    std::array<char, 128> leaveText{};
    DWORD leaveLength = 0;
    DWORD outputMode = 0;
    UINT inputCodePage = 0;
    UINT outputCodePage = 0;
    CONSOLE_CURSOR_INFO cursor{};
    WORD attributes = 0;
};
PreparedRestore preparedRestore;
std::atomic<bool> restoreArmed{false};

// Room that Windows keeps for the handlers once the stack has overflowed.
constexpr ULONG kStackForHandlers = 64 * 1024;

void blankScreenBuffer(HANDLE buffer, WORD attributes) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(buffer, &info)) return;
    DWORD filled = 0;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    FillConsoleOutputCharacterW(buffer, L' ', cells, COORD{0, 0}, &filled);
    FillConsoleOutputAttribute(buffer, attributes, cells, COORD{0, 0}, &filled);
    SetConsoleCursorPosition(buffer, COORD{0, 0});
}

void replayPreparedRestore() {
    if (!restoreArmed.exchange(false)) return;
    const PreparedRestore& prepared = preparedRestore;
    if (prepared.gridEntered) {
        DWORD written = 0;
        if (prepared.cellBuffer != INVALID_HANDLE_VALUE) {
            blankScreenBuffer(prepared.cellBuffer, prepared.attributes);
            SetConsoleActiveScreenBuffer(prepared.output);
        } else {
            WriteConsoleA(prepared.output, prepared.leaveText.data(), prepared.leaveLength,
                          &written, nullptr);
        }
        SetConsoleMode(prepared.output, prepared.outputMode);
        SetConsoleOutputCP(prepared.outputCodePage);
        SetConsoleCP(prepared.inputCodePage);
        SetConsoleCursorInfo(prepared.output, &prepared.cursor);
        SetConsoleTextAttribute(prepared.output, prepared.attributes);
    }
    if (prepared.inputModeSaved) SetConsoleMode(prepared.input, prepared.inputMode);
}

LONG WINAPI restoreOnCrash(EXCEPTION_POINTERS*) {
    replayPreparedRestore();
    return EXCEPTION_CONTINUE_SEARCH;
}

// The unhandled exception filter comes too late after a stack overflow: the
// system's own handling has used up the room by then. Every other
// exception, the program's own C++ ones among them, passes untouched.
LONG WINAPI restoreOnStackOverflow(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) {
        replayPreparedRestore();
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void restoreOnTerminate() {
    replayPreparedRestore();
    std::abort();
}

bool noColourAsked() {
    wchar_t first[2] = {};
    return GetEnvironmentVariableW(L"NO_COLOR", first, 2) > 0;
}

// The console host takes 24-bit colour and UTF-8 once its virtual terminal
// processing is on.
constexpr OutputForm kVirtualTerminalForm{ColourForm::Direct, CharacterSet::Utf8, true, false};

ProgramEnd closedConsoleEnd() { return ProgramEnd{0, WindowsConsole::kClosedExitStatus, {}}; }

ProgramEnd failedWaitEnd(DWORD error) {
    return ProgramEnd{0, kExitFailed,
                      "the console could not be waited for: " + systemErrorText(error)};
}

}  // namespace

OutputForm virtualTerminalForm(bool noColour) {
    OutputForm form = kVirtualTerminalForm;
    if (noColour) form.colours = ColourForm::None;
    return form;
}

WindowsConsole::WindowsConsole()
    : WindowsConsole(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE)) {
    guardsCrashes_ = true;
    ULONG stack = kStackForHandlers;
    SetThreadStackGuarantee(&stack);
    AddVectoredExceptionHandler(1, restoreOnStackOverflow);
    SetUnhandledExceptionFilter(restoreOnCrash);
    std::set_terminate(restoreOnTerminate);
}

WindowsConsole::WindowsConsole(HANDLE input, HANDLE output)
    : input_(input),
      output_(output),
      inputIsConsole_(isConsole(input)),
      outputIsConsole_(isConsole(output)),
      noColour_(noColourAsked()),
      renderer_(virtualTerminalForm(noColour_)) {
    // Installed at once: without it Ctrl-Break ends the process on the spot.
    static const bool handlerInstalled = SetConsoleCtrlHandler(onControlEvent, TRUE) != 0;
    static_cast<void>(handlerInstalled);
}

WindowsConsole::~WindowsConsole() { restore(); }

// Taken again at each change of what the end has to give back.
void WindowsConsole::prepareCrashRestore() {
    if (!guardsCrashes_) return;
    restoreArmed = false;
    PreparedRestore& prepared = preparedRestore;
    prepared.input = input_;
    prepared.output = output_;
    prepared.inputModeSaved = rawEnabled_;
    prepared.inputMode = savedInputMode_;
    prepared.gridEntered = gridEntered_;
    prepared.cellBuffer = mode_ == Output::Cells ? cellBuffer_ : INVALID_HANDLE_VALUE;
    const std::string leave = mode_ == Output::VirtualTerminal ? renderer_.leaveGridText() : "";
    prepared.leaveLength = static_cast<DWORD>(std::min(leave.size(), prepared.leaveText.size()));
    std::copy_n(leave.data(), prepared.leaveLength, prepared.leaveText.data());
    prepared.outputMode = savedOutputMode_;
    prepared.inputCodePage = savedInputCodePage_;
    prepared.outputCodePage = savedOutputCodePage_;
    prepared.cursor = savedCursor_;
    prepared.attributes = savedAttributes_;
    restoreArmed = rawEnabled_ || gridEntered_;
}

bool WindowsConsole::takeControlEvent(DWORD event) {
    switch (event) {
    case CTRL_BREAK_EVENT:
        ++pendingBreaks;
        break;
    // With processed input off a typed Ctrl-C comes as a key, character 3;
    // a console that still makes an event of it (Wine on a terminal does)
    // means the same key.
    case CTRL_C_EVENT:
        ++pendingInterrupts;
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        consoleClosed = true;
        SetEvent(wakeEvent());
        // Returning would end the process at once, before the console is
        // given back; the program's own end takes this thread with it.
        Sleep(INFINITE);
        return true;
    default:
        return false;
    }
    SetEvent(wakeEvent());
    return true;
}

void WindowsConsole::writeStartupText(std::string_view bytes) {
    writeText(startupTextBytes(bytes, heldCarriageReturn_, CharacterSet::Utf8));
}

void WindowsConsole::flushHeldCarriageReturn() {
    if (!heldCarriageReturn_) return;
    heldCarriageReturn_ = false;
    writeText(cp437Glyph('\r'));
}

bool WindowsConsole::enterGrid() {
    if (gridEntered_) return true;
    if (!inputIsConsole_) return refuseGrid("standard input is not a console");
    if (!outputIsConsole_) return refuseGrid("standard output is not a console");
    std::optional<Size> size = windowSize();
    if (!size) return refuseGrid("the console does not tell its size");
    if (size->rows < kGridRows || size->columns < kGridColumns) {
        return refuseGrid(tooSmallForTheGrid("console", size->rows, size->columns));
    }
    if (!enableRawInput()) return refuseGrid("the console does not take raw input");
    flushHeldCarriageReturn();

    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleMode(output_, &savedOutputMode_) ||
        !GetConsoleCursorInfo(output_, &savedCursor_) ||
        !GetConsoleScreenBufferInfo(output_, &info)) {
        return refuseGrid("the console does not tell its modes");
    }
    savedAttributes_ = info.wAttributes;
    savedInputCodePage_ = GetConsoleCP();
    savedOutputCodePage_ = GetConsoleOutputCP();
    lastGrid_ = CellGrid{};
    lastCursor_ = CursorView{};
    consoleCursorShown_.reset();

    if (enableVirtualTerminal()) {
        mode_ = Output::VirtualTerminal;
        renderer_.setTerminalSize(size->rows, size->columns);
        renderer_.invalidate();
        gridEntered_ = true;
        prepareCrashRestore();
        keepConsoleCursorInStep(false);
        writeGridBytes(std::string(kEnterGridScreen) + renderer_.render(lastGrid_, lastCursor_));
        return true;
    }
    if (enterCellBuffer()) {
        mode_ = Output::Cells;
        gridEntered_ = true;
        prepareCrashRestore();
        presentCells(lastGrid_, lastCursor_);
        return true;
    }
    return refuseGrid("the console takes neither virtual terminal sequences nor cells");
}

bool WindowsConsole::refuseGrid(std::string why) {
    gridRefusal_ = std::move(why);
    return false;
}

// Consoles before Windows 10 refuse the flags; some take virtual terminal
// processing without the newline flag.
bool WindowsConsole::enableVirtualTerminal() {
    const DWORD wanted = savedOutputMode_ | ENABLE_PROCESSED_OUTPUT |
                         ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    for (DWORD mode : {wanted | DISABLE_NEWLINE_AUTO_RETURN, wanted}) {
        DWORD actual = 0;
        if (SetConsoleMode(output_, mode) && GetConsoleMode(output_, &actual) &&
            (actual & ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
            if (SetConsoleOutputCP(CP_UTF8) && actsOnSequences()) return true;
            break;
        }
    }
    SetConsoleMode(output_, savedOutputMode_);
    SetConsoleOutputCP(savedOutputCodePage_);
    return false;
}

// A console may take the mode and still not act on the sequences: Wine's
// (8.0) keeps them as text in its cells, so every sequence takes room on the
// row and pushes the rest out of place. An attribute reset moves no cursor
// where the sequences work; where it moved, it is taken back.
bool WindowsConsole::actsOnSequences() {
    CONSOLE_SCREEN_BUFFER_INFO before{};
    CONSOLE_SCREEN_BUFFER_INFO after{};
    if (!GetConsoleScreenBufferInfo(output_, &before)) return false;
    writeGridBytes(kProbeSequence);
    if (!GetConsoleScreenBufferInfo(output_, &after)) return false;
    if (after.dwCursorPosition.X == before.dwCursorPosition.X &&
        after.dwCursorPosition.Y == before.dwCursorPosition.Y) {
        return true;
    }
    SetConsoleCursorPosition(output_, before.dwCursorPosition);
    return false;
}

// A screen buffer of its own plays the part of the alternate screen.
bool WindowsConsole::enterCellBuffer() {
    cellBuffer_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (cellBuffer_ == INVALID_HANDLE_VALUE) return false;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(cellBuffer_, &info)) {
        CloseHandle(cellBuffer_);
        cellBuffer_ = INVALID_HANDLE_VALUE;
        return false;
    }
    SetConsoleScreenBufferSize(cellBuffer_, COORD{std::max<SHORT>(info.dwSize.X, kGridColumns),
                                                  std::max<SHORT>(info.dwSize.Y, kGridRows)});
    const CONSOLE_CURSOR_INFO hidden{kBlockCursorSize, FALSE};
    SetConsoleCursorInfo(cellBuffer_, &hidden);
    cellCursor_ = CursorView{};
    if (!SetConsoleActiveScreenBuffer(cellBuffer_)) {
        CloseHandle(cellBuffer_);
        cellBuffer_ = INVALID_HANDLE_VALUE;
        return false;
    }
    // A new buffer is blank, which is what the empty grid looks like.
    shownCells_ = CellGrid{};
    return true;
}

// The end blanks the screen, as the PC's mode switch did. A console that
// shows its screen buffers on a terminal (Wine's) keeps what it last drew
// there when the buffers are switched back.
void WindowsConsole::blankCellBuffer() {
    placeCellCursor(CursorView{1, 1, CursorShape::Hidden});
    blankScreenBuffer(cellBuffer_, savedAttributes_);
}

void WindowsConsole::present(const CellGrid& grid, CursorView cursor) {
    if (!gridEntered_) return;
    lastGrid_ = grid;
    lastCursor_ = cursor;
    if (mode_ == Output::Cells) {
        presentCells(grid, cursor);
        return;
    }
    // Hidden before the frame is drawn, shown only after it: a console that
    // shows its own cursor around every write would draw it along the way.
    bool shown = cursor.shape != CursorShape::Hidden;
    if (!shown) keepConsoleCursorInStep(false);
    writeGridBytes(renderer_.render(grid, cursor));
    if (shown) keepConsoleCursorInStep(true);
}

void WindowsConsole::presentCells(const CellGrid& grid, CursorView cursor) {
    const std::vector<CellSpan> spans = changedSpans(shownCells_, grid);
    if (!spans.empty() && cellCursor_.shape != CursorShape::Hidden) {
        placeCellCursor(CursorView{cellCursor_.row, cellCursor_.column, CursorShape::Hidden});
    }
    std::array<CHAR_INFO, kGridRows * kGridColumns> cells{};
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            cells[static_cast<std::size_t>((row - 1) * kGridColumns + column - 1)] =
                consoleCell(grid.at(row, column), cellAttribute());
        }
    }
    for (const CellSpan& span : spans) {
        SMALL_RECT region{static_cast<SHORT>(span.first - 1), static_cast<SHORT>(span.row - 1),
                          static_cast<SHORT>(span.last - 1), static_cast<SHORT>(span.row - 1)};
        WriteConsoleOutputW(cellBuffer_, cells.data(), COORD{kGridColumns, kGridRows},
                            COORD{region.Left, region.Top}, &region);
    }
    shownCells_ = grid;
    placeCellCursor(cursor);
}

// Cell output has only the console's own cursor to show the grid's with.
void WindowsConsole::placeCellCursor(CursorView cursor) {
    if (cursor == cellCursor_) return;
    bool shown = cursor.shape != CursorShape::Hidden;
    if (shown) {
        SetConsoleCursorPosition(cellBuffer_, COORD{static_cast<SHORT>(cursor.column - 1),
                                                    static_cast<SHORT>(cursor.row - 1)});
    }
    CONSOLE_CURSOR_INFO info{
        cursor.shape == CursorShape::Underline ? kUnderlineCursorSize : kBlockCursorSize,
        shown ? TRUE : FALSE};
    SetConsoleCursorInfo(cellBuffer_, &info);
    cellCursor_ = cursor;
}

// Virtual terminal output shapes and shows the cursor itself; the console's
// own record of it is only kept in step (a console that draws the cursor
// around every write would otherwise show it along the frame).
void WindowsConsole::keepConsoleCursorInStep(bool shown) {
    if (consoleCursorShown_ == shown) return;
    CONSOLE_CURSOR_INFO info{};
    if (GetConsoleCursorInfo(output_, &info) && (info.bVisible != FALSE) != shown) {
        info.bVisible = shown ? TRUE : FALSE;
        SetConsoleCursorInfo(output_, &info);
    }
    consoleCursorShown_ = shown;
}

void WindowsConsole::bell() {
    flushHeldCarriageReturn();
    if (mode_ == Output::VirtualTerminal) {
        writeGridBytes("\a");
    } else if (mode_ == Output::Cells) {
        writeConsoleWide(cellBuffer_, L"\a");
    } else {
        writeText("\a");
    }
}

std::optional<Keystroke> WindowsConsole::pollKey() {
    enableRawInput();
    serviceControlEvents();
    if (keys_.empty()) {
        if (inputIsConsole_) {
            readConsoleEvents();
        } else {
            readInputBytes(false);
        }
    }
    if (keys_.empty()) return std::nullopt;
    return takeQueuedKey();
}

Keystroke WindowsConsole::waitKey() {
    enableRawInput();
    for (;;) {
        serviceControlEvents();
        if (!keys_.empty()) return takeQueuedKey();
        if (!inputIsConsole_) {
            readInputBytes(true);
            continue;
        }
        // What is there is taken before the wait: Wine's console starts
        // reading its terminal only when asked for the waiting events.
        readConsoleEvents();
        if (!keys_.empty()) continue;
        const HANDLE handles[2] = {input_, wakeEvent()};
        const DWORD ready = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        if (ready == WAIT_FAILED) throw failedWaitEnd(GetLastError());
    }
}

void WindowsConsole::discardWaitingKeys() {
    keys_.clear();
    decoder_.reset();
    pendingBreaks = 0;
    pendingInterrupts = 0;
    if (inputIsConsole_) FlushConsoleInputBuffer(input_);
    if (breakDuringPause_) keys_.push_back(Keystroke::breakKey());
    breakDuringPause_ = false;
}

// A close ends the program at once here too; a Ctrl-Break ends the pause
// and is the key that the wait after it takes, since no key the user lets go
// of makes one.
void WindowsConsole::pause(std::chrono::milliseconds duration) {
    const ULONGLONG end =
        GetTickCount64() +
        static_cast<ULONGLONG>(std::max<std::chrono::milliseconds::rep>(duration.count(), 0));
    for (;;) {
        if (consoleClosed) throw closedConsoleEnd();
        if (pendingBreaks > 0) {
            breakDuringPause_ = true;
            return;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return;
        if (WaitForSingleObject(wakeEvent(), static_cast<DWORD>(end - now)) == WAIT_FAILED) {
            throw failedWaitEnd(GetLastError());
        }
    }
}

void WindowsConsole::restore() {
    if (guardsCrashes_) restoreArmed = false;
    flushHeldCarriageReturn();
    if (gridEntered_) {
        gridEntered_ = false;
        if (mode_ == Output::VirtualTerminal) writeGridBytes(renderer_.leaveGridText());
        if (mode_ == Output::Cells) {
            blankCellBuffer();
            SetConsoleActiveScreenBuffer(output_);
            CloseHandle(cellBuffer_);
            cellBuffer_ = INVALID_HANDLE_VALUE;
        }
        mode_ = Output::Startup;
        SetConsoleMode(output_, savedOutputMode_);
        SetConsoleOutputCP(savedOutputCodePage_);
        SetConsoleCP(savedInputCodePage_);
        SetConsoleCursorInfo(output_, &savedCursor_);
        SetConsoleTextAttribute(output_, savedAttributes_);
    }
    if (rawEnabled_) {
        rawEnabled_ = false;
        SetConsoleMode(input_, savedInputMode_);
    }
}

// Raw input also serves the key waits before the grid exists (the usage
// screen), so it is switched on by the first key operation. Keys typed
// before stay in the console's input buffer, in order.
bool WindowsConsole::enableRawInput() {
    if (rawTried_) return rawEnabled_;
    rawTried_ = true;
    if (!inputIsConsole_ || !GetConsoleMode(input_, &savedInputMode_)) return false;
    // No line editing, echo or Ctrl-C processing; size changes reported.
    // The extended flags (quick edit) stay as the user set them.
    if (!SetConsoleMode(input_, ENABLE_WINDOW_INPUT)) return false;
    rawEnabled_ = true;
    prepareCrashRestore();
    return true;
}

std::optional<WindowsConsole::Size> WindowsConsole::windowSize() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output_, &info)) return std::nullopt;
    int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (rows <= 0 || columns <= 0) return std::nullopt;
    return Size{rows, columns};
}

void WindowsConsole::serviceControlEvents() {
    if (consoleClosed) throw closedConsoleEnd();
    int interrupts = pendingInterrupts.exchange(0);
    int breaks = pendingBreaks.exchange(0);
    if (interrupts + breaks == 0) return;
    // The keys the console holds already were typed before the event came.
    if (inputIsConsole_) readConsoleEvents();
    for (; interrupts > 0; --interrupts) keys_.push_back(Keystroke::character(kCtrlC));
    for (; breaks > 0; --breaks) keys_.push_back(Keystroke::breakKey());
}

void WindowsConsole::readConsoleEvents() {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(input_, &waiting)) throw closedConsoleEnd();
    if (waiting == 0) return;
    std::vector<INPUT_RECORD> records(std::min(waiting, kRecordsPerRead));
    DWORD count = 0;
    if (!ReadConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &count)) {
        throw closedConsoleEnd();
    }
    bool resized = false;
    for (DWORD index = 0; index < count; ++index) {
        const INPUT_RECORD& record = records[index];
        if (record.EventType == KEY_EVENT) {
            for (Keystroke key : keystrokesOf(record.Event.KeyEvent)) keys_.push_back(key);
        } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            resized = true;
        }
    }
    if (resized) redrawAfterResize();
}

// Input that is not a console arrives as bytes, decoded as a terminal's.
// False when a poll finds nothing waiting; input that has run out is an
// orderly end, as on POSIX.
bool WindowsConsole::readInputBytes(bool wait) {
    if (!wait && GetFileType(input_) == FILE_TYPE_PIPE) {
        DWORD available = 0;
        if (PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr) && available == 0) {
            return false;
        }
    }
    char buffer[4096];
    DWORD count = 0;
    if (!ReadFile(input_, buffer, sizeof buffer, &count, nullptr) || count == 0) {
        throw ProgramEnd{};
    }
    decoder_.feed(std::string_view(buffer, count));
    // Nothing more of a sequence can be waited for here.
    decoder_.flushPending();
    collectDecodedKeys();
    return true;
}

void WindowsConsole::collectDecodedKeys() {
    while (std::optional<Keystroke> key = decoder_.takeKey()) keys_.push_back(*key);
}

void WindowsConsole::redrawAfterResize() {
    if (!gridEntered_) return;
    if (mode_ == Output::Cells) {
        shownCells_.reset();
        presentCells(lastGrid_, lastCursor_);
        return;
    }
    std::optional<Size> size = windowSize();
    if (!size) return;
    renderer_.setTerminalSize(size->rows, size->columns);
    writeGridBytes(renderer_.render(lastGrid_, lastCursor_));
}

Keystroke WindowsConsole::takeQueuedKey() {
    Keystroke key = keys_.front();
    keys_.pop_front();
    return key;
}

void WindowsConsole::writeText(std::string_view utf8) { vureroz::writeText(output_, utf8); }

// The output code page is UTF-8 while the grid is shown.
void WindowsConsole::writeGridBytes(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteConsoleA(output_, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                           nullptr) ||
            written == 0) {
            return;
        }
        bytes.remove_prefix(std::min<std::size_t>(written, bytes.size()));
    }
}

int finishProgram(WindowsConsole& console, const ProgramEnd& end) {
    console.restore();
    if (!end.cause.empty()) {
        // A path typed on the grid is code page 437; the rest is UTF-8.
        vureroz::writeText(GetStdHandle(STD_ERROR_HANDLE),
                           "vureroz: " + visibleText(utf8FromProgramText(end.cause)) + "\n");
    }
    if (end.signal != 0) {
        // Ended from outside: leave as the signal's default action would.
        std::signal(end.signal, SIG_DFL);
        std::raise(end.signal);
    }
    return end.exitStatus;
}

}  // namespace vureroz
