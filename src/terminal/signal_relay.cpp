#include "terminal/signal_relay.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace vureroz::signal_relay {
namespace {

// Everything here is read by signal handlers: plain storage only.
volatile sig_atomic_t endSignal = 0;
volatile sig_atomic_t breakRequests = 0;
volatile sig_atomic_t resizeSeen = 0;
volatile sig_atomic_t continueSeen = 0;
int wakePipe[2] = {-1, -1};
bool installed = false;

// Signals whose default action would end the process with the terminal still
// raw: the key wait ends the program in order, and main re-raises them after
// the terminal is restored.
constexpr int kEndSignals[] = {SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                               SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
// Crashes and the like: the terminal is restored in the handler, since the
// program cannot go on.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
// Ignored so that the write fails with an error the caller reports (EFBIG past
// RLIMIT_FSIZE, EPIPE) instead of the process dying in the middle of it.
constexpr int kIgnoredSignals[] = {SIGXFSZ, SIGPIPE};

constexpr std::size_t kRestoreCapacity = 256;
char restoreText[kRestoreCapacity];
volatile sig_atomic_t restoreLength = 0;
volatile sig_atomic_t restoreArmed = 0;
int restoreOutputFd = -1;
int restoreTerminalFd = -1;
termios restoreModes{};
std::terminate_handler previousTerminate = nullptr;

void wake() {
    int savedErrno = errno;
    char byte = 0;
    [[maybe_unused]] ssize_t ignored = write(wakePipe[1], &byte, 1);
    errno = savedErrno;
}

// Async-signal-safe: write(2) and tcsetattr(3) only. TCSANOW, because a
// terminal that stopped reading would make a drain wait forever.
void restoreTerminal() {
    if (!restoreArmed) return;
    restoreArmed = 0;
    std::size_t written = 0;
    std::size_t length = static_cast<std::size_t>(restoreLength);
    while (written < length) {
        ssize_t result = write(restoreOutputFd, restoreText + written, length - written);
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) break;
        written += static_cast<std::size_t>(result);
    }
    tcsetattr(restoreTerminalFd, TCSANOW, &restoreModes);
}

void onEndSignal(int signal) {
    endSignal = signal;
    wake();
}

void onInterrupt(int) {
    breakRequests = breakRequests + 1;
    wake();
}

void onResize(int) {
    resizeSeen = 1;
    wake();
}

void onContinue(int) {
    continueSeen = 1;
    wake();
}

void setHandler(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

// A stop from outside (kill -TSTP): give the shell its terminal back, stop,
// and on continuing let the key wait take the terminal over again.
void onStop(int signal) {
    int savedErrno = errno;
    bool wasArmed = restoreArmed != 0;
    restoreTerminal();
    setHandler(signal, SIG_DFL, 0);
    sigset_t stopSet;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, signal);
    sigprocmask(SIG_UNBLOCK, &stopSet, nullptr);
    raise(signal);
    // Running again.
    setHandler(signal, onStop, SA_RESTART);
    if (wasArmed) restoreArmed = 1;
    continueSeen = 1;
    wake();
    errno = savedErrno;
}

// Crashes keep their default action (core dump, exit status) after the
// terminal is given back.
void onFatalSignal(int signal) {
    restoreTerminal();
    setHandler(signal, SIG_DFL, 0);
    raise(signal);
}

[[noreturn]] void onTerminate() {
    restoreTerminal();
    if (previousTerminate != nullptr) previousTerminate();
    std::abort();
}

}  // namespace

void install() {
    if (installed) return;
    installed = true;
    if (pipe(wakePipe) == 0) {
        for (int fd : wakePipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    for (int signal : kEndSignals) setHandler(signal, onEndSignal, SA_RESTART);
    for (int signal : kIgnoredSignals) setHandler(signal, SIG_IGN, 0);
    setHandler(SIGINT, onInterrupt, SA_RESTART);
    setHandler(SIGWINCH, onResize, SA_RESTART);
    setHandler(SIGCONT, onContinue, SA_RESTART);
    setHandler(SIGTSTP, onStop, SA_RESTART);
    for (int signal : kCrashSignals) setHandler(signal, onFatalSignal, 0);
    previousTerminate = std::set_terminate(onTerminate);
}

int wakeDescriptor() { return wakePipe[0]; }

void drainWakeDescriptor() {
    char buffer[64];
    while (read(wakePipe[0], buffer, sizeof buffer) > 0) {
    }
}

int takeEndSignal() {
    int signal = endSignal;
    endSignal = 0;
    return signal;
}

int takeBreakRequests() {
    int count = breakRequests;
    breakRequests = breakRequests - count;
    return count;
}

bool takeResize() {
    bool seen = resizeSeen != 0;
    resizeSeen = 0;
    return seen;
}

bool takeContinue() {
    bool seen = continueSeen != 0;
    continueSeen = 0;
    return seen;
}

void armRestore(int outputFd, std::string_view text, int terminalFd, const termios& saved) {
    restoreArmed = 0;
    std::size_t length = std::min(text.size(), kRestoreCapacity);
    std::copy_n(text.data(), length, restoreText);
    restoreLength = static_cast<sig_atomic_t>(length);
    restoreOutputFd = outputFd;
    restoreTerminalFd = terminalFd;
    restoreModes = saved;
    restoreArmed = 1;
}

void disarmRestore() { restoreArmed = 0; }

}  // namespace vureroz::signal_relay
