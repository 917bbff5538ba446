#pragma once

#include <string>

#include "console/text_screen.h"
#include "editor/character_record.h"
#include "editor/field_table.h"

namespace vureroz {

// Prints an item's value in the number format of its kind (the name as text),
// followed by a line end: the menu and the field editor show values alike.
void printFieldValueLine(TextScreen& screen, const FieldRow& row, const CharacterRecord& record);

// A number for a script or a message: the whole numbers that every field
// holds as plain decimal integers ("-5", "25600"), without the blanks of the
// screen's formats; anything else as the shortest text that reads back as it.
std::string plainNumber(double value);

}  // namespace vureroz
