// The user guide and the manual page against the program: the tables they
// print are the program's own tables, and the ranges they give are the ones
// the editor and the save keep.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "console/line_input.h"
#include "console/run_time_error.h"
#include "console/text_screen.h"
#include "editor/storage/character_file.h"
#include "editor/scripts/command_line.h"
#include "editor/editor_test_support.h"
#include "editor/screens/field_editor.h"
#include "editor/model/field_table.h"
#include "editor/repository_files.h"
#include "editor/screens/name_editor.h"
#include "support/scripted_device.h"
#include "platform/platform.h"

namespace vureroz {
namespace {

using testing::linesOf;
using testing::repositoryFile;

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
        CharacterFile file(platformFileSystem());
        file.store(directory / "C.VOQ", record);
        return true;
    } catch (const RunTimeError&) {
        return false;
    }
}

TEST(UserGuide, isPlainTextOfAtMostEightyColumns) {
    const std::string guide = repositoryFile("docs/VUREROZ.TXT");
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
    const std::vector<std::string> lines = linesOf(repositoryFile("docs/VUREROZ.TXT"));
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
    const std::vector<std::string> lines = linesOf(repositoryFile("docs/VUREROZ.TXT"));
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
    const std::string guide = repositoryFile("docs/VUREROZ.TXT");
    const std::string manual = repositoryFile("docs/vureroz.1");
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

std::vector<std::string> synopsisLines() {
    return {synopsis().begin(), synopsis().end()};
}

std::string rightTrimmed(const std::string& text) {
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The forms of the first code block after the Markdown heading: each line
// that starts with "vureroz", up to the blanks before its description.
std::vector<std::string> markdownSynopsis(const std::string& document, const std::string& heading) {
    const std::vector<std::string> lines = linesOf(document);
    auto line = std::find(lines.begin(), lines.end(), heading);
    line = std::find(line, lines.end(), "```");
    std::vector<std::string> forms;
    if (line == lines.end()) return forms;
    for (++line; line != lines.end() && *line != "```"; ++line) {
        if (line->starts_with("vureroz")) forms.push_back(rightTrimmed(line->substr(0, line->find("  "))));
    }
    return forms;
}

// The lines after the guide's lead-in, up to the blank line that ends them.
std::vector<std::string> guideSynopsis(const std::string& guide) {
    const std::vector<std::string> lines = linesOf(guide);
    auto line = std::find(lines.begin(), lines.end(), "The command line, in full:");
    std::vector<std::string> forms;
    if (line == lines.end() || ++line == lines.end()) return forms;
    for (++line; line != lines.end() && !line->empty(); ++line) forms.push_back(trimmed(*line));
    return forms;
}

// The words of one roff request, quotes taken off, \- and \& as they print.
std::vector<std::string> roffArguments(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            if (next == '-') word += '-';
            inWord = true;
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The manual page's SYNOPSIS as it reads, one form between each .br, its
// italic words (the manual's placeholders) in the capitals of the help.
std::vector<std::string> manualSynopsis(const std::string& manual) {
    const std::vector<std::string> lines = linesOf(manual);
    auto line = std::find(lines.begin(), lines.end(), ".SH SYNOPSIS");
    std::vector<std::string> forms;
    std::string form;
    if (line == lines.end()) return forms;
    for (++line; line != lines.end() && !line->starts_with(".SH"); ++line) {
        if (*line == ".br") {
            forms.push_back(form);
            form.clear();
            continue;
        }
        const std::size_t blank = line->find(' ');
        const std::string request = line->substr(0, blank);
        const std::vector<std::string> words =
            roffArguments(blank == std::string::npos ? "" : line->substr(blank + 1));
        std::string text;
        if (request == ".B" || request == ".I") {
            for (const std::string& word : words) {
                if (!text.empty()) text += ' ';
                text += request == ".I" ? upper(word) : word;
            }
        } else {
            // .BR, .RB, .IR, .RI: the fonts alternate, the words run together.
            const bool italicFirst = request[1] == 'I';
            const bool italicSecond = request.size() > 2 && request[2] == 'I';
            for (std::size_t i = 0; i < words.size(); ++i) {
                const bool italic = i % 2 == 0 ? italicFirst : italicSecond;
                text += italic ? upper(words[i]) : words[i];
            }
        }
        if (!form.empty()) form += ' ';
        form += text;
    }
    if (!form.empty()) forms.push_back(form);
    return forms;
}

TEST(Documents, giveTheSynopsisOfTheHelp) {
    const std::string readme = repositoryFile("README.md");
    ASSERT_FALSE(readme.empty()) << "README.md";
    struct Case {
        std::string document;
        std::vector<std::string> forms;
    };
    const Case cases[] = {
        {"README.md", markdownSynopsis(readme, "## Options")},
        {"docs/DESIGN.md",
         markdownSynopsis(repositoryFile("docs/DESIGN.md"), "## Options and exit status")},
        {"docs/VUREROZ.TXT", guideSynopsis(repositoryFile("docs/VUREROZ.TXT"))},
        {"docs/vureroz.1", manualSynopsis(repositoryFile("docs/vureroz.1"))},
    };
    for (const Case& c : cases) EXPECT_EQ(c.forms, synopsisLines()) << c.document;
}

// The synopsis names every option the program knows, and only those.
TEST(Synopsis, namesEveryOptionAndNoOther) {
    std::set<std::string> named;
    static const std::regex option("(^|[ \\[])(-[-a-z]*)");
    for (std::string_view line : synopsis()) {
        const std::string text(line);
        for (auto word = std::sregex_iterator(text.begin(), text.end(), option);
             word != std::sregex_iterator(); ++word) {
            named.insert((*word)[2]);
        }
    }
    std::set<std::string> known{"--"};
    for (const OptionRow& row : options()) known.insert(std::string(row.spelling));
    EXPECT_EQ(named, known);
}

}  // namespace
}  // namespace vureroz
