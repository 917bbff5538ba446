#pragma once

#include <cstdint>
#include <optional>

#include "console/keystroke.h"

namespace vureroz {

// The keys of the PC keyboard that deliver an extended key, as every
// backend names them, whatever its terminal sends for them.
enum class PcKey : std::uint8_t {
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del, ShiftTab,
};

// Held modifiers, in the bit order of xterm's modifier parameter.
namespace KeyModifier {
constexpr unsigned Shift = 1;
constexpr unsigned Alt = 2;
constexpr unsigned Ctrl = 4;
}  // namespace KeyModifier

// The key's scan code alone or with one modifier; nothing for a combination
// the PC keyboard has no code for, which then delivers nothing.
std::optional<Keystroke> pcKeystroke(PcKey key, unsigned modifiers);

// Alt with a letter (either case), a digit, '-' or '='; nothing for any
// other character.
std::optional<Keystroke> altKeystroke(char key);

}  // namespace vureroz
