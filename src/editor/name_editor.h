#pragma once

#include "console/text_screen.h"
#include "editor/character_file.h"
#include "editor/character_record.h"

namespace vureroz {

// Item 1: takes a new name key by key and writes it into the file at once,
// without waiting for the save.
class NameEditor {
public:
    // The name with its NUL always fits the room before the next field.
    static constexpr std::size_t kLongestName = 79;

    NameEditor(TextScreen& screen, CharacterFile& file) : screen_(screen), file_(file) {}

    void run(std::string_view path, CharacterRecord& record);

private:
    ByteText typeName();
    void eraseLeft(ByteText& name);

    TextScreen& screen_;
    CharacterFile& file_;
};

}  // namespace vureroz
