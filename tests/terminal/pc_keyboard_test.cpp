#include "terminal/pc_keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vureroz {
namespace {

using Modifier = unsigned;
constexpr Modifier kNone = 0;
constexpr Modifier kShift = KeyModifier::Shift;
constexpr Modifier kCtrl = KeyModifier::Ctrl;
constexpr Modifier kAlt = KeyModifier::Alt;

// The PC keyboard's scan codes, written out from its documented table rather
// than taken from the program's constants; 0 where the key and modifier
// deliver nothing.
struct KeyCodes {
    PcKey key;
    const char* name;
    int plain, shift, ctrl, alt;
};

const std::vector<KeyCodes> kDocumentedCodes = {
    {PcKey::F1, "F1", 59, 84, 94, 104},      {PcKey::F2, "F2", 60, 85, 95, 105},
    {PcKey::F3, "F3", 61, 86, 96, 106},      {PcKey::F4, "F4", 62, 87, 97, 107},
    {PcKey::F5, "F5", 63, 88, 98, 108},      {PcKey::F6, "F6", 64, 89, 99, 109},
    {PcKey::F7, "F7", 65, 90, 100, 110},     {PcKey::F8, "F8", 66, 91, 101, 111},
    {PcKey::F9, "F9", 67, 92, 102, 112},     {PcKey::F10, "F10", 68, 93, 103, 113},
    {PcKey::F11, "F11", 133, 135, 137, 139}, {PcKey::F12, "F12", 134, 136, 138, 140},
    {PcKey::Home, "Home", 71, 0, 119, 0},    {PcKey::Up, "Up", 72, 0, 0, 0},
    {PcKey::PgUp, "PgUp", 73, 0, 132, 0},    {PcKey::Left, "Left", 75, 0, 115, 0},
    {PcKey::Right, "Right", 77, 0, 116, 0},  {PcKey::End, "End", 79, 0, 117, 0},
    {PcKey::Down, "Down", 80, 0, 0, 0},      {PcKey::PgDn, "PgDn", 81, 0, 118, 0},
    {PcKey::Ins, "Ins", 82, 0, 0, 0},        {PcKey::Del, "Del", 83, 0, 0, 0},
    // Shift+Tab: some terminals report the Shift it implies, some do not.
    {PcKey::ShiftTab, "Shift+Tab", 15, 15, 0, 0},
};

std::string describe(std::optional<Keystroke> key) {
    if (!key) return "nothing";
    return (key->isExtended() ? "extended " : "other ") + std::to_string(key->code);
}

std::string expected(int code) {
    return code == 0 ? "nothing" : "extended " + std::to_string(code);
}

TEST(PcKeyboard, EveryKeyWithEachModifierGivesItsScanCode) {
    for (const KeyCodes& row : kDocumentedCodes) {
        EXPECT_EQ(describe(pcKeystroke(row.key, kNone)), expected(row.plain)) << row.name;
        EXPECT_EQ(describe(pcKeystroke(row.key, kShift)), expected(row.shift)) << "Shift+" << row.name;
        EXPECT_EQ(describe(pcKeystroke(row.key, kCtrl)), expected(row.ctrl)) << "Ctrl+" << row.name;
        EXPECT_EQ(describe(pcKeystroke(row.key, kAlt)), expected(row.alt)) << "Alt+" << row.name;
        // Two modifiers at once have no code on the PC keyboard.
        EXPECT_EQ(describe(pcKeystroke(row.key, kCtrl | kShift)), "nothing") << row.name;
        EXPECT_EQ(describe(pcKeystroke(row.key, kCtrl | kAlt)), "nothing") << row.name;
    }
}

TEST(PcKeyboard, AltWithALetterDigitMinusOrEquals) {
    const std::vector<std::pair<char, int>> cases = {
        {'q', 16}, {'w', 17}, {'e', 18}, {'r', 19}, {'t', 20}, {'y', 21}, {'u', 22},
        {'i', 23}, {'o', 24}, {'p', 25}, {'a', 30}, {'s', 31}, {'d', 32}, {'f', 33},
        {'g', 34}, {'h', 35}, {'j', 36}, {'k', 37}, {'l', 38}, {'z', 44}, {'x', 45},
        {'c', 46}, {'v', 47}, {'b', 48}, {'n', 49}, {'m', 50}, {'1', 120}, {'2', 121},
        {'3', 122}, {'4', 123}, {'5', 124}, {'6', 125}, {'7', 126}, {'8', 127}, {'9', 128},
        {'0', 129}, {'-', 130}, {'=', 131}, {'Q', 16}, {'M', 50}, {'!', 0}, {'[', 0},
        {';', 0}, {'/', 0}, {'@', 0}, {'`', 0},
    };
    for (const auto& [key, code] : cases) {
        EXPECT_EQ(describe(altKeystroke(key)), expected(code)) << "Alt+" << key;
    }
}

// The line editor and the menus name these keys by the constants; a wrong
// constant would make a key the terminal delivers mean nothing.
TEST(PcKeyboard, TheNamedScanCodesAreTheKeyboards) {
    const std::vector<std::pair<int, int>> cases = {
        {ScanCode::Ctrl2, 3},      {ScanCode::ShiftTab, 15},  {ScanCode::AltQ, 16},
        {ScanCode::AltA, 30},      {ScanCode::AltZ, 44},      {ScanCode::F1, 59},
        {ScanCode::F10, 68},       {ScanCode::Home, 71},      {ScanCode::Up, 72},
        {ScanCode::PgUp, 73},      {ScanCode::Left, 75},      {ScanCode::Right, 77},
        {ScanCode::End, 79},       {ScanCode::Down, 80},      {ScanCode::PgDn, 81},
        {ScanCode::Ins, 82},       {ScanCode::Del, 83},       {ScanCode::ShiftF1, 84},
        {ScanCode::CtrlF1, 94},    {ScanCode::AltF1, 104},    {ScanCode::CtrlPrtSc, 114},
        {ScanCode::CtrlLeft, 115}, {ScanCode::CtrlRight, 116}, {ScanCode::CtrlEnd, 117},
        {ScanCode::CtrlPgDn, 118}, {ScanCode::CtrlHome, 119}, {ScanCode::Alt1, 120},
        {ScanCode::Alt0, 129},     {ScanCode::AltMinus, 130}, {ScanCode::AltEquals, 131},
        {ScanCode::CtrlPgUp, 132}, {ScanCode::F11, 133},      {ScanCode::F12, 134},
        {ScanCode::ShiftF11, 135}, {ScanCode::CtrlF11, 137},  {ScanCode::AltF11, 139},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].first, cases[i].second) << "entry " << i;
    }
}

}  // namespace
}  // namespace vureroz
