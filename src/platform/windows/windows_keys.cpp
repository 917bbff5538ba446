#include "platform/windows/windows_keys.h"

#include <algorithm>
#include <array>
#include <optional>

#include "console/cp437.h"
#include "terminal/pc_keyboard.h"

namespace vureroz {
namespace {

struct VirtualKey {
    WORD code;
    PcKey key;
};

// The grey keys and their keypad twins (Num Lock off) arrive with the same
// virtual key codes, and so give the same scan codes, as on the PC.
constexpr std::array<VirtualKey, 22> kPcKeys{{
    {VK_F1, PcKey::F1},     {VK_F2, PcKey::F2},       {VK_F3, PcKey::F3},
    {VK_F4, PcKey::F4},     {VK_F5, PcKey::F5},       {VK_F6, PcKey::F6},
    {VK_F7, PcKey::F7},     {VK_F8, PcKey::F8},       {VK_F9, PcKey::F9},
    {VK_F10, PcKey::F10},   {VK_F11, PcKey::F11},     {VK_F12, PcKey::F12},
    {VK_HOME, PcKey::Home}, {VK_UP, PcKey::Up},       {VK_PRIOR, PcKey::PgUp},
    {VK_LEFT, PcKey::Left}, {VK_RIGHT, PcKey::Right}, {VK_END, PcKey::End},
    {VK_DOWN, PcKey::Down}, {VK_NEXT, PcKey::PgDn},   {VK_INSERT, PcKey::Ins},
    {VK_DELETE, PcKey::Del},
}};

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kCtrlEnter = 10;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kEsc = 27;

unsigned modifiersOf(DWORD state) {
    unsigned modifiers = 0;
    if (state & SHIFT_PRESSED) modifiers |= KeyModifier::Shift;
    if (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) modifiers |= KeyModifier::Ctrl;
    if (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) modifiers |= KeyModifier::Alt;
    return modifiers;
}

// The character a key with an Alt code stands for, by its virtual key: the
// letters and digits of the main block, minus and equals.
std::optional<char> altKeyCharacter(WORD virtualKey, bool shifted) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') return static_cast<char>(virtualKey);
    if (shifted) return std::nullopt;
    if (virtualKey >= '0' && virtualKey <= '9') return static_cast<char>(virtualKey);
    if (virtualKey == VK_OEM_MINUS) return '-';
    if (virtualKey == VK_OEM_PLUS) return '=';
    return std::nullopt;
}

// What a typed UTF-16 character gives: the control characters as themselves,
// everything else as its code page 437 byte. The picture forms of the
// control bytes would act as Enter or Esc, so they type nothing, as on the
// POSIX terminal.
std::optional<Keystroke> typedCharacter(wchar_t character) {
    if (character == 0) return std::nullopt;
    if (character < 0x20) return Keystroke::character(static_cast<std::uint8_t>(character));
    std::optional<std::uint8_t> byte = cp437Byte(static_cast<char32_t>(character));
    if (!byte || *byte < 0x20) return std::nullopt;
    return Keystroke::character(*byte);
}

std::optional<Keystroke> pressedKeystroke(const KEY_EVENT_RECORD& event) {
    const WORD virtualKey = event.wVirtualKeyCode;
    // Ctrl-Break arrives as the console's control event; its key is not a
    // second one.
    if (virtualKey == VK_CANCEL) return std::nullopt;
    const wchar_t character = event.uChar.UnicodeChar;
    const unsigned modifiers = modifiersOf(event.dwControlKeyState);
    for (const VirtualKey& entry : kPcKeys) {
        if (entry.code == virtualKey) return pcKeystroke(entry.key, modifiers);
    }
    if (virtualKey == VK_TAB && (modifiers & KeyModifier::Shift)) {
        return pcKeystroke(PcKey::ShiftTab, modifiers);
    }
    // AltGr reaches the console as Ctrl+Alt, with the character it types.
    bool altGraph = (modifiers & KeyModifier::Ctrl) && (modifiers & KeyModifier::Alt) &&
                    character != 0;
    if (!altGraph && (modifiers & KeyModifier::Alt)) {
        if ((modifiers & ~KeyModifier::Shift) != KeyModifier::Alt) return std::nullopt;
        std::optional<char> key = altKeyCharacter(virtualKey, modifiers & KeyModifier::Shift);
        return key ? altKeystroke(*key) : std::nullopt;
    }
    bool ctrl = !altGraph && (modifiers & KeyModifier::Ctrl);
    if (ctrl && (virtualKey == '2' || virtualKey == VK_SPACE)) {
        return Keystroke::extended(ScanCode::Ctrl2);
    }
    if (ctrl && virtualKey == VK_SNAPSHOT) return Keystroke::extended(ScanCode::CtrlPrtSc);
    // These go by the key, not the character: consoles differ in what they
    // put beside Esc and Ctrl+Backspace.
    switch (virtualKey) {
    case VK_RETURN: return Keystroke::character(ctrl ? kCtrlEnter : kEnter);
    case VK_BACK: return Keystroke::character(kBackspace);
    case VK_TAB: return Keystroke::character(kTab);
    case VK_ESCAPE: return Keystroke::character(kEsc);
    default: break;
    }
    return typedCharacter(character);
}

}  // namespace

std::vector<Keystroke> keystrokesOf(const KEY_EVENT_RECORD& event) {
    std::optional<Keystroke> key;
    if (event.bKeyDown) {
        key = pressedKeystroke(event);
    } else if (event.wVirtualKeyCode == VK_MENU) {
        // A character composed on the keypad with Alt held arrives as Alt is
        // released.
        key = typedCharacter(event.uChar.UnicodeChar);
    }
    if (!key) return {};
    return std::vector<Keystroke>(event.bKeyDown ? std::max<WORD>(event.wRepeatCount, 1) : 1,
                                  *key);
}

}  // namespace vureroz
