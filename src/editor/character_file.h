#pragma once

#include <cstdint>
#include <string_view>

#include "console/byte_text.h"
#include "editor/character_record.h"
#include "editor/field_table.h"

namespace vureroz {

// The editor's only access to the character file: at most one open file, every
// read and write at a named position, every write reaching the file at once.
// Every failure raises RunTimeError.
class CharacterFile {
public:
    CharacterFile() = default;
    CharacterFile(const CharacterFile&) = delete;
    CharacterFile& operator=(const CharacterFile&) = delete;
    ~CharacterFile();

    static ByteText pathFromCommandLine(std::string_view argumentText);

    void open(std::string_view path);
    void close();
    bool isOpen() const { return descriptor_ >= 0; }

    std::uint8_t readByte(Position position);
    void writeByte(Position position, std::uint8_t value);
    void writeText(Position position, std::string_view text);

    void loadAttributesAndName(std::string_view path, CharacterRecord& record);
    void loadRemainingFields(CharacterRecord& record);
    void store(std::string_view path, const CharacterRecord& record);
    void writeName(std::string_view nameWithNul);

private:
    int descriptor_ = -1;
};

}  // namespace vureroz
