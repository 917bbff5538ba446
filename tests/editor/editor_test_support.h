/*
 * Gives the editor tests scratch files and a screen they can compare as text. A TemporaryDirectory
 * hands out paths that stay usable only while the object lives, and the byte helpers read or
 * replace whole files. Rows become strings through rowOf, and screenDump puts a number and a bar
 * before each, so a search for "|Saving..." matches only at the start of a row.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/cell_grid.h"
#include "console/keystroke.h"
#include "support/temporary_directory.h"

namespace vureroz::testing {

// A fresh directory for one test, removed with it.
class TemporaryDirectory {
public:
    TemporaryDirectory() : path_(makeTemporaryDirectory("vureroz-")) {}
    ~TemporaryDirectory() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::vector<unsigned char> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A row as text without its trailing blanks; NUL cells stay NUL.
inline std::string rowOf(const CellGrid& grid, int row) {
    std::string text = grid.rowText(row);
    // On a blank row the search gives npos, and adding 1 wraps it to 0, so the whole text is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

inline std::string screenDump(const CellGrid& grid) {
    std::string dump;
    for (int row = 1; row <= kGridRows; ++row) {
        std::string text = rowOf(grid, row);
        // Control bytes, NUL included, become visible and cannot break a row in two.
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 32) c = '~';
        dump += std::to_string(row) + "|" + text + "\n";
    }
    return dump;
}

constexpr Keystroke kEnterKey = Keystroke::character(13);
constexpr Keystroke kBackspaceKey = Keystroke::character(8);

}  // namespace vureroz::testing
