#include "terminal/posix_terminal.h"

#include <cerrno>
#include <csignal>
#include <thread>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/cp437.h"
#include "console/run_time_error.h"
#include "terminal/signal_relay.h"

namespace vureroz {
namespace {

termios rawModesFrom(termios modes) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                            ICRNL | IXON);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // Without ISIG, Ctrl-C arrives as character 3 and Ctrl-Z as 26.
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    modes.c_cflag |= CS8;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

// tcsetattr succeeds when any one change took effect, so the result is read
// back and compared.
bool modesMatch(const termios& wanted, const termios& actual) {
    return wanted.c_iflag == actual.c_iflag && wanted.c_oflag == actual.c_oflag &&
           wanted.c_lflag == actual.c_lflag &&
           (wanted.c_cflag & CSIZE) == (actual.c_cflag & CSIZE) &&
           actual.c_cc[VMIN] == wanted.c_cc[VMIN] && actual.c_cc[VTIME] == wanted.c_cc[VTIME];
}

// Keys typed before raw input went through the cooked modes' translation:
// with ICRNL an Enter waits as LF, which raw input reads as Ctrl+J and the
// line editor ignores. Where the translation lost the difference (ICRNL alone
// makes Enter and Ctrl+J both LF; INLCR alone both CR) the byte is taken as
// Enter, the key a user types ahead.
char untranslatedByte(char byte, tcflag_t inputModes) {
    bool crToLf = (inputModes & ICRNL) != 0 && (inputModes & IGNCR) == 0;
    bool lfToCr = (inputModes & INLCR) != 0;
    if (byte == '\n' && crToLf) return '\r';
    if (byte == '\r' && lfToCr && (crToLf || (inputModes & IGNCR) != 0)) return '\n';
    return byte;
}

}  // namespace

PosixTerminal::PosixTerminal() : PosixTerminal(STDIN_FILENO, STDOUT_FILENO) {}

PosixTerminal::PosixTerminal(int inputFd, int outputFd)
    : inputFd_(inputFd), outputFd_(outputFd), inputIsTerminal_(isatty(inputFd) == 1) {}

PosixTerminal::~PosixTerminal() { restore(); }

void PosixTerminal::writeStartupText(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        auto byte = static_cast<std::uint8_t>(c);
        if (heldCarriageReturn_) {
            heldCarriageReturn_ = false;
            if (byte == '\n') {
                out.append("\r\n");
                continue;
            }
            out.append(cp437Glyph('\r'));
        }
        if (byte == '\r') {
            heldCarriageReturn_ = true;
        } else if (byte == 7) {
            out.push_back('\a');
        } else {
            out.append(cp437Glyph(byte));
        }
    }
    writeAll(out);
}

void PosixTerminal::flushHeldCarriageReturn() {
    if (!heldCarriageReturn_) return;
    heldCarriageReturn_ = false;
    writeAll(cp437Glyph('\r'));
}

bool PosixTerminal::enterGrid() {
    if (gridEntered_) return true;
    if (!inputIsTerminal_ || isatty(outputFd_) != 1) return false;
    std::optional<Size> size = querySize();
    if (!size || size->rows < kGridRows || size->columns < kGridColumns) return false;
    if (!enableRawInput()) return false;
    flushHeldCarriageReturn();
    gridEntered_ = true;
    armRestore();
    renderer_.setTerminalSize(size->rows, size->columns);
    renderer_.invalidate();
    lastGrid_ = CellGrid{};
    lastCursor_ = CursorView{};
    writeAll(std::string(kEnterGridScreen) + renderer_.render(lastGrid_, lastCursor_));
    return true;
}

void PosixTerminal::present(const CellGrid& grid, CursorView cursor) {
    if (!gridEntered_) return;
    lastGrid_ = grid;
    lastCursor_ = cursor;
    writeAll(renderer_.render(grid, cursor));
}

void PosixTerminal::bell() {
    flushHeldCarriageReturn();
    writeAll("\a");
}

std::optional<Keystroke> PosixTerminal::pollKey() {
    enableRawInput();
    serviceSignals();
    if (keys_.empty()) {
        pollfd input{inputFd_, POLLIN, 0};
        if (poll(&input, 1, 0) > 0) readInput();
    }
    expirePartialSequence();
    if (keys_.empty()) return std::nullopt;
    return takeQueuedKey();
}

Keystroke PosixTerminal::waitKey() {
    enableRawInput();
    for (;;) {
        serviceSignals();
        expirePartialSequence();
        if (!keys_.empty()) return takeQueuedKey();
        pollfd descriptors[2] = {{inputFd_, POLLIN, 0},
                                 {signal_relay::wakeDescriptor(), POLLIN, 0}};
        int ready = poll(descriptors, 2, partialTimeoutMilliseconds());
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw ProgramEnd{SIGHUP};
        }
        if (descriptors[1].revents != 0) signal_relay::drainWakeDescriptor();
        if (descriptors[0].revents & POLLNVAL) throw ProgramEnd{SIGHUP};
        if (descriptors[0].revents & (POLLIN | POLLHUP | POLLERR)) readInput();
    }
}

void PosixTerminal::discardWaitingKeys() {
    keys_.clear();
    decoder_.reset();
    signal_relay::takeBreakRequests();
    if (inputIsTerminal_) tcflush(inputFd_, TCIFLUSH);
    char buffer[256];
    pollfd input{inputFd_, POLLIN, 0};
    while (poll(&input, 1, 0) > 0 && (input.revents & POLLIN)) {
        if (read(inputFd_, buffer, sizeof buffer) <= 0) break;
    }
}

