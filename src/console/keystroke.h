#pragma once

#include <cstdint>

namespace vureroz {

enum class KeyClass { Character, Extended, Break };

// One key press as the editor sees it: a character byte (1 to 255), an
// extended key known by its PC scan code, or Ctrl-Break.
struct Keystroke {
    KeyClass keyClass = KeyClass::Character;
    std::uint8_t code = 0;

    static constexpr Keystroke character(std::uint8_t c) { return {KeyClass::Character, c}; }
    static constexpr Keystroke extended(std::uint8_t scan) { return {KeyClass::Extended, scan}; }
    static constexpr Keystroke breakKey() { return {KeyClass::Break, 0}; }

    bool isCharacter() const { return keyClass == KeyClass::Character; }
    bool isExtended() const { return keyClass == KeyClass::Extended; }
    bool isBreak() const { return keyClass == KeyClass::Break; }
    bool operator==(const Keystroke&) const = default;
};

// PC keyboard scan codes of the extended keys the program gives a meaning to.
namespace ScanCode {
constexpr std::uint8_t Ctrl2 = 3;
constexpr std::uint8_t ShiftTab = 15;
constexpr std::uint8_t AltQ = 16;
constexpr std::uint8_t AltA = 30;
constexpr std::uint8_t AltZ = 44;
constexpr std::uint8_t F1 = 59;
constexpr std::uint8_t F10 = 68;
constexpr std::uint8_t Home = 71;
constexpr std::uint8_t Up = 72;
constexpr std::uint8_t PgUp = 73;
constexpr std::uint8_t Left = 75;
constexpr std::uint8_t Right = 77;
constexpr std::uint8_t End = 79;
constexpr std::uint8_t Down = 80;
constexpr std::uint8_t PgDn = 81;
constexpr std::uint8_t Ins = 82;
constexpr std::uint8_t Del = 83;
constexpr std::uint8_t ShiftF1 = 84;
constexpr std::uint8_t CtrlF1 = 94;
constexpr std::uint8_t AltF1 = 104;
constexpr std::uint8_t CtrlPrtSc = 114;
constexpr std::uint8_t CtrlLeft = 115;
constexpr std::uint8_t CtrlRight = 116;
constexpr std::uint8_t CtrlEnd = 117;
constexpr std::uint8_t CtrlPgDn = 118;
constexpr std::uint8_t CtrlHome = 119;
constexpr std::uint8_t Alt1 = 120;
constexpr std::uint8_t Alt0 = 129;
constexpr std::uint8_t AltMinus = 130;
constexpr std::uint8_t AltEquals = 131;
constexpr std::uint8_t CtrlPgUp = 132;
constexpr std::uint8_t F11 = 133;
constexpr std::uint8_t F12 = 134;
constexpr std::uint8_t ShiftF11 = 135;
constexpr std::uint8_t CtrlF11 = 137;
constexpr std::uint8_t AltF11 = 139;
}  // namespace ScanCode

}  // namespace vureroz
