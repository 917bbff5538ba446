#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace vureroz::testing {

// The names in a folder, in the case they have there, sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace vureroz::testing
