#include "platform/windows/windows_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vureroz {
namespace {

using Keys = std::vector<Keystroke>;

// Keys as text, so that a failure names them.
std::string described(const Keys& keys) {
    std::string text;
    for (const Keystroke& key : keys) {
        text += key.isCharacter() ? "character " : key.isExtended() ? "extended " : "break ";
        text += std::to_string(key.code) + "; ";
    }
    return text;
}

Keystroke ch(int c) { return Keystroke::character(static_cast<std::uint8_t>(c)); }
Keystroke ext(int scan) { return Keystroke::extended(static_cast<std::uint8_t>(scan)); }

constexpr DWORD kShift = SHIFT_PRESSED;
constexpr DWORD kCtrl = LEFT_CTRL_PRESSED;
constexpr DWORD kAlt = LEFT_ALT_PRESSED;
// AltGr, as the console reports it.
constexpr DWORD kAltGraph = LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED;

struct KeyCase {
    const char* name;
    WORD virtualKey;
    wchar_t character;
    DWORD state;
    Keys keys;
};

KEY_EVENT_RECORD pressOf(const KeyCase& c) {
    KEY_EVENT_RECORD event{};
    event.bKeyDown = TRUE;
    event.wRepeatCount = 1;
    event.wVirtualKeyCode = c.virtualKey;
    event.uChar.UnicodeChar = c.character;
    event.dwControlKeyState = c.state;
    return event;
}

// The same keystrokes as the POSIX decoder gives for the same keys.
TEST(WindowsKeys, PressesGiveThePcKeys) {
    const KeyCase cases[] = {
        {"a", 'A', L'a', 0, {ch('a')}},
        {"Shift+a", 'A', L'A', kShift, {ch('A')}},
        {"Enter", VK_RETURN, L'\r', 0, {ch(13)}},
        {"Ctrl+Enter", VK_RETURN, L'\n', kCtrl, {ch(10)}},
        {"Backspace", VK_BACK, L'\b', 0, {ch(8)}},
        {"Ctrl+Backspace", VK_BACK, 0x7F, kCtrl, {ch(8)}},
        {"Esc", VK_ESCAPE, 0x1B, 0, {ch(27)}},
        {"Esc without its character (Wine)", VK_ESCAPE, 0, 0, {ch(27)}},
        {"Tab", VK_TAB, L'\t', 0, {ch(9)}},
        {"Shift+Tab", VK_TAB, L'\t', kShift, {ext(15)}},
        {"Ctrl+C", 'C', 3, kCtrl, {ch(3)}},
        {"Ctrl+A", 'A', 1, kCtrl, {ch(1)}},
        {"Ctrl+2", '2', 0, kCtrl, {ext(3)}},
        {"Ctrl+Space", VK_SPACE, L' ', kCtrl, {ext(3)}},
        {"Ctrl+PrtSc", VK_SNAPSHOT, 0, kCtrl, {ext(114)}},
        {"Up", VK_UP, 0, 0, {ext(72)}},
        {"Down", VK_DOWN, 0, 0, {ext(80)}},
        {"Home", VK_HOME, 0, 0, {ext(71)}},
        {"End", VK_END, 0, 0, {ext(79)}},
        {"PgUp", VK_PRIOR, 0, 0, {ext(73)}},
        {"PgDn", VK_NEXT, 0, 0, {ext(81)}},
        {"Ins", VK_INSERT, 0, 0, {ext(82)}},
        {"Del", VK_DELETE, 0, 0, {ext(83)}},
        {"grey Left", VK_LEFT, 0, ENHANCED_KEY, {ext(75)}},
        {"Right", VK_RIGHT, 0, 0, {ext(77)}},
        {"Ctrl+Left", VK_LEFT, 0, kCtrl, {ext(115)}},
        {"Ctrl+Right", VK_RIGHT, 0, RIGHT_CTRL_PRESSED, {ext(116)}},
        {"Ctrl+End", VK_END, 0, kCtrl, {ext(117)}},
        {"Ctrl+PgDn", VK_NEXT, 0, kCtrl, {ext(118)}},
        {"Ctrl+Home", VK_HOME, 0, kCtrl, {ext(119)}},
        {"Ctrl+PgUp", VK_PRIOR, 0, kCtrl, {ext(132)}},
        {"F1", VK_F1, 0, 0, {ext(59)}},
        {"F10", VK_F10, 0, 0, {ext(68)}},
        {"F11", VK_F11, 0, 0, {ext(133)}},
        {"F12", VK_F12, 0, 0, {ext(134)}},
        {"Shift+F1", VK_F1, 0, kShift, {ext(84)}},
        {"Ctrl+F10", VK_F10, 0, kCtrl, {ext(103)}},
        {"Alt+F1", VK_F1, 0, kAlt, {ext(104)}},
        {"Shift+F12", VK_F12, 0, kShift, {ext(136)}},
        {"Alt+F11", VK_F11, 0, RIGHT_ALT_PRESSED, {ext(139)}},
        {"Alt+Q", 'Q', L'q', kAlt, {ext(16)}},
        {"Alt+Shift+Q", 'Q', L'Q', kAlt | kShift, {ext(16)}},
        {"Alt+L", 'L', L'l', kAlt, {ext(38)}},
        {"Alt+M", 'M', L'm', kAlt, {ext(50)}},
        {"Alt+1", '1', L'1', kAlt, {ext(120)}},
        {"Alt+0", '0', L'0', kAlt, {ext(129)}},
        {"Alt+minus", VK_OEM_MINUS, L'-', kAlt, {ext(130)}},
        {"Alt+equals", VK_OEM_PLUS, L'=', kAlt, {ext(131)}},
        {"keypad 5 with Num Lock", VK_NUMPAD5, L'5', NUMLOCK_ON, {ch('5')}},
        {"AltGr+Q typing @", 'Q', L'@', kAltGraph, {ch('@')}},
        {"e acute", 0, L'\u00e9', 0, {ch(0x82)}},
        {"box drawing", 0, L'\u2502', 0, {ch(0xB3)}},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(described(keystrokesOf(pressOf(c))), described(c.keys)) << c.name;
    }
}

TEST(WindowsKeys, PressesWithoutAPcKeyGiveNothing) {
    const KeyCase cases[] = {
        {"Shift alone", VK_SHIFT, 0, kShift, {}},
        {"Ctrl alone", VK_CONTROL, 0, kCtrl, {}},
        {"Alt alone", VK_MENU, 0, kAlt, {}},
        {"Ctrl+Up", VK_UP, 0, kCtrl, {}},
        {"Shift+Home", VK_HOME, 0, kShift, {}},
        {"Ctrl+Shift+F1", VK_F1, 0, kCtrl | kShift, {}},
        {"Alt+comma", VK_OEM_COMMA, L',', kAlt, {}},
        {"Alt+Shift+1", '1', L'!', kAlt | kShift, {}},
        {"Ctrl+Alt+A", 'A', 0, kCtrl | kAlt, {}},
        {"keypad 5 without Num Lock", VK_CLEAR, 0, 0, {}},
        // The picture forms of the control bytes would act as Enter or Esc.
        {"smiley", 0, L'\u263a', 0, {}},
        {"left arrow glyph", 0, L'\u2190', 0, {}},
        {"a character code page 437 lacks", 0, L'\u20ac', 0, {}},
        {"half of a surrogate pair", 0, 0xD83D, 0, {}},
        {"the key of Ctrl-Break", VK_CANCEL, 3, kCtrl, {}},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(described(keystrokesOf(pressOf(c))), described(c.keys)) << c.name;
    }
}

TEST(WindowsKeys, ReleasesGiveNothingButAnAltComposedCharacter) {
    KEY_EVENT_RECORD release = pressOf({"a", 'A', L'a', 0, {}});
    release.bKeyDown = FALSE;
    EXPECT_EQ(described(keystrokesOf(release)), "");

    // Alt+130 on the keypad: the character comes as Alt is let go.
    KEY_EVENT_RECORD composed = pressOf({"Alt", VK_MENU, L'\u00e9', 0, {}});
    composed.bKeyDown = FALSE;
    EXPECT_EQ(described(keystrokesOf(composed)), described({ch(0x82)}));
}

TEST(WindowsKeys, ARepeatedPressGivesItsKeyAsOftenAsCounted) {
    KEY_EVENT_RECORD held = pressOf({"x", 'X', L'x', 0, {}});
    held.wRepeatCount = 3;
    EXPECT_EQ(described(keystrokesOf(held)), described({ch('x'), ch('x'), ch('x')}));
    held.wRepeatCount = 0;
    EXPECT_EQ(described(keystrokesOf(held)), described({ch('x')}));
}

}  // namespace
}  // namespace vureroz
