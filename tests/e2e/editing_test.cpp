// Editing a copy of the sample character as a user would, and breaking off,
// seen on a real pseudo-terminal; the files are checked byte for byte.

#include <cctype>
#include <string>
#include <vector>

#include "e2e/session_test.h"

namespace vureroz::e2e {
namespace {

namespace fs = std::filesystem;


constexpr const char* kPrompt = "  Edit which? (0 to save and quit, 100 to quit without saving)";

fs::path samplePath() { return fs::path(VUREROZ_EXAMPLES) / "hero.voq"; }

// A menu row of the left block with the right block's item beside it.
std::string besideRight(std::string left, const std::string& right) {
    left.resize(41, ' ');
    return left + right;
}

std::string lowerCase(std::string text) {
    for (char& letter : text) letter = static_cast<char>(std::tolower(letter));
    return text;
}

// The file's bytes at the given offsets, from its start.
struct Placed {
    std::size_t offset;
    std::string bytes;
};

std::string word(int value) {
    return {static_cast<char>(value % 256), static_cast<char>(value / 256)};
}

std::string bytesOf(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) bytes.push_back(static_cast<char>(value));
    return bytes;
}

// Offsets whose bytes differ from the expected ones, as "150: 44 not 45; ".
std::string placedDifferences(const std::string& file, const std::vector<Placed>& expected) {
    std::string differences;
    for (const Placed& placed : expected) {
        for (std::size_t index = 0; index < placed.bytes.size(); ++index) {
            const std::size_t offset = placed.offset + index;
            const int wanted = static_cast<unsigned char>(placed.bytes[index]);
            const int found = offset < file.size() ? static_cast<unsigned char>(file[offset]) : -1;
            if (found != wanted) {
                differences += std::to_string(offset) + ": " + std::to_string(found) + " not " +
                               std::to_string(wanted) + "; ";
            }
        }
    }
    return differences;
}

TEST_F(SessionTest, EditsRenamesAndSavesIntoANewFile) {
    const fs::path original = directory() / "hero.voq";
    fs::copy_file(samplePath(), original);
    const std::string sample = fileContents(samplePath());
    // The program upper-cases its argument; the file is found without regard to case.
    TerminalSession& terminal = startProgram({"hero.voq"});
    ASSERT_TRUE(terminal.waitForText(22, "Edit which?"));

    terminal.send("12\r");
    ASSERT_TRUE(terminal.waitForText(24, "New value?"));
    EXPECT_EQ(terminal.rowText(23), "12. Maximum Hitpoints:  52");
    EXPECT_EQ(terminal.cursor().column, 12);
    terminal.send("300\r");
    // The maximum raises the current hit points with it.
    const std::string raisedCurrent =
        besideRight("10. Current Hitpoints     300", "29. Detect Monsters? (lvl) 0");
    ASSERT_TRUE(terminal.waitForText(10, raisedCurrent));
    EXPECT_EQ(terminal.rowText(10), raisedCurrent);
    EXPECT_EQ(terminal.rowText(12), "12. Maximum Hitpoints     300");
    EXPECT_EQ(terminal.rowText(11), "11. Current Mana          20");
    EXPECT_EQ(terminal.rowText(22), kPrompt);

    terminal.send("1\r");
    ASSERT_TRUE(terminal.waitForText(2, "What name do you want to have?"));
    EXPECT_EQ(terminal.rowText(1), "Current name: Aldric the Bold");
    EXPECT_EQ(columnsOffColour(terminal, 1, 1, 14, kMagenta), "");
    EXPECT_EQ(columnsOffColour(terminal, 1, 15, 80, kLightBlue), "");
    EXPECT_EQ(columnsOffColour(terminal, 2, 1, 80, kMagenta), "");
    // The blank shows but is not taken into the name.
    terminal.send("Zo ra");
    ASSERT_TRUE(terminal.waitForText(3, "  Zo ra"));
    EXPECT_EQ(terminal.rowText(3), "  Zo ra");
    EXPECT_EQ(columnsOffColour(terminal, 3, 1, 80, kLightGreen), "");
    EXPECT_FALSE(terminal.cursor().visible);

    terminal.send("\r");
    EXPECT_FALSE(terminal.waitForText(22, "Edit which?", Milliseconds{300}))
        << "the menu waits for one more key after Enter";
    EXPECT_EQ(fileContents(original), sample) << "the name is written after that key";
    terminal.send("x");
    ASSERT_TRUE(terminal.waitForText(22, "Edit which?"));
    EXPECT_EQ(terminal.rowText(1), " Character Name        Zora");
    EXPECT_EQ(terminal.rowText(12), "12. Maximum Hitpoints     300");
    // Written at once, before any save, over the start of the old name only.
    std::string renamed = sample;
    renamed.replace(256, 5, std::string("Zora\0", 5));
    EXPECT_EQ(fileContents(original), renamed);

    terminal.send("0\r");
    ASSERT_TRUE(terminal.waitForText(1, "Save as different file?"));
    terminal.send("y");
    ASSERT_TRUE(terminal.waitForText(2, "Please enter the filename you wish to use. ?"));
    terminal.send("Copy.voq\r");
    EXPECT_TRUE(terminal.waitForExit().exitedWith(0));
    EXPECT_EQ(terminal.screenBeforeLastErase().rowText(3), "Saving...   Done.");
    expectTerminalRestored();

    EXPECT_EQ(fileContents(original), renamed) << "a save into another file leaves this one";
    const fs::path backup = directory() / "hero.voq.bak";
    EXPECT_EQ(fileContents(backup), sample) << "the backup holds the file as the run found it";
    std::vector<fs::path> copies;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory())) {
        if (entry.path() != original && entry.path() != backup) copies.push_back(entry.path());
    }
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(lowerCase(copies[0].filename().string()), "copy.voq");
    const std::string copy = fileContents(copies[0]);
    const std::vector<Placed> layout{
        {128, bytesOf({16, 12, 15, 14, 18, 13, 16, 15})},
        // Words in file order: items 10, 12, 11, 13, 14.
        {148, word(300)}, {150, word(300)}, {152, word(20)}, {154, word(30)}, {156, word(7)},
        // Experience 25600 = 232 + 256 * 18 + 5190 * 4.
        {158, bytesOf({232, 18, 4})},
        {166, word(6)}, {168, word(9)}, {170, word(5)}, {172, word(10)}, {174, word(12)},
        {256, std::string("Zora\0", 5)},
        {336, bytesOf({2})}, {338, bytesOf({1})}, {340, bytesOf({3})}, {346, bytesOf({0})},
        {354, bytesOf({2})}, {356, bytesOf({1})}, {358, bytesOf({4})}, {360, bytesOf({1})},
        {378, bytesOf({0})},
    };
    EXPECT_EQ(placedDifferences(copy, layout), "");
    // Everything else is the renamed original: the copy is a whole character.
    std::string whole = renamed;
    for (const Placed& placed : layout) whole.replace(placed.offset, placed.bytes.size(), placed.bytes);
    EXPECT_EQ(copy.size(), sample.size());
    EXPECT_TRUE(copy == whole);
}

