#include "terminal/posix_terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "console/run_time_error.h"

namespace vureroz {
namespace {

constexpr std::string_view kLeaveGrid = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[H\x1b[2J\x1b[?1049l";

// A pseudo-terminal: the terminal under test is the slave side, the test
// plays the user and the screen on the master side.
class Pty {
public:
    Pty(int rows, int columns) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        if (slave_ < 0) throw std::runtime_error("no pseudo-terminal slave");
        resize(rows, columns);
    }
    ~Pty() {
        closeMaster();
        close(slave_);
    }

    int slave() const { return slave_; }
    void resize(int rows, int columns) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ioctl(master_, TIOCSWINSZ, &size);
    }
    void type(std::string_view bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Everything the terminal under test has written so far.
    std::string screenBytes() {
        std::string bytes;
        char buffer[4096];
        pollfd master{master_, POLLIN, 0};
        while (poll(&master, 1, 20) > 0 && (master.revents & POLLIN)) {
            ssize_t count = read(master_, buffer, sizeof buffer);
            if (count <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
        return bytes;
    }
    termios modes() const {
        termios modes{};
        tcgetattr(slave_, &modes);
        return modes;
    }
    void closeMaster() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag;
}

TEST(PosixTerminal, RefusesTheGridWithoutATerminalOfAtLeast30By80) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    {
        PosixTerminal piped(pipeFds[0], pipeFds[1]);
        EXPECT_FALSE(piped.enterGrid());
    }
    close(pipeFds[0]);
    close(pipeFds[1]);

    struct Size {
        int rows, columns;
    };
    for (Size size : {Size{30, 79}, Size{29, 80}, Size{0, 0}}) {
        Pty pty(size.rows, size.columns);
        termios before = pty.modes();
        PosixTerminal terminal(pty.slave(), pty.slave());
        EXPECT_FALSE(terminal.enterGrid()) << size.rows << "x" << size.columns;
        terminal.restore();
        EXPECT_EQ(pty.screenBytes(), "");
        EXPECT_TRUE(sameModes(pty.modes(), before));
    }
}

TEST(PosixTerminal, EntersTheGridRawAndRestoresTheTerminalAsFound) {
    Pty pty(30, 80);
    termios before = pty.modes();
    PosixTerminal terminal(pty.slave(), pty.slave());
    ASSERT_TRUE(terminal.enterGrid());
    terminal.pause(std::chrono::milliseconds(0));
    std::string entry = pty.screenBytes();
    EXPECT_TRUE(entry.starts_with("\x1b[?1049h\x1b[?7l\x1b[?25l"));
    termios raw = pty.modes();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | ISTRIP), 0u);

    terminal.restore();
    EXPECT_EQ(pty.screenBytes(), kLeaveGrid);
    EXPECT_TRUE(sameModes(pty.modes(), before));
    terminal.restore();
    EXPECT_EQ(pty.screenBytes(), "");
}

TEST(PosixTerminal, KeysArriveInOrderAndALoneEscAfterTheTimeout) {
    Pty pty(30, 80);
    PosixTerminal terminal(pty.slave(), pty.slave());
    EXPECT_EQ(terminal.pollKey(), std::nullopt);
    pty.type("a\x1b[Bx\x1b");
    EXPECT_EQ(terminal.waitKey(), Keystroke::character('a'));
    EXPECT_EQ(terminal.waitKey(), Keystroke::extended(ScanCode::Down));
    EXPECT_EQ(terminal.waitKey(), Keystroke::character('x'));
    EXPECT_EQ(terminal.waitKey(), Keystroke::character(27));
    EXPECT_EQ(terminal.pollKey(), std::nullopt);
}

TEST(PosixTerminal, DiscardDropsKeysTypedAhead) {
    Pty pty(30, 80);
    PosixTerminal terminal(pty.slave(), pty.slave());
    EXPECT_EQ(terminal.pollKey(), std::nullopt);
    pty.type("abc");
    pollfd slave{pty.slave(), POLLIN, 0};
    ASSERT_EQ(poll(&slave, 1, 1000), 1);
    EXPECT_EQ(terminal.pollKey(), Keystroke::character('a'));
    terminal.discardWaitingKeys();
    pty.type("z");
    EXPECT_EQ(terminal.waitKey(), Keystroke::character('z'));
}

TEST(PosixTerminal, HangupEndsTheKeyWait) {
    Pty pty(30, 80);
    PosixTerminal terminal(pty.slave(), pty.slave());
    ASSERT_TRUE(terminal.enterGrid());
    pty.closeMaster();
    try {
        terminal.waitKey();
        ADD_FAILURE() << "waitKey returned";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.signal, SIGHUP);
    }
    terminal.restore();
}

TEST(PosixTerminal, SignalsEndTheWaitOrArriveAsBreak) {
    Pty pty(30, 80);
    PosixTerminal terminal(pty.slave(), pty.slave());
    EXPECT_EQ(terminal.pollKey(), std::nullopt);
    for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
        std::raise(signal);
        try {
            terminal.waitKey();
            ADD_FAILURE() << "waitKey returned after signal " << signal;
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.signal, signal);
        }
    }
    std::raise(SIGINT);
    pty.type("q");
    EXPECT_EQ(terminal.waitKey(), Keystroke::breakKey());
    EXPECT_EQ(terminal.waitKey(), Keystroke::character('q'));
}

