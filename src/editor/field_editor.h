#pragma once

#include <cstdint>

#include "console/line_input.h"
#include "console/text_screen.h"
#include "editor/character_record.h"

namespace vureroz {

// Puts a whole number into one of the items 2 to 29, as the field editor does
// with the number typed: the conversion of the item's kind, then the rule
// that keeps current and maximum hit points and mana in step. A one-byte item
// refuses a number outside 0 to 255 with FieldRefusal and keeps its byte.
void putItemValue(int item, std::int32_t value, CharacterRecord& record);

// The item whose value putItemValue keeps in step with that of `item`
// (current and maximum hit points, current and maximum mana); 0 for an item
// that has none.
int partnerItem(int item);

// The conversion of putItemValue alone, the partner left as it is: for a
// whole character put back as it was, whose partners need not be in step.
void putItemValueAlone(int item, std::int32_t value, CharacterRecord& record);

// Changes one of the items 2 to 29 in memory; the file sees it only when the
// record is saved.
class FieldEditor {
public:
    static constexpr std::string_view kPrompt = "New value? ";

    FieldEditor(TextScreen& screen, LineInput& input) : screen_(screen), input_(input) {}

    // Raises FieldRefusal when a one-byte item is given a number outside 0 to
    // 255; the field then keeps its value.
    void edit(int item, CharacterRecord& record);

private:
    TextScreen& screen_;
    LineInput& input_;
};

}  // namespace vureroz
