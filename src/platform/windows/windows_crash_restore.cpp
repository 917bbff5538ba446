#include "platform/windows/windows_crash_restore.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>

#include "platform/windows/windows_cells.h"

namespace vureroz::crash_restore {
namespace {

// Room that Windows keeps for the handlers once the stack has overflowed.
constexpr ULONG kStackForHandlers = 64 * 1024;

// The status the C run-time ends with after an invalid parameter.
constexpr UINT kInvalidParameterStatus = 0xC0000417U;

PreparedRestore prepared;
std::atomic<bool> armed{false};

void replay() {
    if (!armed.exchange(false)) return;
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
    replay();
    return EXCEPTION_CONTINUE_SEARCH;
}

// The unhandled exception filter comes too late after a stack overflow: the
// system's own handling has used up the room by then. Every other
// exception, the program's own C++ ones among them, passes untouched.
LONG WINAPI restoreOnStackOverflow(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) replay();
    return EXCEPTION_CONTINUE_SEARCH;
}

void restoreOnTerminate() {
    replay();
    std::abort();
}

// abort() ends the process with status 3 once the handler returns; no
// exception filter sees it.
void restoreOnAbort(int) { replay(); }

// The run-time's own answer to an invalid parameter is a fast fail, which
// no handler sees; returning would carry on with the grid gone.
void __cdecl restoreOnInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*,
                                       unsigned, uintptr_t) {
    replay();
    TerminateProcess(GetCurrentProcess(), kInvalidParameterStatus);
}

void __cdecl restoreOnPureCall() {
    replay();
    std::abort();
}

}  // namespace

void install() {
    ULONG stack = kStackForHandlers;
    SetThreadStackGuarantee(&stack);
    static const bool installed = [] {
        AddVectoredExceptionHandler(1, restoreOnStackOverflow);
        SetUnhandledExceptionFilter(restoreOnCrash);
        std::set_terminate(restoreOnTerminate);
        std::signal(SIGABRT, restoreOnAbort);
        _set_invalid_parameter_handler(restoreOnInvalidParameter);
        _set_purecall_handler(restoreOnPureCall);
        return true;
    }();
    static_cast<void>(installed);
}

// Disarmed while it changes: a crash meanwhile finds nothing half written.
void prepare(const PreparedRestore& restore) {
    armed = false;
    prepared = restore;
    armed = true;
}

void disarm() { armed = false; }

}  // namespace vureroz::crash_restore
