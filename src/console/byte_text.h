#pragma once

#include <string>

namespace vureroz {

// A text of bytes in the console's character set; it may hold NUL.
using ByteText = std::string;

}  // namespace vureroz
