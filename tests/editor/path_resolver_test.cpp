#include "editor/path_resolver.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "console/run_time_error.h"

namespace vureroz {
namespace {

namespace fs = std::filesystem;

struct PathCase {
    std::string path;
    bool accepted;
    friend void PrintTo(const PathCase& c, std::ostream* out) { *out << '"' << c.path << '"'; }
};

class CheckPathText : public ::testing::TestWithParam<PathCase> {};

TEST_P(CheckPathText, AcceptsOnlyPathsTheFileSystemTakes) {
    const PathCase& c = GetParam();
    if (c.accepted) {
        EXPECT_NO_THROW(checkPathText(c.path));
    } else {
        EXPECT_THROW(checkPathText(c.path), RunTimeError);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CheckPathText,
    ::testing::Values(PathCase{"HERO.VOQ", true}, PathCase{"C:HERO.VOQ", true},
                      PathCase{"c:\\SAVES\\HERO.VOQ", true}, PathCase{"saves/hero.voq", true},
                      PathCase{"  two blanks  ", true}, PathCase{"\x80\xff.VOQ", true},
                      PathCase{"~!@#$%^&()-_'{}.`", true}, PathCase{"", false},
                      PathCase{"*.VOQ", false}, PathCase{"HERO?.VOQ", false},
                      PathCase{"A\"B", false}, PathCase{"A+B", false}, PathCase{"A,B", false},
                      PathCase{"A;B", false}, PathCase{"A<B", false}, PathCase{"A=B", false},
                      PathCase{"A>B", false}, PathCase{"A[B", false}, PathCase{"A]B", false},
                      PathCase{"A|B", false}, PathCase{"HERO:", false}, PathCase{"1:HERO", false},
                      PathCase{":HERO", false}, PathCase{"C:D:HERO", false},
                      PathCase{"A\tB", false}, PathCase{std::string("A\0B", 3), false},
                      PathCase{"A\x1f", false}, PathCase{"A\x7f" "B", false}));

// A directory tree under a fresh temporary directory.
class ResolvePath : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "resolve-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    void makeFile(const std::string& relative) {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative) << "x";
    }
    std::string at(const std::string& relative) const { return (root_ / relative).string(); }

    fs::path root_;
};

TEST_F(ResolvePath, MatchesEachComponentWithoutRegardToCase) {
    makeFile("saves/Hero.voq");
    makeFile("saves/hero.VOQ");
    makeFile("saves/HERO.voq");
    makeFile("saves/exact.voq");
    makeFile("saves/EXACT.voq");
    makeFile("saves/Deep/Inner/one.voq");

    struct Case {
        std::string typed;
        std::string found;
    };
    const Case cases[] = {
        {"saves/exact.voq", "saves/exact.voq"},         // the exact spelling wins
        {"saves/EXACT.voq", "saves/EXACT.voq"},
        {"SAVES/EXACT.VOQ", "saves/EXACT.voq"},         // several: first in byte order
        {"saves/hero.voq", "saves/HERO.voq"},
        {"SAVES/DEEP/INNER/ONE.VOQ", "saves/Deep/Inner/one.voq"},
        {"saves\\deep\\inner\\ONE.VOQ", "saves/Deep/Inner/one.voq"},
        {"saves  /deep/inner/one.voq  ", "saves/Deep/Inner/one.voq"},
    };
    for (const Case& c : cases) {
        const ResolvedPath resolved = resolvePath(at(c.typed), at(c.typed));
        EXPECT_EQ(resolved.path, at(c.found)) << c.typed;
        EXPECT_TRUE(resolved.exists) << c.typed;
    }
}

TEST_F(ResolvePath, DropsADriveLetter) {
    makeFile("hero.voq");
    const std::string typed = "C:" + at("HERO.VOQ");
    EXPECT_EQ(resolvePath(typed, typed).path, at("hero.voq"));
}

TEST_F(ResolvePath, NewFileTakesTheCreationSpelling) {
    makeFile("saves/other.voq");
    const ResolvedPath given = resolvePath(at("SAVES/NEW.VOQ"), at("SAVES/New.voq"));
    EXPECT_FALSE(given.exists);
    EXPECT_EQ(given.path, at("saves/New.voq"));
    EXPECT_EQ(resolvePath(at("SAVES/NEW.VOQ  "), at("saves/New.voq  ")).path, at("saves/New.voq"));

    // A spelling that is not the same path is ignored.
    EXPECT_EQ(resolvePath(at("SAVES/NEW.VOQ"), at("SAVES/Old.voq")).path, at("saves/NEW.VOQ"));
}

TEST_F(ResolvePath, TheTypedSpellingIsLookedUpFirst) {
    makeFile("saves/t.voq");
    makeFile("saves/T.VOQ");
    EXPECT_EQ(resolvePath(at("SAVES/T.VOQ"), at("saves/t.voq")).path, at("saves/t.voq"));
    EXPECT_EQ(resolvePath(at("SAVES/T.VOQ"), at("SAVES/T.VOQ")).path, at("saves/T.VOQ"));
}

TEST_F(ResolvePath, EmptyOrBlankComponentsRaise) {
    makeFile("saves/hero.voq");
    for (std::string typed : {"saves/", "saves\\", "saves//hero.voq", "saves/ /hero.voq"}) {
        EXPECT_THROW(resolvePath(at(typed), at(typed)), RunTimeError) << typed;
    }
}

TEST_F(ResolvePath, MissingDirectoryRaises) {
    makeFile("saves/hero.voq");
    EXPECT_THROW(resolvePath(at("nowhere/hero.voq"), at("nowhere/hero.voq")), RunTimeError);
    EXPECT_THROW(resolvePath(at("saves/no/hero.voq"), at("saves/no/hero.voq")), RunTimeError);
    EXPECT_THROW(resolvePath("C:", "C:"), RunTimeError);
}

TEST(EqualsIgnoringCase, FoldsOnlyTheLettersAToZ) {
    EXPECT_TRUE(equalsIgnoringCase("Hero.Voq", "HERO.VOQ"));
    EXPECT_FALSE(equalsIgnoringCase("HERO", "HER"));
    EXPECT_FALSE(equalsIgnoringCase("\xe4", "\xc4"));
    EXPECT_FALSE(equalsIgnoringCase("[", "{"));
}

}  // namespace
}  // namespace vureroz
