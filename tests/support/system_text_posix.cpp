#include <cerrno>
#include <cstring>

#include "support/system_text.h"

namespace vureroz::testing {

std::string missingFileText() { return std::strerror(ENOENT); }

}  // namespace vureroz::testing
