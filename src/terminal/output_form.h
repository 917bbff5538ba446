#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/cp437.h"

namespace vureroz {

// How the colours of the grid are written. The grid and its 16 colours stay
// the same in every form; only the bytes that express a colour differ.
enum class ColourForm {
    None,        // no colour sequence at all (NO_COLOR)
    Sixteen,     // SGR 30-37 and 90-97 on 40
    Palette256,  // SGR 38;5;n on 48;5;16
    Direct,      // SGR 38;2;r;g;b on 48;2;0;0;0
};

// What the terminal is taken to be, decided once at start-up.
struct OutputForm {
    ColourForm colours = ColourForm::Direct;
    CharacterSet characters = CharacterSet::Utf8;
    // Erased cells take the current background, so a cleared screen is one
    // erase. GNU screen's are the default background instead (its bce is off),
    // so there the blanks of the grid are painted.
    bool eraseTakesBackground = true;
    // The Linux console: its own cursor shape sequence, and SGR 90-97 that
    // also set bold, which SGR 30-37 leave on.
    bool linuxConsole = false;
    // Why the grid cannot be drawn at all, whatever the size; empty when it
    // can. A terminal that cannot place the cursor (TERM=dumb) would show
    // every escape sequence as text.
    std::string refusal = {};
    bool operator==(const OutputForm&) const = default;
};

// The environment as plain values; an unset variable is nullopt.
struct OutputEnvironment {
    std::optional<std::string_view> term;
    std::optional<std::string_view> colourTerm;  // COLORTERM
    std::optional<std::string_view> noColour;    // NO_COLOR
    std::optional<std::string_view> screenSession;  // STY, set inside GNU screen
    // nl_langinfo(CODESET) of the user's locale; empty when that locale could
    // not be set (not installed), and then the locale's name tells.
    std::string_view codeset;
    std::string_view localeName;  // LC_ALL, else LC_CTYPE, else LANG
};

OutputForm chooseOutputForm(const OutputEnvironment& environment);

// The SGR foreground parameter of each grid colour on a 16-colour terminal.
// The PC palette's index bits are blue, green, red from the lowest; ANSI's
// are red, green, blue, so 1 (blue) is 34 and 12 (light red) is 91.
inline constexpr std::array<std::uint8_t, 16> kSixteenColourForeground{
    30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97,
};

// The entry of the 256-colour palette nearest to each grid colour, from the
// 6 x 6 x 6 cube (16-231) and the grey ramp (232-255) only: entries 0-15
// follow the user's theme. The PC levels 85 and 170 are not in the cube;
// 95 and 175 are nearest, and the greys 168 and 88 beat the cube for 7 and 8.
inline constexpr std::array<std::uint8_t, 16> kPalette256Index{
    16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231,
};
inline constexpr int kPalette256Black = 16;

}  // namespace vureroz
