#include "terminal/key_decoder.h"

#include <array>
#include <vector>

#include "console/cp437.h"
#include "console/utf8.h"
#include "terminal/pc_keyboard.h"

namespace vureroz {
namespace {

constexpr unsigned char kBel = 0x07;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1A;
constexpr unsigned char kEsc = 0x1B;

// Modifier bits as the xterm modifier parameter carries them (parameter - 1).
constexpr unsigned kShift = KeyModifier::Shift;
constexpr unsigned kAlt = KeyModifier::Alt;
constexpr unsigned kCtrl = KeyModifier::Ctrl;
// Caps Lock and Num Lock as kitty reports them: they do not change the key.
constexpr unsigned kLockBits = 64 | 128;

// Final bytes of CSI and SS3 key sequences that name a key; rxvt uses the
// lower-case arrows for Shift (CSI) and Ctrl (SS3).
struct LetterKey {
    char final;
    PcKey key;
    unsigned csiModifiers;
    unsigned ss3Modifiers;
};

constexpr std::array<LetterKey, 15> kLetterKeys{{
    {'A', PcKey::Up, 0, 0},
    {'B', PcKey::Down, 0, 0},
    {'C', PcKey::Right, 0, 0},
    {'D', PcKey::Left, 0, 0},
    {'H', PcKey::Home, 0, 0},
    {'F', PcKey::End, 0, 0},
    {'P', PcKey::F1, 0, 0},
    {'Q', PcKey::F2, 0, 0},
    {'R', PcKey::F3, 0, 0},
    {'S', PcKey::F4, 0, 0},
    {'Z', PcKey::ShiftTab, 0, 0},
    {'a', PcKey::Up, kShift, kCtrl},
    {'b', PcKey::Down, kShift, kCtrl},
    {'c', PcKey::Right, kShift, kCtrl},
    {'d', PcKey::Left, kShift, kCtrl},
}};

// The numeric keypad in application mode (a terminal left in that mode by an
// earlier program) still types its characters.
constexpr std::string_view kKeypadFinals = "pqrstuvwxyjklmnoXM";
constexpr std::string_view kKeypadCharacters = "0123456789*+,-./=\r";

// CSI n ~: the number names the key; Linux and rxvt send Shift+F3 to
// Shift+F10 as F13 to F20. Shift+F1 and Shift+F2 arrive there as F11 and F12
// and cannot be told apart.
struct TildeKey {
    int number;
    PcKey key;
    unsigned modifiers;
};

constexpr std::array<TildeKey, 28> kTildeKeys{{
    {1, PcKey::Home, 0},   {2, PcKey::Ins, 0},    {3, PcKey::Del, 0},
    {4, PcKey::End, 0},    {5, PcKey::PgUp, 0},   {6, PcKey::PgDn, 0},
    {7, PcKey::Home, 0},   {8, PcKey::End, 0},    {11, PcKey::F1, 0},
    {12, PcKey::F2, 0},    {13, PcKey::F3, 0},    {14, PcKey::F4, 0},
    {15, PcKey::F5, 0},    {17, PcKey::F6, 0},    {18, PcKey::F7, 0},
    {19, PcKey::F8, 0},    {20, PcKey::F9, 0},    {21, PcKey::F10, 0},
    {23, PcKey::F11, 0},   {24, PcKey::F12, 0},   {25, PcKey::F3, kShift},
    {26, PcKey::F4, kShift}, {28, PcKey::F5, kShift}, {29, PcKey::F6, kShift},
    {31, PcKey::F7, kShift}, {32, PcKey::F8, kShift}, {33, PcKey::F9, kShift},
    {34, PcKey::F10, kShift},
}};

// rxvt marks modified keys by the final byte instead of a parameter.
struct TildeFinal {
    char final;
    unsigned modifiers;
};

constexpr std::array<TildeFinal, 4> kTildeFinals{{
    {'~', 0}, {'$', kShift}, {'^', kCtrl}, {'@', kCtrl | kShift},
}};

// The Linux console's F1 to F5: CSI [ A to CSI [ E.
constexpr std::string_view kLinuxFunctionFinals = "ABCDE";

// The kitty code of the Pause key, which stands for Ctrl-Break.
constexpr int kKittyPause = 57362;
constexpr int kParameterLimit = 1000000;

// After ESC: OSC, DCS, SOS, PM and APC open strings that only a terminal
// sends (reports, replies to queries); they run to ST or BEL.
constexpr std::string_view kStringIntroducers = "]PX^_";

using Skip = KeyDecoder::Skip;

struct Step {
    bool complete = false;  // false: the bytes so far may still become a key
    std::size_t length = 0;
    std::optional<Keystroke> key;
    Skip skip = Skip::None;  // the sequence reached the cap: skip the rest of it
};

constexpr Step needMore() { return {}; }
constexpr Step consumed(std::size_t length, std::optional<Keystroke> key = std::nullopt) {
    return {true, length, key, Skip::None};
}
constexpr Step overlong(std::size_t length, Skip rest) {
    return {true, length, std::nullopt, rest};
}

std::optional<Keystroke> scanCodeKey(PcKey key, unsigned modifiers) {
    return pcKeystroke(key, modifiers & ~kLockBits);
}

std::optional<Keystroke> altKey(unsigned char c) { return altKeystroke(static_cast<char>(c)); }

// A byte that arrives alone: the control characters are keys of their own.
Keystroke singleByteKey(unsigned char c) {
    if (c == 0x00) return Keystroke::extended(ScanCode::Ctrl2);
    if (c == 0x7F) return Keystroke::character(8);
    return Keystroke::character(c);
}

unsigned modifiersOf(int parameter) {
    return parameter > 1 ? static_cast<unsigned>(parameter - 1) : 0;
}

// Keys sent as a code point with modifiers (CSI k;m u, and xterm's
// modifyOtherKeys CSI 27;m;k ~).
std::optional<Keystroke> codePointKey(int code, unsigned modifiers) {
    if (code == kKittyPause) return Keystroke::breakKey();
    switch (modifiers & ~kLockBits) {
    case 0:
        if (code == 127) return Keystroke::character(8);
        if (code == 8 || code == 9 || code == 13 || code == 27 || (code >= 32 && code < 127)) {
            return Keystroke::character(static_cast<std::uint8_t>(code));
        }
        return std::nullopt;
    case kCtrl:
        if (code == 13) return Keystroke::character(10);
        if (code >= 'a' && code <= 'z') {
            return Keystroke::character(static_cast<std::uint8_t>(code - 96));
        }
        if (code == '2' || code == ' ' || code == '@') return Keystroke::extended(ScanCode::Ctrl2);
        return std::nullopt;
    case kAlt:
        if (code > 0 && code < 127) return altKey(static_cast<unsigned char>(code));
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Digits separated by ';'; a ':' starts sub-parameters, of which only the
// first counts. Any other byte (private markers, intermediates) makes the
// sequence one this program does not know.
std::optional<std::vector<int>> parseParameters(std::string_view body) {
    std::vector<int> parameters;
    bool inSubParameter = false;
    if (body.empty()) return parameters;
    parameters.push_back(0);
    for (char c : body) {
        if (c >= '0' && c <= '9') {
            if (inSubParameter) continue;
            int& value = parameters.back();
            if (value < kParameterLimit) value = value * 10 + (c - '0');
        } else if (c == ';') {
            parameters.push_back(0);
            inSubParameter = false;
        } else if (c == ':') {
            inSubParameter = true;
        } else {
            return std::nullopt;
        }
    }
    return parameters;
}

int parameterOr(const std::vector<int>& parameters, std::size_t index, int fallback) {
    return index < parameters.size() && parameters[index] != 0 ? parameters[index] : fallback;
}

std::optional<Keystroke> tildeKey(const std::vector<int>& parameters, char final,
                                  unsigned extraModifiers) {
    unsigned modifiers = extraModifiers | modifiersOf(parameterOr(parameters, 1, 1));
    for (const TildeFinal& suffix : kTildeFinals) {
        if (suffix.final == final) modifiers |= suffix.modifiers;
    }
    int number = parameterOr(parameters, 0, 0);
    if (number == 27 && final == '~' && parameters.size() >= 3) {
        return codePointKey(parameters[2], modifiers);
    }
    for (const TildeKey& entry : kTildeKeys) {
        if (entry.number == number) return scanCodeKey(entry.key, modifiers | entry.modifiers);
    }
    return std::nullopt;
}

std::optional<Keystroke> letterKey(bool ss3, const std::vector<int>& parameters, char final,
                                   unsigned extraModifiers) {
    // Older terminals put the modifier alone after SS3 (SS3 2 P).
    int modifierParameter = ss3 ? parameterOr(parameters, parameters.size() - 1, 1)
                                : parameterOr(parameters, 1, 1);
    unsigned modifiers = extraModifiers | modifiersOf(modifierParameter);
    for (const LetterKey& entry : kLetterKeys) {
        if (entry.final == final) {
            unsigned implied = ss3 ? entry.ss3Modifiers : entry.csiModifiers;
            return scanCodeKey(entry.key, modifiers | implied);
        }
    }
    std::size_t keypad = kKeypadFinals.find(final);
    if (ss3 && keypad != std::string_view::npos && modifiers == 0) {
        return Keystroke::character(static_cast<std::uint8_t>(kKeypadCharacters[keypad]));
    }
    return std::nullopt;
}

bool isTildeFinal(char final) {
    for (const TildeFinal& suffix : kTildeFinals) {
        if (suffix.final == final) return true;
    }
    return false;
}

std::optional<Keystroke> sequenceKey(bool ss3, std::string_view body, char final,
                                     unsigned extraModifiers) {
    // The Linux console's Pause key; xterm sends nothing for Pause.
    if (!ss3 && final == 'P' && body.empty()) return Keystroke::breakKey();
    std::optional<std::vector<int>> parameters = parseParameters(body);
    if (!parameters) return std::nullopt;
    if (!ss3 && isTildeFinal(final)) return tildeKey(*parameters, final, extraModifiers);
    if (!ss3 && final == 'u') {
        unsigned modifiers = extraModifiers | modifiersOf(parameterOr(*parameters, 1, 1));
        return codePointKey(parameterOr(*parameters, 0, 0), modifiers);
    }
    return letterKey(ss3, *parameters, final, extraModifiers);
}

bool isFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool isSequenceByte(unsigned char c) { return c >= 0x20 && c <= 0x3F; }
bool isIntermediateByte(unsigned char c) { return c >= 0x20 && c <= 0x2F; }

bool isNumber(std::string_view body) {
    return !body.empty() && body.find_first_not_of("0123456789") == std::string_view::npos;
}

// rxvt ends Shift+key with '$' after the key's number (CSI 23 $), which a
// strict parser would take as an intermediate byte and then swallow the next
// key typed. The reports that carry '$' as a real intermediate (CSI ? 1 ; 2 $ y)
// always hold a ';' or a private marker, so the body tells the two apart.
bool endsRxvtShiftKey(bool ss3, std::string_view body, unsigned char c) {
    return !ss3 && c == '$' && isNumber(body);
}

// Drops a sequence this program does not know: through its final byte, or up
// to the first byte that cannot belong to it, which is then read afresh.
Step skipSequence(std::string_view bytes, std::size_t start) {
    for (std::size_t index = start; index < bytes.size(); ++index) {
        unsigned char c = static_cast<unsigned char>(bytes[index]);
        if (isFinalByte(c)) return consumed(index + 1);
        if (!isSequenceByte(c)) return consumed(index);
        if (index + 1 >= KeyDecoder::kMaxSequence) return overlong(index + 1, Skip::Sequence);
    }
    return needMore();
}

// The Linux console's F1 to F5 are CSI [ A to CSI [ E; a strict parser would
// take '[' as the final byte and let the letter through as text.
Step decodeLinuxFunctionKey(std::string_view bytes, unsigned extraModifiers) {
    if (bytes.size() < 4) return needMore();
    std::size_t index = kLinuxFunctionFinals.find(bytes[3]);
    if (index == std::string_view::npos) return skipSequence(bytes, 3);
    return consumed(4, scanCodeKey(static_cast<PcKey>(index), extraModifiers));
}

// An old-style mouse report, CSI M and three raw bytes (button, column, row,
// each offset by 32), from a terminal an earlier program left reporting the
// mouse. The raw bytes can be anything, so only their count ends the report.
Step skipOldMouseReport(std::string_view bytes) {
    constexpr std::size_t kLength = 6;
    if (bytes.size() < kLength) return needMore();
    return consumed(kLength);
}

// bytes[0] is ESC, bytes[1] is '[' or 'O'.
Step decodeSequence(std::string_view bytes, unsigned extraModifiers) {
    bool ss3 = bytes[1] == 'O';
    if (bytes.size() < 3) return needMore();
    if (!ss3 && bytes[2] == '[') return decodeLinuxFunctionKey(bytes, extraModifiers);
    if (!ss3 && bytes[2] == 'M') return skipOldMouseReport(bytes);
    for (std::size_t index = 2; index < bytes.size(); ++index) {
        unsigned char c = static_cast<unsigned char>(bytes[index]);
        std::string_view body = bytes.substr(2, index - 2);
        if (isFinalByte(c) || endsRxvtShiftKey(ss3, body, c)) {
            char final = static_cast<char>(c);
            return consumed(index + 1, sequenceKey(ss3, body, final, extraModifiers));
        }
        if (!isSequenceByte(c)) return consumed(index);
        if (index + 1 >= KeyDecoder::kMaxSequence) return overlong(index + 1, Skip::Sequence);
    }
    return needMore();
}

// CAN and SUB abort a string; an ESC that does not start ST begins a new
// sequence, so a string that lost its end cannot swallow the keys after it.
Step skipControlString(std::string_view bytes) {
    for (std::size_t index = 2; index < bytes.size(); ++index) {
        unsigned char c = static_cast<unsigned char>(bytes[index]);
        if (c == kBel || c == kCan || c == kSub) return consumed(index + 1);
        if (c == kEsc) {
            if (index + 1 >= bytes.size()) return needMore();
            return consumed(bytes[index + 1] == '\\' ? index + 2 : index);
        }
        if (index + 1 >= KeyDecoder::kMaxSequence) return overlong(index + 1, Skip::String);
    }
    return needMore();
}

// ESC, intermediates, one final byte: a character set designation or the
// like, output that came back as input. Alt+minus shares its first two bytes
// but is a key of the PC keyboard, so ESC - stays Alt+minus.
Step skipEscapeSequence(std::string_view bytes) {
    for (std::size_t index = 2; index < bytes.size(); ++index) {
        unsigned char c = static_cast<unsigned char>(bytes[index]);
        if (c >= 0x30 && c <= 0x7E) return consumed(index + 1);
        if (!isIntermediateByte(c)) return consumed(index);
        if (index + 1 >= KeyDecoder::kMaxSequence) return overlong(index + 1, Skip::Sequence);
    }
    return needMore();
}

// Strict UTF-8: overlong forms, surrogates and code points above U+10FFFF
// are dropped.
Step decodeUtf8(std::string_view bytes) {
    const Utf8Scan scan = scanUtf8Character(bytes);
    if (scan.outcome == Utf8Scan::Outcome::Incomplete) return needMore();
    if (scan.outcome == Utf8Scan::Outcome::Invalid) return consumed(scan.length);
    // The picture forms of the control bytes would act as Enter, Backspace or
    // Esc if typed or pasted; only real glyph bytes are text.
    std::optional<std::uint8_t> byte = cp437Byte(scan.codePoint);
    if (!byte || *byte < 0x20) return consumed(scan.length);
    return consumed(scan.length, Keystroke::character(*byte));
}

// Alt with a key outside ASCII has no PC scan code; the whole character goes.
Step skipAltCharacter(std::string_view bytes) {
    Step character = decodeUtf8(bytes.substr(1));
    if (!character.complete) return needMore();
    return consumed(1 + character.length);
}

Step decodeEscape(std::string_view bytes) {
    if (bytes.size() < 2) return needMore();
    unsigned char next = static_cast<unsigned char>(bytes[1]);
    if (next == '[' || next == 'O') return decodeSequence(bytes, 0);
    if (kStringIntroducers.find(static_cast<char>(next)) != std::string_view::npos) {
        return skipControlString(bytes);
    }
    if (isIntermediateByte(next) && next != '-') return skipEscapeSequence(bytes);
    if (next >= 0x80) return skipAltCharacter(bytes);
    if (next == kEsc) {
        // rxvt sends Alt with a key as ESC before the key's own sequence.
        if (bytes.size() < 3) return needMore();
        if (bytes[2] == '[' || bytes[2] == 'O') {
            Step step = decodeSequence(bytes.substr(1), kAlt);
            if (step.complete) ++step.length;
            return step;
        }
        return consumed(1, Keystroke::character(kEsc));
    }
    if (next >= 0x20 && next < 0x7F) return consumed(2, altKey(next));
    // Ctrl+Alt with a key, Alt+Backspace: no PC scan code.
    return consumed(2);
}

Step decodeAt(std::string_view bytes) {
    unsigned char first = static_cast<unsigned char>(bytes[0]);
    if (first == kEsc) return decodeEscape(bytes);
    if (first >= 0x80) return decodeUtf8(bytes);
    return consumed(1, singleByteKey(first));
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
    for (char byte : bytes) feedByte(static_cast<unsigned char>(byte));
}

std::optional<Keystroke> KeyDecoder::takeKey() {
    if (keys_.empty()) return std::nullopt;
    Keystroke key = keys_.front();
    keys_.pop_front();
    return key;
}

void KeyDecoder::flushPending() {
    skipping_ = Skip::None;
    while (pending_.size() >= 2 && pending_[0] == static_cast<char>(kEsc) &&
           pending_[1] == static_cast<char>(kEsc)) {
        keys_.push_back(Keystroke::character(kEsc));
        pending_.erase(0, 1);
    }
    if (pending_.size() == 1 && pending_[0] == static_cast<char>(kEsc)) {
        keys_.push_back(Keystroke::character(kEsc));
    } else if (pending_.size() == 2 && pending_[0] == static_cast<char>(kEsc)) {
        if (auto key = altKey(static_cast<unsigned char>(pending_[1]))) keys_.push_back(*key);
    }
    pending_.clear();
}

void KeyDecoder::reset() {
    pending_.clear();
    keys_.clear();
    skipping_ = Skip::None;
}

void KeyDecoder::feedByte(unsigned char byte) {
    if (skipping_ != Skip::None && skipByte(byte)) return;
    pending_.push_back(static_cast<char>(byte));
    decodePending();
}

// True when the byte still belongs to the overlong sequence being skipped.
bool KeyDecoder::skipByte(unsigned char byte) {
    if (skipping_ == Skip::Sequence) {
        if (isSequenceByte(byte)) return true;
        skipping_ = Skip::None;
        return isFinalByte(byte);
    }
    if (byte == kEsc) {
        skipping_ = Skip::None;
        return false;
    }
    if (byte == kBel || byte == kCan || byte == kSub) skipping_ = Skip::None;
    return true;
}

void KeyDecoder::decodePending() {
    while (!pending_.empty()) {
        Step step = decodeAt(pending_);
        if (!step.complete) return;
        if (step.key) keys_.push_back(*step.key);
        if (step.skip != Skip::None) skipping_ = step.skip;
        pending_.erase(0, step.length);
    }
}

}  // namespace vureroz
