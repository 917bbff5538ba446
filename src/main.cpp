#include <string>

#include "console/run_time_error.h"
#include "editor/program_driver.h"
#include "terminal/posix_terminal.h"

int main(int argc, char** argv) {
    // The editor takes one command-line tail; separate arguments are joined
    // by single blanks to form it.
    std::string argumentText;
    for (int index = 1; index < argc; ++index) {
        if (index > 1) argumentText.push_back(' ');
        argumentText.append(argv[index]);
    }

    vureroz::PosixTerminal terminal;
    vureroz::ProgramEnd end;
    try {
        vureroz::runProgram(argumentText, terminal);
    } catch (const vureroz::ProgramEnd& caught) {
        end = caught;
    }
    return vureroz::finishProgram(terminal, end);
}
