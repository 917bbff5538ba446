#include "terminal/platform_console.h"

#include <algorithm>

#include "terminal/posix_terminal.h"

namespace vureroz {
namespace {

class PosixConsole final : public PlatformConsole {
public:
    ConsoleDevice& device() override { return terminal_; }
    int finish(const ProgramEnd& end) override { return finishProgram(terminal_, end); }

private:
    PosixTerminal terminal_;
};

}  // namespace

// The bytes as the shell passed them: file names are bytes on POSIX.
std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

std::unique_ptr<PlatformConsole> openPlatformConsole() { return std::make_unique<PosixConsole>(); }

}  // namespace vureroz
