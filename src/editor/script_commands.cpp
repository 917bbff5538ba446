#include "editor/script_commands.h"

#include <ostream>

namespace vureroz {

// Placeholder until the script forms are built; never lands as it is.
int runScriptCommand(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    err << "vureroz: this form is not available yet\n";
    return 2;
}

}  // namespace vureroz
