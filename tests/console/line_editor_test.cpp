#include "console/line_editor.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vureroz {
namespace {

using Keys = std::vector<Keystroke>;

Keys typed(std::string_view characters) {
    Keys keys;
    for (char c : characters) keys.push_back(Keystroke::character(static_cast<std::uint8_t>(c)));
    return keys;
}

Keys operator+(Keys first, const Keys& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

Keys key(std::uint8_t scanCode) { return {Keystroke::extended(scanCode)}; }
Keys control(std::uint8_t code) { return {Keystroke::character(code)}; }

const Keys kLeft = key(ScanCode::Left);
const Keys kRight = key(ScanCode::Right);
const Keys kHome = key(ScanCode::Home);
const Keys kEnd = key(ScanCode::End);
const Keys kIns = key(ScanCode::Ins);
const Keys kDel = key(ScanCode::Del);
const Keys kCtrlLeft = key(ScanCode::CtrlLeft);
const Keys kCtrlRight = key(ScanCode::CtrlRight);
const Keys kCtrlEnd = key(ScanCode::CtrlEnd);
const Keys kBackspace = control(8);
const Keys kTab = control(9);
const Keys kEsc = control(27);

struct Session {
    LineEditor editor;
    int bells = 0;
    int flips = 0;
    EditOutcome outcome = EditOutcome::Editing;

    void press(const Keys& keys) {
        for (Keystroke k : keys) {
            EditEffect effect = editor.applyKey(k);
            bells += effect.beep;
            flips += effect.flipKeyLine;
            outcome = effect.outcome;
        }
    }
};

struct EditCase {
    const char* name;
    Keys keys;
    std::string text;
    std::size_t cursor;
    bool insert;
    int bells;
};

const std::string kFull(LineEditor::kMaxLength, 'x');

TEST(LineEditor, KeysChangeTextCursorAndMode) {
    const std::vector<EditCase> cases = {
        {"typing appends", typed("abc"), "abc", 3, false, 0},
        {"overwrite replaces", typed("abc") + kHome + typed("x"), "xbc", 1, false, 0},
        {"insert moves the rest", typed("abc") + kHome + kIns + typed("x"), "xabc", 1, true, 0},
        {"Ctrl-R switches too", typed("abc") + kHome + control(18) + typed("x"), "xabc", 1, true,
         0},
        {"Ins twice is overwrite", typed("ab") + kIns + kIns + kHome + typed("x"), "xb", 1, false,
         0},
        {"Ins then Left is overwrite", typed("ab") + kIns + kLeft, "ab", 1, false, 0},
        {"Left at start", typed("ab") + kHome + kLeft, "ab", 0, false, 0},
        {"Left from 1 to start", typed("ab") + kLeft + kLeft, "ab", 0, false, 0},
        {"char 29 is Left", typed("ab") + control(29), "ab", 1, false, 0},
        {"Right at end types a blank", typed("ab") + kRight, "ab ", 3, false, 0},
        {"char 28 is Right", typed("ab") + control(28), "ab ", 3, false, 0},
        {"Right inside moves", typed("ab") + kHome + kRight, "ab", 1, false, 0},
        {"Right ends insert", typed("ab") + kIns + kRight, "ab ", 3, false, 0},
        {"Backspace", typed("abc") + kBackspace, "ab", 2, false, 0},
        {"Backspace inside", typed("abc") + kLeft + kBackspace, "ac", 1, false, 0},
        {"Backspace at start", typed("abc") + kHome + kBackspace, "bc", 0, false, 0},
        {"Backspace on empty line", kBackspace, "", 0, false, 0},
        {"Backspace keeps insert", typed("ab") + kIns + kBackspace, "a", 1, true, 0},
        {"Del under cursor", typed("abc") + kHome + kDel, "bc", 0, false, 0},
        {"Del at end", typed("abc") + kDel, "abc", 3, false, 0},
        {"Tab to column 8", typed("ab") + kTab, "ab      ", 8, false, 0},
        {"Tab on a multiple of 8", typed("abcdefgh") + kTab, "abcdefgh        ", 16, false, 0},
        {"Tab overwrites", typed("abcdefghij") + kHome + kTab, "        ij", 8, false, 0},
        {"Tab inserts", typed("ab") + kHome + kIns + kTab, "        ab", 8, true, 0},
        {"Home", typed("abc") + kHome, "abc", 0, false, 0},
        {"Ctrl-K is Home", typed("abc") + control(11), "abc", 0, false, 0},
        {"End", typed("abc") + kHome + kEnd, "abc", 3, false, 0},
        {"Ctrl-N is End", typed("abc") + kHome + control(14), "abc", 3, false, 0},
        {"Home ends insert", typed("abc") + kIns + kHome, "abc", 0, false, 0},
        {"word left", typed("one two  three") + kCtrlLeft, "one two  three", 9, false, 0},
        {"word left twice", typed("one two  three") + kCtrlLeft + kCtrlLeft, "one two  three", 4,
         false, 0},
        {"word left skips separators", typed("one two  ") + control(2), "one two  ", 4, false, 0},
        {"word left to start", typed("+one") + kCtrlLeft + kCtrlLeft, "+one", 0, false, 0},
        {"word right", typed("one two  three") + kHome + kCtrlRight, "one two  three", 4, false,
         0},
        {"word right over blanks", typed("one two  three") + kHome + kCtrlRight + control(6),
         "one two  three", 9, false, 0},
        {"word right to end", typed("one two.") + kCtrlLeft + kCtrlRight, "one two.", 8, false, 0},
        {"punctuation separates", typed("a.b") + kHome + kCtrlRight, "a.b", 2, false, 0},
        {"high bytes separate", typed("a\x82z") + kHome + kCtrlRight, "a\x82z", 2, false, 0},
        {"Ctrl+End erases to end", typed("abcdef") + kLeft + kLeft + kLeft + kCtrlEnd, "abc", 3,
         false, 0},
        {"Ctrl-E erases to end", typed("abcdef") + kHome + kRight + control(5), "a", 1, false, 0},
        {"Esc empties", typed("abc") + kLeft + kEsc, "", 0, false, 0},
        {"Ctrl-U empties", typed("abc") + kIns + control(21), "", 0, false, 0},
        {"Ctrl-J does nothing", typed("ab") + kIns + control(10), "ab", 2, false, 0},
        {"Ctrl-T keeps insert", typed("ab") + kIns + control(20), "ab", 2, true, 0},
        {"ordinary controls go in", control(1) + control(4) + control(15) + control(16) +
                                        control(17) + control(19) + control(22) + control(26),
         "\x01\x04\x0f\x10\x11\x13\x16\x1a", 8, false, 0},
        {"full line refuses more", typed(kFull) + typed("y"), kFull, 255, false, 1},
        {"full line refuses insert", typed(kFull) + kHome + kIns + typed("y"), kFull, 0, true, 1},
        {"full line refuses Right at end", typed(kFull) + kRight, kFull, 255, false, 1},
        {"full line overwrites", typed(kFull) + kHome + typed("y"), "y" + kFull.substr(1), 1,
         false, 0},
        {"Tab stops at the limit", typed(kFull.substr(3)) + kTab, kFull.substr(3) + "   ", 255,
         false, 1},
    };
    for (const EditCase& c : cases) {
        Session session;
        session.press(c.keys);
        EXPECT_EQ(session.editor.text(), c.text) << c.name;
        EXPECT_EQ(session.editor.cursor(), c.cursor) << c.name;
        EXPECT_EQ(session.editor.insertMode(), c.insert) << c.name;
        EXPECT_EQ(session.bells, c.bells) << c.name;
        EXPECT_EQ(session.outcome, EditOutcome::Editing) << c.name;
    }
}

TEST(LineEditor, KeysWithoutEditingBeepOrStaySilent) {
    struct SoundCase {
        Keystroke key;
        int bells;
    };
    const std::vector<SoundCase> cases = {
        {Keystroke::extended(ScanCode::Up), 1},       {Keystroke::extended(ScanCode::Down), 1},
        {Keystroke::extended(ScanCode::CtrlHome), 1}, {Keystroke::extended(ScanCode::CtrlPgDn), 1},
        {Keystroke::character(7), 1},                 {Keystroke::character(12), 1},
        {Keystroke::character(30), 1},                {Keystroke::character(31), 1},
        {Keystroke::extended(ScanCode::PgUp), 1},     {Keystroke::extended(ScanCode::PgDn), 1},
        {Keystroke::extended(ScanCode::ShiftTab), 1}, {Keystroke::extended(ScanCode::CtrlPgUp), 1},
        {Keystroke::extended(ScanCode::Ctrl2), 1},    {Keystroke::extended(ScanCode::CtrlPrtSc), 1},
        {Keystroke::extended(ScanCode::AltQ), 1},     {Keystroke::extended(ScanCode::AltZ + 6), 1},
        {Keystroke::extended(ScanCode::AltEquals), 1}, {Keystroke::extended(ScanCode::ShiftF1), 1},
        {Keystroke::extended(ScanCode::CtrlF1 + 9), 1}, {Keystroke::extended(ScanCode::AltF11), 1},
        {Keystroke::extended(ScanCode::ShiftF11 + 1), 1}, {Keystroke::extended(ScanCode::F1), 0},
        {Keystroke::extended(ScanCode::F10), 0},      {Keystroke::extended(ScanCode::F11), 0},
        {Keystroke::extended(ScanCode::F12), 0},      {Keystroke::character(20), 0},
    };
    for (const SoundCase& c : cases) {
        Session session;
        session.press(typed("ab") + kLeft + kIns);
        session.press({c.key});
        EXPECT_EQ(session.bells, c.bells) << int(c.key.code);
        EXPECT_EQ(session.editor.text(), "ab") << int(c.key.code);
        EXPECT_EQ(session.editor.cursor(), 1u) << int(c.key.code);
        EXPECT_TRUE(session.editor.insertMode()) << int(c.key.code);
    }
}

TEST(LineEditor, EnterAndBreakEndEditing) {
    const std::vector<std::pair<Keys, EditOutcome>> cases = {
        {typed("12") + kHome + control(13), EditOutcome::Accepted},
        {typed("12") + control(3), EditOutcome::BreakRequested},
        {typed("12") + Keys{Keystroke::breakKey()}, EditOutcome::BreakRequested},
    };
    for (const auto& [keys, outcome] : cases) {
        Session session;
        session.press(keys);
        EXPECT_EQ(session.outcome, outcome);
        EXPECT_EQ(session.editor.text(), "12");
    }
}

TEST(LineEditor, BatchGoesInWholeOrNotAtAll) {
    struct BatchCase {
        const char* name;
        Keys before;
        std::string batch;
        std::string text;
        bool beep;
    };
    const std::string sixteen(16, 'b');
    const std::string long250(250, 'a');
    const std::vector<BatchCase> cases = {
        {"fits", typed("12"), "345", "12345", false},
        {"passes the limit", typed(long250), sixteen, long250, true},
        {"exactly reaches the limit", typed(long250), "bbbbb", long250 + "bbbbb", false},
        {"overwrites inside a full line", typed(kFull) + kHome, sixteen,
         sixteen + kFull.substr(16), false},
        {"overwrite runs past the end", typed(long250) + kLeft + kLeft, "bbbbbbbb", long250, true},
        {"insert into a line with room", typed("ad") + kLeft + kIns, "bc", "abcd", false},
    };
    for (const BatchCase& c : cases) {
        Session session;
        session.press(c.before);
        EditEffect effect = session.editor.typeCharacters(c.batch);
        EXPECT_EQ(session.editor.text(), c.text) << c.name;
        EXPECT_EQ(effect.beep, c.beep) << c.name;
    }
}

// Digits and the ASCII letters make words; the characters just outside
// their ranges separate them.
TEST(LineEditor, WordJumpsKnowTheEdgesOfLettersAndDigits) {
    for (char c : std::string("09AZaz")) {
        const std::string line = std::string(".") + c + ".";
        Session right;
        right.press(typed(line) + kHome + kCtrlRight);
        EXPECT_EQ(right.editor.cursor(), 1u) << c;
        Session left;
        left.press(typed(line) + kCtrlLeft);
        EXPECT_EQ(left.editor.cursor(), 1u) << c;
    }
    for (char c : std::string("/:@[`{")) {
        const std::string line = std::string("a") + c + "b";
        Session right;
        right.press(typed(line) + kHome + kCtrlRight);
        EXPECT_EQ(right.editor.cursor(), 2u) << c;
        Session left;
        left.press(typed(line) + kCtrlLeft + kCtrlLeft);
        EXPECT_EQ(left.editor.cursor(), 0u) << c;
    }
}

}  // namespace
}  // namespace vureroz
