#pragma once

#include <stdexcept>

namespace vureroz {

// The one failure condition of the editor. It carries nothing the program
// uses: every cause ends in the same notice.
class RunTimeError : public std::runtime_error {
public:
    RunTimeError() : std::runtime_error("run-time error") {}
    explicit RunTimeError(const char* what) : std::runtime_error(what) {}
};

// Thrown to end the program from deep inside (a break, "Good bye.", a save,
// a key after a notice, a lost terminal). It is not an std::exception so that
// no handler meant for failures can swallow it; only main catches it.
struct ProgramEnd {
    // A signal that ended the program from outside, re-raised by main after the
    // terminal is restored; 0 for every orderly end.
    int signal = 0;
};

}  // namespace vureroz
