#include "platform/posix/signal_relay.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace vureroz::signal_relay {
namespace {

// What the program makes of a signal.
enum class Role {
    // Ends the program from outside: the key wait (or a wait for output)
    // ends the program in order, and the end raises the signal again after
    // the terminal is restored.
    End,
    // SIGINT: the program's Ctrl-Break.
    Break,
    // Crashes and the like: the terminal is restored in the handler, since
    // the program cannot go on.
    Crash,
    // A stop from outside: the shell gets its terminal back meanwhile.
    Stop,
    Resize,
    Continue,
    // Ignored so that the write fails with an error the caller reports (EFBIG
    // past RLIMIT_FSIZE, EPIPE) instead of the process dying in the middle.
    Ignore,
};

struct SignalRole {
    int signal;
    Role role;
};

// Every signal whose default action ends the process, but SIGKILL, which
// cannot be caught; the real-time signals, all ending the process by default,
// come on top. Of those that stop it, SIGTSTP is the one sent to a program
// in the foreground (SIGTTIN and SIGTTOU only come to a background process,
// which has no business with the terminal anyway). A new window size and a
// continue, ignored by default, are news for the key wait.
constexpr SignalRole kSignalRoles[] = {
    {SIGHUP, Role::End},       {SIGINT, Role::Break},     {SIGQUIT, Role::End},
    {SIGILL, Role::Crash},     {SIGTRAP, Role::Crash},    {SIGABRT, Role::Crash},
    {SIGBUS, Role::Crash},     {SIGFPE, Role::Crash},     {SIGUSR1, Role::End},
    {SIGSEGV, Role::Crash},    {SIGUSR2, Role::End},      {SIGPIPE, Role::Ignore},
    {SIGALRM, Role::End},      {SIGTERM, Role::End},      {SIGCONT, Role::Continue},
    {SIGTSTP, Role::Stop},     {SIGXCPU, Role::End},      {SIGXFSZ, Role::Ignore},
    {SIGVTALRM, Role::End},    {SIGPROF, Role::End},      {SIGWINCH, Role::Resize},
    {SIGIO, Role::End},        {SIGSYS, Role::Crash},
#ifdef SIGSTKFLT
    {SIGSTKFLT, Role::End},
#endif
#ifdef SIGPWR
    {SIGPWR, Role::End},
#endif
#ifdef SIGEMT
    {SIGEMT, Role::Crash},
#endif
#ifdef SIGLOST
    {SIGLOST, Role::End},
#endif
};

// Everything here is read by signal handlers: plain storage only.
volatile sig_atomic_t endSignal = 0;
volatile sig_atomic_t breakRequests = 0;
volatile sig_atomic_t resizeSeen = 0;
volatile sig_atomic_t continueSeen = 0;
volatile sig_atomic_t stops = 0;
volatile sig_atomic_t outputCut = 0;
int wakePipe[2] = {-1, -1};
bool installed = false;
bool ignoredAtStart[NSIG] = {};
bool caughtToEnd[NSIG] = {};

constexpr char kCancel = 0x18;
constexpr std::size_t kRestoreCapacity = 256;
// CAN, then the restore string: the CAN goes out only after a cut frame.
char restoreText[1 + kRestoreCapacity] = {kCancel};
volatile sig_atomic_t restoreLength = 0;
volatile sig_atomic_t restoreArmed = 0;
int restoreOutputFd = -1;
int restoreTerminalFd = -1;
termios restoreModes{};
std::terminate_handler previousTerminate = nullptr;

// A stack overflow leaves no stack for the crash handler to run on.
constexpr std::size_t kAlternateStackSize = 64 * 1024;
alignas(16) char alternateStack[kAlternateStackSize];

void wake() {
    int savedErrno = errno;
    char byte = 0;
    [[maybe_unused]] ssize_t ignored = write(wakePipe[1], &byte, 1);
    errno = savedErrno;
}

long millisecondsSince(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Async-signal-safe: poll(2), write(2) and clock_gettime(2) only. A blocking
// descriptor is written a pipe's atomic amount at a time after poll() said it
// has room, which cannot block a pipe and rarely a terminal.
bool writeBytesWithin(int fd, const char* bytes, std::size_t length, long bound) {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (length > 0) {
        long left = bound - millisecondsSince(start);
        if (left <= 0) return false;
        pollfd output{fd, POLLOUT, 0};
        int ready = poll(&output, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (output.revents & POLLOUT) == 0) return false;
        ssize_t written = write(fd, bytes, std::min<std::size_t>(length, PIPE_BUF));
        if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (written <= 0) return false;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// Async-signal-safe. TCSANOW, because a terminal that stopped reading would
// make a drain wait forever.
void restoreTerminal() {
    if (!restoreArmed) return;
    restoreArmed = 0;
    int savedErrno = errno;
    std::size_t skip = outputCut ? 0 : 1;
    outputCut = 0;
    writeBytesWithin(restoreOutputFd, restoreText + skip,
                     static_cast<std::size_t>(restoreLength) + 1 - skip, kEndWriteBound.count());
    tcsetattr(restoreTerminalFd, TCSANOW, &restoreModes);
    errno = savedErrno;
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
    stops = stops + 1;
    continueSeen = 1;
    wake();
    errno = savedErrno;
}

// Sent with kill() or the like by another process, not raised by a fault or
// by this one.
bool sentFromOutside(const siginfo_t* info) {
    return info != nullptr && info->si_code <= 0 && info->si_pid != getpid();
}

// Crashes keep their default action (core dump, exit status) after the
// terminal is given back. A real fault cannot be ignored, so the handler
// stays in place for a crash signal the parent ignored, and only a copy sent
// from outside is ignored then.
void onFatalSignal(int signal, siginfo_t* info, void*) {
    if (ignoredAtStart[signal] && sentFromOutside(info)) return;
    restoreTerminal();
    setHandler(signal, SIG_DFL, 0);
    raise(signal);
}

[[noreturn]] void onTerminate() {
    restoreTerminal();
    if (previousTerminate != nullptr) previousTerminate();
    std::abort();
}

void installAlternateStack() {
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
}

void setCrashHandler(int signal) {
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(signal, &action, nullptr);
}

bool isIgnored(int signal) {
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == SIG_IGN;
}

void take(int signal, Role role) {
    if (signal <= 0 || signal >= NSIG) return;
    bool ignored = isIgnored(signal);
    ignoredAtStart[signal] = ignored;
    switch (role) {
    case Role::End:
        if (ignored) return;
        setHandler(signal, onEndSignal, SA_RESTART);
        caughtToEnd[signal] = true;
        return;
    case Role::Break:
        if (!ignored) setHandler(signal, onInterrupt, SA_RESTART);
        return;
    case Role::Stop:
        if (!ignored) setHandler(signal, onStop, SA_RESTART);
        return;
    case Role::Crash: setCrashHandler(signal); return;
    case Role::Resize: setHandler(signal, onResize, SA_RESTART); return;
    case Role::Continue: setHandler(signal, onContinue, SA_RESTART); return;
    case Role::Ignore: setHandler(signal, SIG_IGN, 0); return;
    }
}

}  // namespace

void install(Interrupt interrupt) {
    if (installed) return;
    installed = true;
    if (pipe(wakePipe) == 0) {
        for (int fd : wakePipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    installAlternateStack();
    for (const SignalRole& entry : kSignalRoles) {
        const bool interruptEnds = entry.role == Role::Break && interrupt == Interrupt::End;
        take(entry.signal, interruptEnds ? Role::End : entry.role);
    }
    // The C library keeps the real-time signals below SIGRTMIN for itself.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) take(signal, Role::End);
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

int stopCount() { return stops; }

int hangupSignal() { return ignoredAtStart[SIGHUP] ? 0 : SIGHUP; }

void noteOutputCut(bool cut) { outputCut = cut ? 1 : 0; }

bool takeOutputCut() {
    bool cut = outputCut != 0;
    outputCut = 0;
    return cut;
}

void armRestore(int outputFd, std::string_view text, int terminalFd, const termios& saved) {
    restoreArmed = 0;
    std::size_t length = std::min(text.size(), kRestoreCapacity);
    std::copy_n(text.data(), length, restoreText + 1);
    restoreLength = static_cast<sig_atomic_t>(length);
    restoreOutputFd = outputFd;
    restoreTerminalFd = terminalFd;
    restoreModes = saved;
    restoreArmed = 1;
}

void disarmRestore() { restoreArmed = 0; }

bool writeWithin(int fd, std::string_view bytes, std::chrono::milliseconds bound) {
    return writeBytesWithin(fd, bytes.data(), bytes.size(), static_cast<long>(bound.count()));
}

int settleEnd(int decided) {
    for (int signal = 1; signal < NSIG; ++signal) {
        if (caughtToEnd[signal]) setHandler(signal, SIG_DFL, 0);
    }
    int late = takeEndSignal();
    return decided != 0 ? decided : late;
}

void endProcessBy(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, signal);
    sigprocmask(SIG_UNBLOCK, &ending, nullptr);
    std::raise(signal);
}

}  // namespace vureroz::signal_relay
