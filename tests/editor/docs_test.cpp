// The user guide and the manual page against the program: the tables they
// print are the program's own tables, and the ranges they give are the ones
// the editor and the save keep.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console/line_input.h"
#include "console/run_time_error.h"
#include "console/text_screen.h"
#include "editor/character_file.h"
#include "editor/command_line.h"
#include "editor/editor_test_support.h"
#include "editor/field_editor.h"
#include "editor/field_table.h"
#include "editor/name_editor.h"
#include "support/scripted_device.h"

namespace vureroz {
namespace {

std::string readDocument(const std::string& name) {
    std::ifstream in(std::string(VUREROZ_DOCS) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The menu label as a player reads it: without its number and its padding.
std::string menuWords(const FieldRow& row) {
    static const std::regex number("^[0-9]+\\. ");
    return trimmed(std::regex_replace(std::string(row.menuLabel), number, ""));
}

int widthOf(Encoding encoding) {
    switch (encoding) {
    case Encoding::Byte: return 1;
    case Encoding::Word: return 2;
    case Encoding::ExperienceTriple: return 3;
    case Encoding::Name: return static_cast<int>(NameEditor::kLongestName) + 1;
    }
    return 0;
}

std::string storedAs(Encoding encoding) {
    switch (encoding) {
    case Encoding::Byte: return "1 byte";
    case Encoding::Word: return "2 bytes";
    case Encoding::ExperienceTriple: return "3 bytes";
    case Encoding::Name: return "text + NUL";
    }
    return {};
}

std::string positionsOf(const FieldRow& row) {
    const int width = widthOf(row.encoding);
    if (width == 1) return std::to_string(row.position);
    return std::to_string(row.position) + "-" + std::to_string(row.position + width - 1);
}

std::string format(const char* pattern, int item, const std::string& a, const std::string& b = {},
                   const std::string& c = {}) {
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, pattern, item, a.c_str(), b.c_str(), c.c_str());
    return buffer;
}

// The rest of the guide's line that starts with the prefix, if one does.
std::optional<std::string> restOfLine(const std::vector<std::string>& lines,
                                      const std::string& prefix) {
    for (const std::string& line : lines) {
        if (line.starts_with(prefix)) return line.substr(prefix.size());
    }
    return std::nullopt;
}

// What a player gets typing the value at "New value? " and saving: true when
// the file takes it, false at the error notice.
bool editorKeeps(int item, long long value) {
    testing::TemporaryDirectory directory;
    testing::ScriptedDevice device;
    TextScreen screen(device);
    screen.setUpGrid();
    LineInput input(screen);
    CharacterRecord record;
    record.CharacterName = ByteText(1, '\0');
    device.typeText(std::to_string(value) + "\r");
    try {
        FieldEditor(screen, input).edit(item, record);
        CharacterFile file;
        file.store(directory / "C.VOQ", record);
        return true;
    } catch (const RunTimeError&) {
        return false;
    }
}

TEST(UserGuide, isPlainTextOfAtMostEightyColumns) {
    const std::string guide = readDocument("VUREROZ.TXT");
    ASSERT_FALSE(guide.empty()) << "docs/VUREROZ.TXT";
    int number = 0;
    for (const std::string& line : linesOf(guide)) {
        ++number;
        EXPECT_LE(line.size(), 80u) << "line " << number;
        for (char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(byte >= 32 && byte < 127) << "line " << number << " byte " << int(byte);
        }
    }
}

TEST(UserGuide, listsEveryItemWithItsPlaceAndTheValuesKept) {
    const std::vector<std::string> lines = linesOf(readDocument("VUREROZ.TXT"));
    static const std::regex range("([0-9]+) to ([0-9]+)( characters)?");
    for (const FieldRow& row : FieldTable) {
        const std::string prefix = format("%6d  %-24s  %-8s  %-12s  ", row.item, menuWords(row),
                                          positionsOf(row), storedAs(row.encoding));
        const std::optional<std::string> rest = restOfLine(lines, prefix);
        ASSERT_TRUE(rest) << "no line \"" << prefix << "\"";
        std::smatch found;
        ASSERT_TRUE(std::regex_match(*rest, found, range)) << *rest;
        const long long low = std::stoll(found[1]);
        const long long high = std::stoll(found[2]);
        if (row.encoding == Encoding::Name) {
            EXPECT_EQ(low, 0);
            EXPECT_EQ(high, static_cast<long long>(NameEditor::kLongestName));
            continue;
        }
        EXPECT_TRUE(editorKeeps(row.item, low)) << "item " << row.item << ": " << low;
        EXPECT_TRUE(editorKeeps(row.item, high)) << "item " << row.item << ": " << high;
        EXPECT_FALSE(editorKeeps(row.item, low - 1)) << "item " << row.item << ": " << low - 1;
        EXPECT_FALSE(editorKeeps(row.item, high + 1)) << "item " << row.item << ": " << high + 1;
    }
}

TEST(UserGuide, namesEveryFieldWithTheQuestionTheEditorAsks) {
    const std::vector<std::string> lines = linesOf(readDocument("VUREROZ.TXT"));
    for (const FieldRow& row : FieldTable) {
        const std::string prefix = format("%6d  %-20s  ", row.item, std::string(row.field));
        const std::optional<std::string> rest = restOfLine(lines, prefix);
        ASSERT_TRUE(rest) << "no line \"" << prefix << "\"";
        if (!row.editorLabel.empty()) {
            EXPECT_EQ(*rest, trimmed(row.editorLabel));
        }
    }
}

TEST(Documents, nameEveryOption) {
    const std::string guide = readDocument("VUREROZ.TXT");
    const std::string manual = readDocument("vureroz.1");
    ASSERT_FALSE(manual.empty()) << "docs/vureroz.1";
    for (const OptionRow& option : options()) {
        const std::string spelling(option.spelling);
        // The manual page writes each hyphen as \- so that it is not broken.
        std::string roff;
        for (char c : spelling) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(guide.find(spelling), std::string::npos) << spelling << " in the guide";
        EXPECT_NE(manual.find(roff), std::string::npos) << roff << " in the manual page";
    }
}

}  // namespace
}  // namespace vureroz
