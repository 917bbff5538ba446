#pragma once

// What the tests of the script commands share: a character laid out by
// offsets, a run of a command on string streams, a directory per test.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/character_bytes.h"
#include "editor/editor_test_support.h"
#include "editor/scripts/script_commands.h"
#include "platform/platform.h"

namespace vureroz::testing {

using Arguments = std::vector<std::string>;

struct ScriptRun {
    int status;
    std::string out;
    std::string err;
};

// `input` is what standard input holds; `characters` what standard output
// may be sent.
inline ScriptRun runScript(const Arguments& arguments, const RunSettings& settings = {},
                           const std::string& input = {},
                           CharacterSet characters = CharacterSet::Utf8) {
    StringInput in(input);
    StringOutput out(characters);
    StringOutput err;
    const int status = runScriptCommand(arguments, settings, platformFileSystem(), in, out, err);
    return {status, out.str(), err.str()};
}

class ScriptCommands : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return directory_ / name; }
    std::string character(const std::string& name, const CharacterBytes& image = {}) const {
        writeFileBytes(file(name), image.bytes);
        return file(name);
    }

    TemporaryDirectory directory_;
};

}  // namespace vureroz::testing
