#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/console_device.h"
#include "console/run_time_error.h"
#include "console/text_input.h"
#include "console/text_output.h"

namespace vureroz {

// What the entry point takes from the platform the program is built for;
// each platform has its own source file.

// The command line's arguments after the program's name, as bytes of the
// program's character set.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// The console the program runs on, and the platform's own way to end with it.
class PlatformConsole {
public:
    virtual ~PlatformConsole() = default;

    virtual ConsoleDevice& device() = 0;

    // The end of main: gives the console back, tells the cause on standard
    // error, and ends the process as the platform ends one stopped from
    // outside when that is what ended it; otherwise returns the exit status.
    virtual int finish(const ProgramEnd& end) = 0;
};

std::unique_ptr<PlatformConsole> openPlatformConsole();

// Standard input as the platform reads it, standard output and standard
// error as it writes text to them.
TextInput& standardInput();
TextOutput& standardOutput();
TextOutput& standardError();

}  // namespace vureroz