TEST(PosixTerminal, ResizeRedrawsTheLastFrameWhole) {
    Pty pty(30, 80);
    PosixTerminal terminal(pty.slave(), pty.slave());
    ASSERT_TRUE(terminal.enterGrid());
    CellGrid grid;
    grid.at(1, 1) = Cell{'Q', 10};
    terminal.present(grid, CursorView{});
    terminal.pause(std::chrono::milliseconds(0));
    pty.screenBytes();
    pty.resize(24, 70);
    std::raise(SIGWINCH);
    pty.type("k");
    EXPECT_EQ(terminal.waitKey(), Keystroke::character('k'));
    std::string redraw = pty.screenBytes();
    EXPECT_TRUE(redraw.starts_with("\x1b[?7l\x1b[?25l\x1b[0;48;2;0;0;0m\x1b[2J")) << redraw.size();
    EXPECT_NE(redraw.find("\x1b[38;2;85;255;85mQ"), std::string::npos);
    EXPECT_EQ(redraw.find("\x1b[25H"), std::string::npos) << "drew below the terminal";
}

// Frames drawn one after another without a wait reach the terminal as one,
// when the program is about to wait; a poll for a key sends nothing.
TEST(PosixTerminal, FramesReachTheTerminalOnlyWhenTheProgramWaits) {
    Pty pty(30, 80);
    PosixTerminal terminal(pty.slave(), pty.slave());
    ASSERT_TRUE(terminal.enterGrid());
    CellGrid grid;
    grid.at(1, 1) = Cell{'A', 10};
    terminal.present(grid, CursorView{});
    EXPECT_EQ(terminal.pollKey(), std::nullopt);
    grid.at(1, 1) = Cell{'B', 10};
    terminal.present(grid, CursorView{1, 2, CursorShape::Block});
    EXPECT_EQ(terminal.pollKey(), std::nullopt);
    EXPECT_EQ(pty.screenBytes(), "");

    pty.type("k");
    EXPECT_EQ(terminal.waitKey(), Keystroke::character('k'));
    std::string first = pty.screenBytes();
    EXPECT_TRUE(first.starts_with("\x1b[?1049h\x1b[?7l")) << first;
    EXPECT_EQ(first.find('A'), std::string::npos) << "sent a frame that was already gone";
    EXPECT_TRUE(first.ends_with("B\x1b[2 q\x1b[?25h")) << first;

    grid.at(1, 2) = Cell{'C', 10};
    terminal.present(grid, CursorView{1, 3, CursorShape::Block});
    terminal.bell();
    EXPECT_EQ(pty.screenBytes(), "C\a");
    grid.at(1, 3) = Cell{'D', 10};
    terminal.present(grid, CursorView{1, 4, CursorShape::Block});
    terminal.restore();
    EXPECT_EQ(pty.screenBytes(), "D" + std::string(kLeaveGrid));
}

