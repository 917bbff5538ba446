#pragma once

#include <windows.h>

#include <array>

namespace vureroz {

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

// Every way a crash ends the process replays the one prepared restore: an
// unhandled exception, a stack overflow, an exception nobody catches,
// abort(), and the C run-time's invalid parameter and pure call handlers.
// The process and its crash handlers are one, so this is one restore for
// the whole program.
namespace crash_restore {

// Idempotent; for the thread that calls it, keeps stack for the handlers
// after an overflow.
void install();

// What the next crash gives back, until the next prepare or disarm.
void prepare(const PreparedRestore& restore);
void disarm();

}  // namespace crash_restore
}  // namespace vureroz