// The editing keys as xterm sends them, through the decoder and the line
// editor: each one changes where the next digit goes, so a key that moved
// wrongly or did nothing gives another number.
TEST_F(SessionTest, TheEditingKeysOfAPcKeyboardEditTheLine) {
    copySample("SAMPLE.VOQ");
    TerminalSession& terminal = startProgram({"SAMPLE.VOQ"});
    ASSERT_TRUE(terminal.waitForText(22, "Edit which?"));
    terminal.send("12\r");
    ASSERT_TRUE(terminal.waitForText(24, "New value?"));
    terminal.send("1 23 4");
    ASSERT_TRUE(terminal.waitForText(24, "New value? 1 23 4"));
    const std::string home = "\x1b[H", end = "\x1b[F", del = "\x1b[3~";
    const std::string ctrlLeft = "\x1b[1;5D", ctrlRight = "\x1b[1;5C";
    // " 23 4", then " 23 9", " 73 9", " 73 5".
    terminal.send(home + del + end + ctrlLeft + "9" + ctrlLeft + ctrlLeft + "7" + ctrlRight + "5");
    EXPECT_TRUE(terminal.waitFor([&] { return terminal.rowText(24) == "New value?  73 5"; }))
        << terminal.rowText(24);
    terminal.send("\r");
    EXPECT_TRUE(terminal.waitForText(12, "12. Maximum Hitpoints     735")) << terminal.rowText(12);
    terminal.send("100\r");
    EXPECT_TRUE(terminal.waitForExit().exitedWith(0));
}

struct BreakCase {
    const char* name;
    const char* before;  // keys that lead to the line input
    int row;             // where that line input is asked
    const char* prompt;  // as the row shows it before typing
    const char* typed;
};

void PrintTo(const BreakCase& broken, std::ostream* out) { *out << broken.name; }

