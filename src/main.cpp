#include <csignal>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/run_time_error.h"
#include "editor/program_driver.h"
#include "editor/script_commands.h"
#include "terminal/posix_terminal.h"

int main(int argc, char** argv) {
    // The script forms never touch the terminal.
    if (const std::string_view form = argc > 1 ? argv[1] : "";
        form == "--print" || form == "--json" || form == "--set") {
        return vureroz::runScriptCommand({argv + 1, argv + argc}, std::cout, std::cerr);
    }

    // The editor takes one command-line tail; separate arguments are joined
    // by single blanks to form it.
    std::string argumentText;
    for (int index = 1; index < argc; ++index) {
        if (index > 1) argumentText.push_back(' ');
        argumentText.append(argv[index]);
    }

    vureroz::PosixTerminal terminal;
    int endingSignal = 0;
    try {
        vureroz::runProgram(argumentText, terminal);
    } catch (const vureroz::ProgramEnd& end) {
        endingSignal = end.signal;
    }
    terminal.restore();
    if (endingSignal != 0) {
        // Ended from outside: leave as the signal's default action would, so
        // the parent sees what happened.
        std::signal(endingSignal, SIG_DFL);
        std::raise(endingSignal);
    }
    return 0;
}
