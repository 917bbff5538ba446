#include "editor/script_commands.h"

#include <new>
#include <optional>
#include <type_traits>
#include <variant>

#include "console/run_time_error.h"
#include "console/utf8.h"
#include "console/visible_text.h"
#include "editor/character_file.h"
#include "editor/character_record.h"
#include "editor/command_line.h"
#include "editor/field_editor.h"
#include "editor/field_table.h"
#include "editor/field_value.h"
#include "editor/script_arguments.h"

namespace vureroz {

namespace {

constexpr int kDone = 0;
constexpr int kRefused = 1;
constexpr int kMalformed = 2;

// FILE under the editor's path rules: leading blanks dropped, found without
// regard to case, the spelling typed looked up first.
class ScriptFile {
public:
    ScriptFile(std::string_view argument, const RunSettings& settings)
        : path_(CharacterFile::pathFromCommandLine(argument)) {
        file_.rememberSpelling(argument);
        // A script's typo must not leave an empty character behind.
        file_.forbidCreation();
        if (settings.backups) file_.keepBackups();
    }

    CharacterRecord load() {
        CharacterRecord record;
        file_.loadAttributesAndName(path_, record);
        file_.loadRemainingFields(record);
        return record;
    }

    void store(const CharacterRecord& record) {
        file_.store(path_, record);
    }

    void checkStore(const CharacterRecord& record) {
        file_.checkStore(path_, record);
    }

    // Before the load: a file another run may write is refused at once.
    void lockWhileWriting() { file_.lockWhileWriting(); }

private:
    ByteText path_;
    CharacterFile file_;
};

// The name as `nameText` gives it, every other item as its number.
template <typename NameText>
std::string valueText(const FieldRow& row, const CharacterRecord& record, NameText nameText) {
    return std::visit(
        [&](auto member) -> std::string {
            const auto& value = record.*member;
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, ByteText>) {
                return nameText(value);
            } else {
                return plainNumber(value);
            }
        },
        row.member);
}

void appendUnicodeEscape(std::string& text, char32_t codePoint) {
    constexpr char kHex[] = "0123456789abcdef";
    text += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) text += kHex[(codePoint >> shift) & 0xF];
}

// Beyond ASCII as \u escapes where the reader's terminal takes ASCII alone;
// the glyphs of code page 437 all lie in the Basic Multilingual Plane.
std::string jsonString(std::string_view utf8, CharacterSet characters) {
    std::string text = "\"";
    for (std::size_t position = 0; position < utf8.size();) {
        const char c = utf8[position];
        const std::optional<Utf8Character> character = decodeUtf8Character(utf8.substr(position));
        const std::size_t length = character ? character->length : 1;
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            appendUnicodeEscape(text, static_cast<unsigned char>(c));
        } else if (characters == CharacterSet::Ascii && character && length > 1) {
            appendUnicodeEscape(text, character->codePoint);
        } else {
            text.append(utf8.substr(position, length));
        }
        position += length;
    }
    return text + "\"";
}

std::string itemLine(const CharacterRecord& record, int item, CharacterSet characters) {
    auto name = [characters](std::string_view bytes) { return nameAsText(bytes, characters); };
    const FieldRow& row = fieldRow(item);
    return std::to_string(item) + '\t' + std::string(row.field) + '\t' +
           valueText(row, record, name) + '\n';
}

std::string itemLines(const CharacterRecord& record, CharacterSet characters) {
    std::string text;
    for (int item = 1; item <= kItemCount; ++item) text += itemLine(record, item, characters);
    return text;
}

std::string jsonObject(const CharacterRecord& record, CharacterSet characters) {
    std::string text = "{";
    for (int item = 1; item <= kItemCount; ++item) {
        const FieldRow& row = fieldRow(item);
        if (item > 1) text += ',';
        // The glyphs themselves, \u escaped or not, in the form --set reads.
        const std::string value = valueText(
            row, record, [](std::string_view bytes) { return nameAsText(bytes, CharacterSet::Utf8); });
        text += jsonString(row.field, characters) + ':' +
                (row.encoding == Encoding::Name ? jsonString(value, characters) : value);
    }
    return text + "}\n";
}

void apply(const Assignment& assignment, CharacterRecord& record) {
    const AssignedValue value = readAssignedValue(assignment);
    if (const ByteText* name = std::get_if<ByteText>(&value)) {
        record.CharacterName = *name;
    } else {
        putItemValue(assignment.item, std::get<std::int32_t>(value), record);
    }
}

void writeOut(TextOutput& out, const std::string& text) {
    if (!out.write(text)) throw RunTimeError("standard output: cannot be written");
}

// The items whose value the assignments change, in the lines of --print.
std::string changedLines(const CharacterRecord& before, const CharacterRecord& after,
                         CharacterSet characters) {
    std::string text;
    for (int item = 1; item <= kItemCount; ++item) {
        const std::string line = itemLine(after, item, characters);
        if (line != itemLine(before, item, characters)) text += line;
    }
    return text;
}

void setFields(const ScriptCommand& command, const RunSettings& settings, TextOutput& out) {
    ScriptFile file(command.file, settings);
    file.lockWhileWriting();
    const CharacterRecord loaded = file.load();
    CharacterRecord record = loaded;
    for (const Assignment& assignment : command.assignments) apply(assignment, record);
    if (settings.dryRun) {
        file.checkStore(record);
        writeOut(out, changedLines(loaded, record, out.characters()));
    } else {
        file.store(record);
    }
}

void print(const ScriptCommand& command, const RunSettings& settings, TextOutput& out) {
    const CharacterRecord record = ScriptFile(command.file, settings).load();
    const CharacterSet characters = out.characters();
    writeOut(out, command.form == ScriptForm::PrintJson ? jsonObject(record, characters)
                                                        : itemLines(record, characters));
}

// One line on standard error; no text of the command line or the file
// system in it can act on the terminal.
void tell(TextOutput& err, std::string_view cause) {
    err.write("vureroz: " + visibleText(cause) + '\n');
}

int run(const ScriptCommand& command, const RunSettings& settings, TextOutput& out) {
    if (command.form == ScriptForm::Set) {
        setFields(command, settings, out);
    } else {
        print(command, settings, out);
    }
    return kDone;
}

}  // namespace

int runScriptCommand(const std::vector<std::string>& arguments, const RunSettings& settings,
                     TextOutput& out, TextOutput& err) {
    const auto parsed = parseScriptArguments(arguments);
    if (const auto* fault = std::get_if<CommandLineFault>(&parsed)) {
        err.write(refusalLine(fault->cause));
        return kMalformed;
    }
    try {
        return run(std::get<ScriptCommand>(parsed), settings, out);
    } catch (const RunTimeError& error) {
        tell(err, error.what());
    } catch (const std::bad_alloc&) {
        tell(err, "out of memory");
    }
    return kRefused;
}

}  // namespace vureroz
