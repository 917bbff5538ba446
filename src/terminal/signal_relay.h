#pragma once

#include <string_view>

#include <termios.h>

namespace vureroz {

// What the signal handlers hand over to the key wait. Signals are process
// wide, so this is one set of handlers for the whole program; the handlers
// only set flags and write a byte into a self-pipe whose read end the key
// wait polls.
namespace signal_relay {

// Idempotent. Also arranges for std::terminate to restore the terminal first.
void install();

// The read end of the self-pipe; readable after any relayed signal.
int wakeDescriptor();
void drainWakeDescriptor();

// A signal that ends the program from outside (SIGTERM, SIGHUP, SIGQUIT, the
// user and timer signals, SIGXCPU) received: the signal, else 0.
int takeEndSignal();
// How many SIGINTs came since the last call.
int takeBreakRequests();
bool takeResize();
// The process was stopped and continued: the shell may have changed the tty.
bool takeContinue();

// What a crash, a stop or std::terminate must put back: the bytes written
// to outputFd and the terminal modes set on terminalFd. Copied, so callers
// may change theirs afterwards.
void armRestore(int outputFd, std::string_view text, int terminalFd, const termios& saved);
void disarmRestore();

}  // namespace signal_relay
}  // namespace vureroz
