#pragma once

#include <chrono>
#include <string_view>

#include <termios.h>

namespace vureroz {

// What the signal handlers hand over to the key wait. Signals are process
// wide, so this is one set of handlers for the whole program; the handlers
// only set flags and write a byte into a self-pipe whose read end the key
// wait polls.
namespace signal_relay {

// What SIGINT is to the program: the editor's Ctrl-Break, or, for a run
// without the screen, an end like SIGTERM (Ctrl-C on a script).
enum class Interrupt { Break, End };

// Idempotent. Also arranges for std::terminate to restore the terminal first.
// A signal the parent left ignored (nohup, a background job) stays ignored.
void install(Interrupt interrupt = Interrupt::Break);

// The read end of the self-pipe; readable after any relayed signal.
int wakeDescriptor();
void drainWakeDescriptor();

// A signal that ends the program from outside (every signal whose default
// action ends the process, except SIGINT and the crashes) received: the
// signal, else 0.
int takeEndSignal();
// How many SIGINTs came since the last call.
int takeBreakRequests();
bool takeResize();
// The process was stopped and continued: the shell may have changed the tty.
bool takeContinue();
// Counts the stops; a write that sees it change drops the rest of its frame,
// since the terminal is drawn whole after the continue.
int stopCount();

// The signal that a terminal which went away ends the program with: SIGHUP,
// or 0 when the parent had SIGHUP ignored, so that the end is an ordinary one.
int hangupSignal();

// True while the output stops in the middle of a frame, perhaps inside an
// escape sequence; the restore string then starts with CAN to end it.
void noteOutputCut(bool cut);
bool takeOutputCut();

// What a crash, a stop or std::terminate must put back: the bytes written
// to outputFd and the terminal modes set on terminalFd. Copied, so callers
// may change theirs afterwards.
void armRestore(int outputFd, std::string_view text, int terminalFd, const termios& saved);
void disarmRestore();

// How long the end of the program waits for a terminal that takes no output.
inline constexpr std::chrono::milliseconds kEndWriteBound{250};

// Writes as much as the terminal takes within the bound, waiting for it in
// poll(); true when everything went out. Safe inside a signal handler.
bool writeWithin(int fd, std::string_view bytes, std::chrono::milliseconds bound);

// The last step before the process ends: every end signal gets its default
// action back, so one that comes later ends the process at once. Returns the
// signal that decides the end: `decided`, else one that arrived after the
// last key wait, else 0.
int settleEnd(int decided);

// Ends the process by `signal` as its default action would, so that the
// parent sees what happened; returns only when the parent left it ignored.
void endProcessBy(int signal);

}  // namespace signal_relay
}  // namespace vureroz
