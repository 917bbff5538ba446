#pragma once

#include <string>
#include <vector>

#include "console/text_output.h"
#include "editor/run_settings.h"

namespace vureroz {

// The command line forms that read or change a character without the screen
// (--print, --print --json, --set). Takes every argument after the program's
// name, writes to the given streams only, and returns the exit status: 0 done,
// 1 refused or failed (one line on err, the file as it was), 2 a malformed
// command line.
int runScriptCommand(const std::vector<std::string>& arguments, const RunSettings& settings,
                     TextOutput& out, TextOutput& err);

}  // namespace vureroz