// A program that ends before its first wait has shown nothing: the terminal
// is left exactly as it was, screen included.
TEST(PosixTerminal, AnEndBeforeTheFirstWaitWritesNothing) {
    Pty pty(30, 80);
    PosixTerminal terminal(pty.slave(), pty.slave());
    ASSERT_TRUE(terminal.enterGrid());
    terminal.present(CellGrid{}, CursorView{});
    terminal.restore();
    EXPECT_EQ(pty.screenBytes(), "");
}

TEST(PosixTerminal, TheLinuxConsoleGetsItsOwnCursorShapes) {
    Pty pty(30, 80);
    PosixTerminal terminal(pty.slave(), pty.slave(),
                           OutputForm{.colours = ColourForm::Sixteen, .linuxConsole = true});
    ASSERT_TRUE(terminal.enterGrid());
    terminal.present(CellGrid{}, CursorView{1, 1, CursorShape::Underline});
    terminal.pause(std::chrono::milliseconds(0));
    terminal.present(CellGrid{}, CursorView{1, 1, CursorShape::Block});
    terminal.restore();
    std::string bytes = pty.screenBytes();
    EXPECT_NE(bytes.find("\x1b[?2c"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\x1b[?6c"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find(" q"), std::string::npos) << bytes;
    EXPECT_TRUE(bytes.ends_with("\x1b[0m\x1b[?0c\x1b[?25h\x1b[?7h\x1b[H\x1b[2J\x1b[?1049l"));
}

TEST(PosixTerminal, StartupTextIsDrawnAsGlyphsWithLineEndsAndBell) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    {
        PosixTerminal terminal(pipeFds[0], pipeFds[1]);
        terminal.writeStartupText(std::string_view("A\x01\x1b\x00\x07x\r", 7));
        terminal.writeStartupText("\ny\r");
        terminal.writeStartupText("z\n");
    }
    char buffer[256];
    ssize_t count = read(pipeFds[0], buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)),
              "A\u263A\u2190 \ax\r\ny\u266Az\u25D9");
    {
        PosixTerminal terminal(pipeFds[0], pipeFds[1],
                               OutputForm{.characters = CharacterSet::Ascii});
        terminal.writeStartupText("B\xBE\xC4\xBA\x01\r");
    }
    count = read(pipeFds[0], buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), "B+-|??");
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// Runs `body` in a forked child that has entered the grid on the pty (no
// core dumps), and returns how the child ended.
template <typename Body>
int statusOfChildOnGrid(Pty& pty, Body body) {
    pid_t child = fork();
    if (child == 0) {
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        PosixTerminal terminal(pty.slave(), pty.slave());
        if (!terminal.enterGrid()) _exit(2);
        // The grid reaches the terminal at the first wait.
        terminal.pause(std::chrono::milliseconds(0));
        body(terminal);
        _exit(3);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return status;
}

// A crash after the grid is entered: the child dies of its signal, and the
// terminal is back as found.
TEST(PosixTerminal, CrashesGiveTheTerminalBack) {
    struct Case {
        const char* name;
        int expectedSignal;
        void (*crash)();
    };
    const Case cases[] = {
        {"fatal signal", SIGSEGV, [] { std::raise(SIGSEGV); }},
        {"uncaught exception", SIGABRT, [] { std::terminate(); }},
        {"bad system call", SIGSYS, [] { std::raise(SIGSYS); }},
        {"trap", SIGTRAP, [] { std::raise(SIGTRAP); }},
    };
    for (const Case& c : cases) {
        Pty pty(30, 80);
        termios before = pty.modes();
        int status = statusOfChildOnGrid(pty, [&](PosixTerminal&) { c.crash(); });
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
        EXPECT_EQ(WTERMSIG(status), c.expectedSignal) << c.name;
        EXPECT_TRUE(pty.screenBytes().ends_with(kLeaveGrid)) << c.name;
        EXPECT_TRUE(sameModes(pty.modes(), before)) << c.name;
    }
}

// A signal from outside that would end the process by default: the child
// ends the way main does, restoring first and then dying of the signal.
TEST(PosixTerminal, EndingSignalsGiveTheTerminalBackBeforeTheProcessDies) {
    for (int signal : {SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU}) {
        Pty pty(30, 80);
        termios before = pty.modes();
        int status = statusOfChildOnGrid(pty, [signal](PosixTerminal& terminal) {
            std::raise(signal);
            try {
                terminal.waitKey();
            } catch (const ProgramEnd& end) {
                terminal.restore();
                std::signal(end.signal, SIG_DFL);
                std::raise(end.signal);
            }
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << signal << " status " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(pty.screenBytes().ends_with(kLeaveGrid)) << signal;
        EXPECT_TRUE(sameModes(pty.modes(), before)) << signal;
    }
}

int writePastFileSizeLimit() {
    std::string path = ::testing::TempDir() + "vureroz-fsize-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0) return -1;
    unlink(path.c_str());
    rlimit limit{0, RLIM_INFINITY};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 1;
    setrlimit(RLIMIT_FSIZE, &limit);
    ssize_t written = write(fd, "ab", 2) == 1 ? write(fd, "c", 1) : 0;
    return written < 0 ? errno : 0;
}

int writeToClosedPipe() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    close(pipeFds[0]);
    return write(pipeFds[1], "x", 1) < 0 ? errno : 0;
}

// These writes must fail with an error the caller can report, not kill the
// process with the terminal still raw.
TEST(PosixTerminal, WritesThatWouldRaiseSignalsFailWithAnError) {
    struct Case {
        const char* name;
        int expectedErrno;
        int (*failingWrite)();
    };
    const Case cases[] = {
        {"past RLIMIT_FSIZE", EFBIG, writePastFileSizeLimit},
        {"to a pipe without reader", EPIPE, writeToClosedPipe},
    };
    for (const Case& c : cases) {
        Pty pty(30, 80);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            PosixTerminal terminal(pty.slave(), pty.slave());
            terminal.pollKey();
            _exit(c.failingWrite() == c.expectedErrno ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << c.name << " killed by " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
    }
}

// With ICRNL the tty queues an Enter typed ahead as LF; raw input would read
// it as Ctrl+J. Keys typed once input is raw keep their own bytes.
TEST(PosixTerminal, KeysTypedBeforeRawInputUndoTheLineTranslation) {
    using Keys = std::vector<Keystroke>;
    const auto ch = [](int c) { return Keystroke::character(static_cast<std::uint8_t>(c)); };
    struct Case {
        tcflag_t translation;
        std::string_view typedAhead;
        Keys keys;
    };
    const Case cases[] = {
        {ICRNL, "12\r", {ch('1'), ch('2'), ch(13)}},
        {ICRNL | INLCR, "\n2\r", {ch(10), ch('2'), ch(13)}},
        {0, "1\n", {ch('1'), ch(10)}},
    };
    for (const Case& c : cases) {
        Pty pty(30, 80);
        termios modes = pty.modes();
        modes.c_iflag = (modes.c_iflag & ~tcflag_t{ICRNL | INLCR | IGNCR}) | c.translation;
        ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &modes), 0);
        pty.type(c.typedAhead);
        pollfd slave{pty.slave(), POLLIN, 0};
        ASSERT_EQ(poll(&slave, 1, 1000), 1) << "the line never arrived";
        PosixTerminal terminal(pty.slave(), pty.slave());
        Keys keys;
        while (std::optional<Keystroke> key = terminal.pollKey()) keys.push_back(*key);
        EXPECT_EQ(keys, c.keys) << c.translation;
        pty.type("\r\n");
        EXPECT_EQ(terminal.waitKey(), ch(13)) << c.translation;
        EXPECT_EQ(terminal.waitKey(), ch(10)) << c.translation;
    }
}

}  // namespace
}  // namespace vureroz
