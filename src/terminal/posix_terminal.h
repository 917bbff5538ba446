#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include <termios.h>

#include "console/console_device.h"
#include "terminal/key_decoder.h"
#include "terminal/renderer.h"

namespace vureroz {

// How long a lone ESC waits for the rest of a sequence: ESCDELAY in
// milliseconds, as curses programs read it, from 1 to 10000; anything else
// (unset, empty, not a plain number, out of range) gives the default, which
// leaves room for a link that splits a key's bytes.
inline constexpr std::chrono::milliseconds kDefaultEscapeTimeout{100};
std::chrono::milliseconds escapeTimeoutFrom(const char* escDelay);

// The console device on a POSIX terminal: raw keyboard input, the grid on the
// alternate screen in 24-bit colour, and the terminal given back as found on
// every way out, crashes and signals included.
class PosixTerminal : public ConsoleDevice {
public:
    PosixTerminal();
    PosixTerminal(int inputFd, int outputFd);
    ~PosixTerminal() override;
    PosixTerminal(const PosixTerminal&) = delete;
    PosixTerminal& operator=(const PosixTerminal&) = delete;

    void writeStartupText(std::string_view bytes) override;
    bool enterGrid() override;
    void present(const CellGrid& grid, CursorView cursor) override;
    void bell() override;
    std::optional<Keystroke> pollKey() override;
    Keystroke waitKey() override;
    void discardWaitingKeys() override;
    void pause(std::chrono::milliseconds duration) override;
    void restore() override;

    // The Esc timeout starts from ESCDELAY; slow links need more than a local
    // terminal.
    void setEscapeTimeout(std::chrono::milliseconds timeout) { escapeTimeout_ = timeout; }

private:
    struct Size {
        int rows, columns;
    };

    bool enableRawInput();
    bool applyRawModes();
    void readTypedAhead();
    std::optional<Size> querySize() const;
    void armRestore();
    void serviceSignals();
    void redrawAfterResize();
    void resumeAfterStop();
    void readInput();
    void expirePartialSequence();
    int partialTimeoutMilliseconds() const;
    void collectKeys();
    Keystroke takeQueuedKey();
    void writeAll(std::string_view bytes);
    void flushHeldCarriageReturn();

    int inputFd_;
    int outputFd_;
    bool inputIsTerminal_;
    bool rawTried_ = false;
    bool rawEnabled_ = false;
    bool gridEntered_ = false;
    bool heldCarriageReturn_ = false;
    termios savedModes_{};
    termios rawModes_{};
    KeyDecoder decoder_;
    std::deque<Keystroke> keys_;
    std::chrono::steady_clock::time_point lastInput_{};
    std::chrono::milliseconds escapeTimeout_;
    Renderer renderer_;
    CellGrid lastGrid_;
    CursorView lastCursor_;
};

}  // namespace vureroz
