#include "terminal/pc_keyboard.h"

#include <array>
#include <string_view>

namespace vureroz {
namespace {

struct ScanCodes {
    std::uint8_t plain, shift, ctrl, alt;
};

// Indexed by PcKey; 0 where the PC keyboard has no code.
constexpr std::array<ScanCodes, 23> kScanCodes{{
    {59, 84, 94, 104},   // F1
    {60, 85, 95, 105},   // F2
    {61, 86, 96, 106},   // F3
    {62, 87, 97, 107},   // F4
    {63, 88, 98, 108},   // F5
    {64, 89, 99, 109},   // F6
    {65, 90, 100, 110},  // F7
    {66, 91, 101, 111},  // F8
    {67, 92, 102, 112},  // F9
    {68, 93, 103, 113},  // F10
    {133, 135, 137, 139},  // F11
    {134, 136, 138, 140},  // F12
    {71, 0, 119, 0},  // Home
    {72, 0, 0, 0},    // Up
    {73, 0, 132, 0},  // PgUp
    {75, 0, 115, 0},  // Left
    {77, 0, 116, 0},  // Right
    {79, 0, 117, 0},  // End
    {80, 0, 0, 0},    // Down
    {81, 0, 118, 0},  // PgDn
    {82, 0, 0, 0},    // Ins
    {83, 0, 0, 0},    // Del
    {15, 15, 0, 0},   // Shift+Tab: some terminals add the Shift it implies
}};

// Alt with a letter, digit, minus or equals: the scan code counts along the
// rows of the PC keyboard.
struct AltRow {
    std::string_view keys;
    std::uint8_t firstScanCode;
};

constexpr std::array<AltRow, 5> kAltRows{{
    {"qwertyuiop", 16},
    {"asdfghjkl", 30},
    {"zxcvbnm", 44},
    {"1234567890", 120},
    {"-=", 130},
}};

}  // namespace

std::optional<Keystroke> pcKeystroke(PcKey key, unsigned modifiers) {
    const ScanCodes& codes = kScanCodes[static_cast<std::size_t>(key)];
    std::uint8_t code = 0;
    switch (modifiers) {
    case 0: code = codes.plain; break;
    case KeyModifier::Shift: code = codes.shift; break;
    case KeyModifier::Ctrl: code = codes.ctrl; break;
    case KeyModifier::Alt: code = codes.alt; break;
    default: break;
    }
    if (code == 0) return std::nullopt;
    return Keystroke::extended(code);
}

std::optional<Keystroke> altKeystroke(char key) {
    if (key >= 'A' && key <= 'Z') key = static_cast<char>(key - 'A' + 'a');
    for (const AltRow& row : kAltRows) {
        std::size_t index = row.keys.find(key);
        if (index != std::string_view::npos) {
            return Keystroke::extended(static_cast<std::uint8_t>(row.firstScanCode + index));
        }
    }
    return std::nullopt;
}

}  // namespace vureroz
