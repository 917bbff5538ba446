#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/console_device.h"

namespace vureroz {

// What the entry point takes from the platform the program is built for;
// each platform has its own source file.

// The command line's arguments after the program's name, as bytes of the
// program's character set.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// The console the program runs on.
std::unique_ptr<ConsoleDevice> openPlatformConsole();

}  // namespace vureroz
