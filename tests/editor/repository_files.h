#pragma once

// What the tests of the documents share: a file of the repository as text,
// and its lines.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace vureroz::testing {

// A file of the repository, by its path from the top.
inline std::string repositoryFile(const std::string& path) {
    std::ifstream in(std::string(VUREROZ_DOCS) + "/../" + path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace vureroz::testing
