#include <iostream>
#include <string>
#include <vector>

#include "console/run_time_error.h"
#include "editor/command_line.h"
#include "editor/program_driver.h"
#include "terminal/posix_terminal.h"

int main(int argc, char** argv) {
    // The options, --help and the script forms among them, answer on the
    // standard streams and never touch the terminal.
    const vureroz::CommandLine commandLine =
        vureroz::parseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (commandLine.form != vureroz::CommandLine::Form::Edit) {
        return vureroz::runWithoutScreen(commandLine, std::cout, std::cerr);
    }

    vureroz::PosixTerminal terminal;
    vureroz::ProgramEnd end;
    try {
        vureroz::runProgram(commandLine.argumentText, terminal);
    } catch (const vureroz::ProgramEnd& caught) {
        end = caught;
    }
    return vureroz::finishProgram(terminal, end);
}
