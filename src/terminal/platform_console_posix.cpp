#include "terminal/platform_console.h"

#include <algorithm>

#include "terminal/posix_terminal.h"

namespace vureroz {

// The bytes as the shell passed them: file names are bytes on POSIX.
std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

std::unique_ptr<ConsoleDevice> openPlatformConsole() { return std::make_unique<PosixTerminal>(); }

}  // namespace vureroz
