// The first steps of a newcomer, as the README and the design notes give
// them: a player who follows them leaves the repository's sample alone and
// meets the terminal's size before the editor, a contributor finds the quick
// loop, and the page builds without the whole toolchain.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/repository_files.h"

namespace vureroz {
namespace {

using testing::linesOf;
using testing::repositoryFile;

// Only the forms that read a file may be shown on the tracked sample: a
// player who copies the line must not change it.
TEST(FirstSteps, noCommandChangesTheRepositorysSample) {
    static const std::regex onTheSample("vureroz(\\.exe)? [^`]*examples/hero\\.voq");
    static const std::regex readingForm("--(print|diff)\\b");
    for (const char* document : {"README.md", "docs/DESIGN.md", "docs/VUREROZ.TXT"}) {
        for (const std::string& line : linesOf(repositoryFile(document))) {
            if (std::regex_search(line, onTheSample)) {
                EXPECT_TRUE(std::regex_search(line, readingForm)) << document << ": " << line;
            }
        }
    }
}

TEST(FirstSteps, theReadmeAsksForThirtyRowsBeforeTheEditorStarts) {
    const std::string readme = repositoryFile("README.md");
    const std::size_t rows = readme.find("30 rows");
    const std::size_t start = readme.find("build/vureroz ");
    ASSERT_NE(start, std::string::npos);
    EXPECT_LT(rows, start);
}

TEST(FirstSteps, theQuickLoopStandsBesideTheWholeRun) {
    for (const char* document : {"README.md", "docs/DESIGN.md"}) {
        const std::string text = repositoryFile(document);
        EXPECT_NE(text.find("ctest --preset default"), std::string::npos) << document;
        EXPECT_NE(text.find("bash scripts/test.sh"), std::string::npos) << document;
    }
}

// What the page needs, and nothing of the Windows, package and browser tests.
TEST(FirstSteps, thePageBuildsAfterItsOwnInstall) {
    std::string pageLine;
    for (const std::string& line : linesOf(repositoryFile("README.md"))) {
        if (line.find("cmake --preset web") != std::string::npos) pageLine = line;
    }
    ASSERT_FALSE(pageLine.empty()) << "no line that builds the page";
    EXPECT_TRUE(pageLine.starts_with("bash scripts/install-web-deps.sh && npm ci && "))
        << pageLine;
    const std::string script = repositoryFile("scripts/install-web-deps.sh");
    for (const char* package : {"emscripten", "nodejs", "npm", "cmake", "ninja-build"}) {
        EXPECT_NE(script.find(package), std::string::npos) << package;
    }
    for (const char* heavy : {"wine", "mingw", "chromium", "lintian"}) {
        EXPECT_EQ(script.find(heavy), std::string::npos) << heavy;
    }
}

// A preset's name that names a build type names its own.
TEST(FirstSteps, presetNamesTellTheirBuildType) {
    static const std::regex buildType("\\b(Release|Debug|RelWithDebInfo|MinSizeRel)\\b");
    const auto presets = nlohmann::json::parse(repositoryFile("CMakePresets.json"));
    for (const auto& preset : presets.at("configurePresets")) {
        const std::string name = preset.value("displayName", "");
        const std::string type =
            preset.value("cacheVariables", nlohmann::json::object()).value("CMAKE_BUILD_TYPE", "");
        for (std::sregex_iterator named(name.begin(), name.end(), buildType), end; named != end;
             ++named) {
            EXPECT_EQ(named->str(), type) << preset.at("name") << ": " << name;
        }
    }
}

}  // namespace
}  // namespace vureroz
