#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <variant>

#include "console/byte_text.h"
#include "console/run_time_error.h"
#include "editor/character_record.h"
#include "editor/field_table.h"

namespace vureroz {

// The game weighs the second byte of a word with 256 and the third
// experience byte with 5190, not 65536; a value above 36329 cannot be
// written, though the file can hold up to 1388985.
constexpr std::int32_t WordHighWeight = 256;
constexpr std::int32_t ExperienceHighWeight = 5190;

// The store's conversions, one rule each; the ones that can refuse a value
// raise RunTimeError.
double roundDown(double value);
// To the nearest whole number, halves to the even one; -32768 to 32767 only.
std::int16_t toInteger16(double value);
// 0 to 255 only.
std::uint8_t toByte(std::int32_t value);
// Wraps modulo 65536 into -32768 to 32767: 16-bit arithmetic, which is what
// makes the store refuse words from 32768 and experience from 36330 on.
std::int16_t product16(std::uint8_t byte, std::int32_t factor);

// A value that its item cannot hold: the store raises it for a word or an
// experience that the file cannot be given, the field editor for a one-byte
// item given a number outside 0 to 255. It names the item, the value and the
// range the value must fit, in the words the script forms use too: "item 14
// (CurrentLevel): 40000 does not fit in 0 to 32767".
class FieldRefusal : public RunTimeError {
public:
    FieldRefusal(int item, double value, std::int32_t lowest, std::int32_t highest);

    int item() const { return item_; }
    double value() const { return value_; }
    std::int32_t lowest() const { return lowest_; }
    std::int32_t highest() const { return highest_; }

private:
    int item_;
    double value_;
    std::int32_t lowest_;
    std::int32_t highest_;
};

template <typename T>
T& memberOf(CharacterRecord& record, const FieldRow& row) {
    return record.*std::get<T CharacterRecord::*>(row.member);
}

template <typename T>
const T& memberOf(const CharacterRecord& record, const FieldRow& row) {
    return record.*std::get<T CharacterRecord::*>(row.member);
}

ByteText bytesOf(std::initializer_list<std::uint8_t> values);

// The bytes the store writes for the item of `row`; raises FieldRefusal for a
// value its encoding cannot hold.
ByteText encodeField(const FieldRow& row, const CharacterRecord& record);

// The row of the name, the one item of variable length.
std::array<FieldRow, kItemCount>::const_iterator nameRow();

}  // namespace vureroz