void PosixTerminal::pause(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

void PosixTerminal::restore() {
    flushHeldCarriageReturn();
    signal_relay::disarmRestore();
    if (gridEntered_) {
        gridEntered_ = false;
        writeAll(kLeaveGridScreen);
    }
    if (rawEnabled_) {
        rawEnabled_ = false;
        tcsetattr(inputFd_, TCSADRAIN, &savedModes_);
    }
}

// Raw input also serves the key waits before the grid exists (the usage
// screen), so it is switched on by the first key operation.
bool PosixTerminal::enableRawInput() {
    if (rawTried_) return rawEnabled_;
    rawTried_ = true;
    signal_relay::install();
    if (!inputIsTerminal_ || tcgetattr(inputFd_, &savedModes_) != 0) return false;
    rawModes_ = rawModesFrom(savedModes_);
    if (!applyRawModes()) {
        tcsetattr(inputFd_, TCSADRAIN, &savedModes_);
        return false;
    }
    rawEnabled_ = true;
    armRestore();
    readTypedAhead();
    return true;
}

// One read takes the whole queue: raw input no longer holds bytes back by
// line. Later reads must stay untranslated, as the keys in them came raw.
void PosixTerminal::readTypedAhead() {
    pollfd input{inputFd_, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0 || (input.revents & POLLIN) == 0) return;
    char buffer[4096];
    ssize_t count = read(inputFd_, buffer, sizeof buffer);
    // A hangup here is noticed by the key wait that follows.
    if (count <= 0) return;
    std::string bytes(buffer, static_cast<std::size_t>(count));
    for (char& byte : bytes) byte = untranslatedByte(byte, savedModes_.c_iflag);
    decoder_.feed(bytes);
    lastInput_ = std::chrono::steady_clock::now();
    collectKeys();
}

bool PosixTerminal::applyRawModes() {
    // TCSADRAIN, not TCSAFLUSH: keys typed before the start must stay.
    if (tcsetattr(inputFd_, TCSADRAIN, &rawModes_) != 0) return false;
    termios actual{};
    return tcgetattr(inputFd_, &actual) == 0 && modesMatch(rawModes_, actual);
}

std::optional<PosixTerminal::Size> PosixTerminal::querySize() const {
    winsize size{};
    if (ioctl(outputFd_, TIOCGWINSZ, &size) != 0 && ioctl(inputFd_, TIOCGWINSZ, &size) != 0) {
        return std::nullopt;
    }
    if (size.ws_row == 0 || size.ws_col == 0) return std::nullopt;
    return Size{size.ws_row, size.ws_col};
}

void PosixTerminal::armRestore() {
    if (!rawEnabled_) return;
    signal_relay::armRestore(outputFd_, gridEntered_ ? kLeaveGridScreen : std::string_view{},
                             inputFd_, savedModes_);
}

void PosixTerminal::serviceSignals() {
    if (int signal = signal_relay::takeEndSignal(); signal != 0) throw ProgramEnd{signal};
    // Ctrl-C while the terminal still makes signals of it (before raw input),
    // or an interrupt sent from outside: the program's Ctrl-Break.
    for (int count = signal_relay::takeBreakRequests(); count > 0; --count) {
        keys_.push_back(Keystroke::breakKey());
    }
    if (signal_relay::takeContinue()) resumeAfterStop();
    if (signal_relay::takeResize()) redrawAfterResize();
}

void PosixTerminal::redrawAfterResize() {
    if (!gridEntered_) return;
    std::optional<Size> size = querySize();
    if (!size) return;
    renderer_.setTerminalSize(size->rows, size->columns);
    writeAll(renderer_.render(lastGrid_, lastCursor_));
}

// The shell may have reset the terminal while the program was stopped.
void PosixTerminal::resumeAfterStop() {
    if (rawEnabled_) applyRawModes();
    if (!gridEntered_) return;
    if (std::optional<Size> size = querySize()) {
        renderer_.setTerminalSize(size->rows, size->columns);
    }
    renderer_.invalidate();
    writeAll(std::string(kEnterGridScreen) + renderer_.render(lastGrid_, lastCursor_));
}

void PosixTerminal::readInput() {
    char buffer[4096];
    ssize_t count = read(inputFd_, buffer, sizeof buffer);
    if (count > 0) {
        decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(count)));
        lastInput_ = std::chrono::steady_clock::now();
        collectKeys();
        return;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // End of input or EIO: the terminal is gone, and polling it again would
    // only spin. Input that simply ran out (not a terminal) is an orderly end.
    throw ProgramEnd{inputIsTerminal_ ? SIGHUP : 0};
}

void PosixTerminal::expirePartialSequence() {
    if (!decoder_.holdsPartial()) return;
    if (std::chrono::steady_clock::now() - lastInput_ < escapeTimeout_) return;
    decoder_.flushPending();
    collectKeys();
}

int PosixTerminal::partialTimeoutMilliseconds() const {
    if (!decoder_.holdsPartial()) return -1;
    auto left = escapeTimeout_ - (std::chrono::steady_clock::now() - lastInput_);
    auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return milliseconds > 0 ? static_cast<int>(milliseconds) : 0;
}

void PosixTerminal::collectKeys() {
    while (std::optional<Keystroke> key = decoder_.takeKey()) keys_.push_back(*key);
}

Keystroke PosixTerminal::takeQueuedKey() {
    Keystroke key = keys_.front();
    keys_.pop_front();
    return key;
}

void PosixTerminal::writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(outputFd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            pollfd output{outputFd_, POLLOUT, 0};
            poll(&output, 1, 100);
        } else {
            // A terminal that went away (EIO after a hangup): nothing to show.
            return;
        }
    }
}

}  // namespace vureroz
