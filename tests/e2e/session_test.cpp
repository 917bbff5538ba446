/*
 * Gives each terminal test a fresh directory and a program running on a terminal in it.
 * startProgram puts the binary in front of the arguments and passes the command to start, which
 * stores the session that session() hands to later checks. A session must therefore exist before
 * expectTerminalRestored is called. TearDown prints the screen of a failed test while the session
 * is still alive.
 */
#include "e2e/session_test.h"

#include <stdlib.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

namespace vureroz::e2e {

TemporaryDirectory::TemporaryDirectory() {
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string, and path_
    // takes it only once the directory exists.
    std::string pattern = (std::filesystem::temp_directory_path() / "vureroz-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would terminate the whole test run.
    std::filesystem::remove_all(path_, ignored);
}

std::string fileContents(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::filesystem::path SessionTest::copySample(const std::string& name) const {
    const std::filesystem::path copy = directory() / name;
    std::filesystem::copy_file(std::filesystem::path(VUREROZ_EXAMPLES) / "hero.voq", copy);
    return copy;
}

void SessionTest::TearDown() {
    if (HasFailure() && session_) std::cout << session_->screenDump();
}

TerminalSession& SessionTest::start(SessionOptions options) {
    if (options.workingDirectory.empty()) options.workingDirectory = directory();
    // A second start destroys the previous session, so references returned earlier must not be
    // used after it.
    session_ = std::make_unique<TerminalSession>(std::move(options));
    return *session_;
}

TerminalSession& SessionTest::startProgram(std::vector<std::string> arguments, int rows,
                                           int columns, std::vector<std::string> environment) {
    std::vector<std::string> command{VUREROZ_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return start(
        SessionOptions{std::move(command), rows, columns, directory(), std::move(environment)});
}

void SessionTest::expectTerminalRestored() {
    TerminalSession& terminal = session();
    EXPECT_FALSE(terminal.onAlternateScreen());
    EXPECT_TRUE(terminal.cursor().visible);
    EXPECT_EQ(terminal.cursor().shape, CursorShape::Block);
    EXPECT_EQ(terminal.penColour(), std::nullopt);
    EXPECT_EQ(terminal.modeChanges(), "");
}

}  // namespace vureroz::e2e
