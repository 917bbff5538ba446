#pragma once

#include <filesystem>
#include <string_view>

namespace vureroz::testing {

// A directory made fresh under the system's temporary directory, its name
// the prefix and a random part. POSIX has mkdtemp for this, Windows nothing
// alike, so the tests of both use this.
std::filesystem::path makeTemporaryDirectory(std::string_view prefix);

}  // namespace vureroz::testing
