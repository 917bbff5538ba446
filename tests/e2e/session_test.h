#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/terminal_session.h"

namespace vureroz::e2e {

// The colours the editor's screens use, as the terminal shows them.
inline const Rgb kMagenta{170, 0, 170};
inline const Rgb kLightBlue{85, 85, 255};
inline const Rgb kLightGreen{85, 255, 85};
inline const Rgb kLightCyan{85, 255, 255};
inline const Rgb kLightRed{255, 85, 85};

// A directory of its own for one test, removed afterwards.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The bytes of a file; empty when it cannot be read.
std::string fileContents(const std::filesystem::path& path);

// The columns first to last of a row that hold a glyph other than a blank in
// a colour other than the given one, as "3 4 "; empty when all agree.
template <typename Screen>
std::string columnsOffColour(const Screen& screen, int row, int first, int last,
                             std::optional<Rgb> colour) {
    std::string columns;
    for (int column = first; column <= last; ++column) {
        if (screen.glyph(row, column) != U' ' && screen.cellColour(row, column) != colour) {
            columns += std::to_string(column) + " ";
        }
    }
    return columns;
}

// Runs one session per test in a fresh directory and prints the screen when
// the test has failed, so a failure shows what the user would have seen.
class SessionTest : public ::testing::Test {
protected:
    void TearDown() override;

    TerminalSession& start(SessionOptions options);
    // The editor itself, with the arguments, in the test's directory.
    TerminalSession& startProgram(std::vector<std::string> arguments, int rows = 30,
                                  int columns = 80, std::vector<std::string> environment = {});
    TerminalSession& session() { return *session_; }
    const std::filesystem::path& directory() const { return directory_.path(); }
    // The sample character file, copied into the test's directory.
    std::filesystem::path copySample(const std::string& name) const;

    // Every end of the program must leave the terminal as it was found.
    void expectTerminalRestored();

private:
    TemporaryDirectory directory_;
    std::unique_ptr<TerminalSession> session_;
};

}  // namespace vureroz::e2e
