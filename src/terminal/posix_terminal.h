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

// The console device on a POSIX terminal: raw keyboard input, the grid on the
// alternate screen in the colours and characters the terminal can show, and
// the terminal given back as found on every way out, crashes and signals
// included. Frames are sent only when the program is about to wait.
class PosixTerminal : public ConsoleDevice {
public:
    // On standard input and output, in the form the environment asks for.
    PosixTerminal();
    PosixTerminal(int inputFd, int outputFd, OutputForm form = {});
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

    // How long a lone ESC waits for the rest of a sequence; slow links need
    // more than a local terminal.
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
    void flushFrame(std::string_view after = {});
    std::string pendingFrame();

    int inputFd_;
    int outputFd_;
    bool inputIsTerminal_;
    bool rawTried_ = false;
    bool rawEnabled_ = false;
    bool gridEntered_ = false;
    // The alternate screen was written to: leaving it is due at the end.
    bool screenShown_ = false;
    // The next frame first enters the alternate screen (start, after a stop).
    bool enterPending_ = false;
    bool framePending_ = false;
    bool heldCarriageReturn_ = false;
    termios savedModes_{};
    termios rawModes_{};
    KeyDecoder decoder_;
    std::deque<Keystroke> keys_;
    std::chrono::steady_clock::time_point lastInput_{};
    std::chrono::milliseconds escapeTimeout_{50};
    Renderer renderer_;
    std::string leaveGrid_;
    CellGrid lastGrid_;
    CursorView lastCursor_;
};

}  // namespace vureroz