class BreakTest : public SessionTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BreakTest, EndsAfterAKeyWithTheFileUntouched) {
    const BreakCase& broken = GetParam();
    const fs::path file = directory() / "HERO.VOQ";
    fs::copy_file(samplePath(), file);
    TerminalSession& terminal = startProgram({"HERO.VOQ"});
    ASSERT_TRUE(terminal.waitForText(22, "Edit which?"));
    terminal.send(broken.before);
    const std::string shownPrompt(broken.prompt);
    ASSERT_TRUE(terminal.waitForText(broken.row, shownPrompt.substr(0, shownPrompt.size() - 1)));

    terminal.send(broken.typed);
    ASSERT_TRUE(terminal.waitForText(broken.row, broken.typed));
    // The cursor stands inside the text: the break goes behind all of it.
    terminal.send("\x1b[D\x1b[D\x03");
    ASSERT_TRUE(terminal.waitForText(broken.row + 1, "Hit any key to return to system"));
    EXPECT_EQ(terminal.rowText(broken.row),
              std::string(broken.prompt) + broken.typed + "*Break*");
    EXPECT_EQ(terminal.rowText(broken.row + 1), "Hit any key to return to system");

    EXPECT_TRUE(terminal.pressUntilExit("x").exitedWith(0));
    expectTerminalRestored();
    EXPECT_EQ(fileContents(file), fileContents(samplePath()));
}

INSTANTIATE_TEST_SUITE_P(
    Editing, BreakTest,
    ::testing::Values(BreakCase{"AtTheMenu", "", 22, kPrompt, "12"},
                      BreakCase{"AtNewValue", "12\r", 24, "New value? ", "77"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vureroz::e2e

namespace vureroz::e2e {
namespace {

// Another name for the file the editor has open, made in the test's directory;
// the save dialogue is given it.
struct OtherNameCase {
    const char* name;
    std::string (*make)(const fs::path& directory);
};

void PrintTo(const OtherNameCase& other, std::ostream* out) { *out << other.name; }

class OtherNameTest : public SessionTest, public ::testing::WithParamInterface<OtherNameCase> {};

// Once per file per run means the file, whatever its name: a save under
// another name for it keeps the backup of the file as the run found it.
TEST_P(OtherNameTest, KeepsTheBackupOfTheFileAsTheRunFoundIt) {
    const fs::path original = directory() / "hero.voq";
    fs::copy_file(samplePath(), original);
    const std::string sample = fileContents(original);
    const std::string otherName = GetParam().make(directory());
    TerminalSession& terminal = startProgram({"hero.voq"});
    ASSERT_TRUE(terminal.waitForText(22, "Edit which?"));
    terminal.send("1\r");
    ASSERT_TRUE(terminal.waitForText(2, "What name do you want to have?"));
    terminal.send("Bob\r");
    terminal.send("x");
    ASSERT_TRUE(terminal.waitForText(1, " Character Name        Bob"));
    terminal.send("0\r");
    ASSERT_TRUE(terminal.waitForText(1, "Save as different file?"));
    terminal.send("y");
    ASSERT_TRUE(terminal.waitForText(2, "Please enter the filename you wish to use. ?"));
    terminal.send(otherName + "\r");
    EXPECT_TRUE(terminal.waitForExit().exitedWith(0));
    EXPECT_EQ(terminal.screenBeforeLastErase().rowText(3), "Saving...   Done.");

    std::vector<std::string> backups;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory())) {
        if (entry.path().extension() == ".bak") backups.push_back(entry.path().filename());
    }
    EXPECT_EQ(backups, std::vector<std::string>{"hero.voq.bak"});
    EXPECT_TRUE(fileContents(directory() / "hero.voq.bak") == sample);
    EXPECT_EQ(fileContents(original).substr(256, 4), std::string("Bob\0", 4));
}

INSTANTIATE_TEST_SUITE_P(
    Backup, OtherNameTest,
    ::testing::Values(
        OtherNameCase{"dot_slash", [](const fs::path&) { return std::string("./hero.voq"); }},
        OtherNameCase{"absolute",
                      [](const fs::path& d) { return (d / "hero.voq").string(); }},
        OtherNameCase{"hard_link",
                      [](const fs::path& d) {
                          fs::create_hard_link(d / "hero.voq", d / "hard.voq");
                          return std::string("hard.voq");
                      }},
        OtherNameCase{"symbolic_link",
                      [](const fs::path& d) {
                          fs::create_symlink("hero.voq", d / "soft.voq");
                          return std::string("soft.voq");
                      }}),
    [](const ::testing::TestParamInfo<OtherNameCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vureroz::e2e
