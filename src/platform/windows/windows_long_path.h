#pragma once

#include <string>
#include <string_view>

namespace vureroz {

// A path as the file system calls take it. One whose full form reaches
// MAX_PATH is given as that full form behind "\\?\" ("\\?\UNC\" for a
// share), which the system takes at any length, with or without the
// manifest's long path setting and the system's own. A shorter one, and one
// already in a system form ("\\?\", "\\.\"), goes as it is, so that devices
// and relative names keep their meaning.
std::wstring systemPath(std::wstring_view path);

}  // namespace vureroz
