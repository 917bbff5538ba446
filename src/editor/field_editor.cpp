#include "editor/field_editor.h"

#include <variant>

#include "console/run_time_error.h"
#include "editor/field_table.h"
#include "editor/field_value.h"

namespace vureroz {

namespace {

// Hit points and mana keep current and maximum in step: whichever of the two
// is set, its partner is raised to it when it was lower. So a new current
// value lifts the maximum, a new maximum fills the current value, and nothing
// is ever lowered.
struct PartnerRule {
    int item;
    int partnerItem;
};

constexpr PartnerRule PartnerRules[] = {{10, 12}, {11, 13}, {12, 10}, {13, 11}};

float& realField(int item, CharacterRecord& record) {
    return record.*std::get<float CharacterRecord::*>(fieldRow(item).member);
}

void putValue(std::uint8_t& field, std::int32_t value) {
    if (value < 0 || value > 255) throw RunTimeError("a one-byte item takes 0 to 255");
    field = static_cast<std::uint8_t>(value);
}

// The nearest single, ties to even: what the conversion of the platform's
// default rounding mode gives.
void putValue(float& field, std::int32_t value) { field = static_cast<float>(value); }

void putValue(std::int32_t& field, std::int32_t value) { field = value; }

void putValue(ByteText&, std::int32_t) { throw RunTimeError("the name is not a number"); }

void keepPartnerInStep(int item, CharacterRecord& record) {
    for (const PartnerRule& rule : PartnerRules) {
        if (rule.item != item) continue;
        float edited = realField(rule.item, record);
        float& partner = realField(rule.partnerItem, record);
        if (partner < edited) partner = edited;
    }
}

}  // namespace

void FieldEditor::edit(int item, CharacterRecord& record) {
    const FieldRow& row = fieldRow(item);
    screen_.printText(row.editorLabel);
    printFieldValueLine(screen_, row, record);
    std::int32_t value = input_.askInt32(kPrompt, false);
    std::visit([&](auto member) { putValue(record.*member, value); }, row.member);
    keepPartnerInStep(item, record);
}

}  // namespace vureroz
