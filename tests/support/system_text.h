#pragma once

#include <string>

namespace vureroz::testing {

// The platform's own text for a file that is not there, as a cause tells it
// after the path: each platform words it in its own way.
std::string missingFileText();

}  // namespace vureroz::testing
