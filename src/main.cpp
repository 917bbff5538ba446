#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "console/run_time_error.h"
#include "editor/program_driver.h"
#include "terminal/platform_console.h"

int main(int argc, char** argv) {
    // The editor takes one command-line tail; separate arguments are joined
    // by single blanks to form it.
    std::vector<std::string> arguments = vureroz::commandLineArguments(argc, argv);
    std::string argumentText;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        if (index > 0) argumentText.push_back(' ');
        argumentText.append(arguments[index]);
    }

    std::unique_ptr<vureroz::ConsoleDevice> console = vureroz::openPlatformConsole();
    int endingSignal = 0;
    int exitStatus = 0;
    try {
        vureroz::runProgram(argumentText, *console);
    } catch (const vureroz::ProgramEnd& end) {
        endingSignal = end.signal;
        exitStatus = end.exitStatus;
    }
    console->restore();
    if (endingSignal != 0) {
        // Ended from outside: leave as the signal's default action would, so
        // the parent sees what happened.
        std::signal(endingSignal, SIG_DFL);
        std::raise(endingSignal);
    }
    return exitStatus;
}
