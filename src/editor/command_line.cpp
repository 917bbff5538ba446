#include "editor/command_line.h"

#include <algorithm>

#include "console/run_time_error.h"
#include "console/visible_text.h"
#include "editor/script_commands.h"

#ifndef VUREROZ_VERSION
#error "VUREROZ_VERSION comes from project(VERSION) in CMakeLists.txt"
#endif

namespace vureroz {

namespace {

using Form = CommandLine::Form;

constexpr std::string_view kEndOfOptions = "--";

const OptionRow kOptions[] = {
    {"-h", Form::Help},         {"--help", Form::Help},    {"--version", Form::Version},
    {"--print", Form::Script},  {"--json", Form::Script},  {"--set", Form::Script},
};

constexpr std::string_view kHelp =
    "Usage: vureroz FILE\n"
    "       vureroz [?]\n"
    "       vureroz --print [--json] FILE\n"
    "       vureroz --set FIELD=VALUE [FIELD=VALUE ...] FILE\n"
    "       vureroz -h | --help | --version\n"
    "\n"
    "Edits the character file FILE of the game VOQ on a terminal of at least\n"
    "30 rows by 80 columns. The arguments are joined by blanks into one path,\n"
    "matched without regard to case; a missing FILE is created. Without FILE,\n"
    "or with \"?\", the command line syntax is shown.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n"
    "  --             end the options: what follows names the file, even when\n"
    "                 it starts with \"--\"\n"
    "\n"
    "Without the screen (input and output may be pipes; FILE must exist):\n"
    "  --print FILE          one line per item: number, field name, value\n"
    "  --print --json FILE   the items as one JSON object on one line\n"
    "  --set FIELD=VALUE ... FILE\n"
    "                        FIELD is an item number (1 to 29) or a field\n"
    "                        name; each VALUE is read as at \"New value? \",\n"
    "                        and the whole record is stored as a save would,\n"
    "                        all or nothing\n"
    "\n"
    "Examples:\n"
    "  vureroz hero.voq\n"
    "  vureroz --print hero.voq\n"
    "  vureroz --print --json hero.voq\n"
    "  vureroz --set CurrentStrength=18 15=25600 hero.voq\n"
    "\n"
    "Exit status: 0 done; 1 an error, told on standard error; 2 a wrong\n"
    "command line. More in vureroz(1) and in the guide VUREROZ.TXT.\n";

constexpr std::string_view kVersion = "vureroz " VUREROZ_VERSION;

const OptionRow* findOption(std::string_view argument) {
    const auto row = std::find_if(std::begin(kOptions), std::end(kOptions),
                                  [argument](const OptionRow& r) { return r.spelling == argument; });
    return row == std::end(kOptions) ? nullptr : row;
}

CommandLine refused(std::string refusal) {
    CommandLine commandLine;
    commandLine.form = Form::Refused;
    commandLine.refusal = std::move(refusal) + "; try 'vureroz --help'";
    return commandLine;
}

CommandLine ofForm(Form form) {
    CommandLine commandLine;
    commandLine.form = form;
    return commandLine;
}

}  // namespace

std::span<const OptionRow> options() {
    return kOptions;
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    // The script forms take their own arguments, FIELD=VALUE pairs among them.
    if (!arguments.empty()) {
        const OptionRow* first = findOption(arguments.front());
        if (first != nullptr && first->form == Form::Script) {
            CommandLine commandLine = ofForm(Form::Script);
            commandLine.arguments = arguments;
            return commandLine;
        }
    }

    CommandLine commandLine;
    bool optionsEnded = false;
    bool firstWord = true;
    for (const std::string& argument : arguments) {
        if (!optionsEnded && argument == kEndOfOptions) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded) {
            if (const OptionRow* option = findOption(argument)) {
                if (option->form != Form::Script) return ofForm(option->form);
                return refused(argument + " must be the first argument");
            }
            if (argument.starts_with("--")) {
                return refused("unknown option '" + visibleText(argument) + "'");
            }
        }
        if (!firstWord) commandLine.argumentText.push_back(' ');
        commandLine.argumentText.append(argument);
        firstWord = false;
    }
    return commandLine;
}

int runWithoutScreen(const CommandLine& commandLine, TextOutput& out, TextOutput& err) {
    bool written = false;
    switch (commandLine.form) {
    case Form::Script:
        return runScriptCommand(commandLine.arguments, out, err);
    case Form::Refused:
        err.write("vureroz: " + visibleText(commandLine.refusal) + '\n');
        return kExitRefused;
    case Form::Help:
        written = out.write(kHelp);
        break;
    case Form::Version:
        written = out.write(std::string(kVersion) + '\n');
        break;
    case Form::Edit:
        err.write("vureroz: the editor needs the screen\n");
        return kExitRefused;
    }
    // A help sent to a full disk or a closed descriptor must not pass for done.
    if (!written) {
        err.write("vureroz: standard output: the text could not be written\n");
        return kExitFailed;
    }
    return kExitDone;
}

std::string_view versionText() {
    return kVersion;
}

std::string_view helpText() {
    return kHelp;
}

}  // namespace vureroz
