#include "terminal/output_form.h"

#include <gtest/gtest.h>

#include <string>

#include "console/palette.h"

namespace vureroz {
namespace {

struct FormCase {
    std::string_view name;
    OutputEnvironment environment;
    ColourForm colours;
    bool eraseTakesBackground = true;
    bool linuxConsole = false;
};

OutputEnvironment terminal(std::optional<std::string_view> term,
                           std::optional<std::string_view> colourTerm = std::nullopt) {
    OutputEnvironment environment;
    environment.term = term;
    environment.colourTerm = colourTerm;
    environment.codeset = "UTF-8";
    return environment;
}

OutputEnvironment withNoColour(OutputEnvironment environment, std::string_view value) {
    environment.noColour = value;
    return environment;
}

OutputEnvironment insideScreen(OutputEnvironment environment) {
    environment.screenSession = "4242.pts-0.host";
    return environment;
}

TEST(OutputForm, ColourFormFollowsTheEnvironment) {
    const FormCase cases[] = {
        {"truecolor", terminal("xterm-256color", "truecolor"), ColourForm::Direct},
        {"24bit", terminal("xterm", "24bit"), ColourForm::Direct},
        {"direct TERM", terminal("xterm-direct"), ColourForm::Direct},
        {"other COLORTERM", terminal("xterm-256color", "yes"), ColourForm::Palette256},
        {"256color", terminal("xterm-256color"), ColourForm::Palette256},
        {"tmux keeps 24-bit", terminal("tmux-256color", "truecolor"), ColourForm::Direct},
        {"xterm", terminal("xterm"), ColourForm::Sixteen},
        {"vt220", terminal("vt220"), ColourForm::Sixteen},
        {"rxvt", terminal("rxvt-unicode"), ColourForm::Sixteen},
        {"TERM unset", terminal(std::nullopt), ColourForm::Sixteen},
        {"linux", terminal("linux"), ColourForm::Sixteen, true, true},
        {"NO_COLOR", withNoColour(terminal("xterm-256color", "truecolor"), "1"), ColourForm::None},
        {"NO_COLOR empty", withNoColour(terminal("xterm-256color"), ""), ColourForm::Palette256},
        {"NO_COLOR in screen", withNoColour(insideScreen(terminal("screen")), "yes"),
         ColourForm::None, false},
        // The outer terminal's COLORTERM comes into screen unchanged.
        {"screen", insideScreen(terminal("screen", "truecolor")), ColourForm::Sixteen, false},
        {"screen 256", insideScreen(terminal("screen.xterm-256color", "truecolor")),
         ColourForm::Palette256, false},
        {"screen direct TERM", insideScreen(terminal("screen.xterm-direct")),
         ColourForm::Sixteen, false},
        // tmux's own TERM is often "screen"; only STY says it is GNU screen.
        {"tmux as screen", terminal("screen-256color", "truecolor"), ColourForm::Direct},
        {"STY with another TERM", insideScreen(terminal("xterm-256color", "truecolor")),
         ColourForm::Direct},
    };
    for (const FormCase& c : cases) {
        OutputForm form = chooseOutputForm(c.environment);
        EXPECT_EQ(form.colours, c.colours) << c.name;
        EXPECT_EQ(form.eraseTakesBackground, c.eraseTakesBackground) << c.name;
        EXPECT_EQ(form.linuxConsole, c.linuxConsole) << c.name;
    }
}

TEST(OutputForm, CharacterSetFollowsTheLocale) {
    struct Case {
        std::string_view codeset, localeName;
        CharacterSet characters;
    };
    const Case cases[] = {
        {"UTF-8", "en_GB.UTF-8", CharacterSet::Utf8},
        {"UTF-8", "C.UTF-8", CharacterSet::Utf8},
        {"ANSI_X3.4-1968", "C", CharacterSet::Ascii},
        {"ANSI_X3.4-1968", "", CharacterSet::Ascii},
        {"ISO-8859-1", "de_DE", CharacterSet::Ascii},
        {"ISO-8859-15", "de_DE@euro", CharacterSet::Ascii},
        {"KOI8-R", "ru_RU.KOI8-R", CharacterSet::Ascii},
        // A locale that is asked for but not installed: its name tells.
        {"", "en_US.UTF-8", CharacterSet::Utf8},
        {"", "en_US.utf8@euro", CharacterSet::Utf8},
        {"", "de_DE.ISO-8859-1", CharacterSet::Ascii},
        // A name that is a codeset alone, as some systems send it over ssh.
        {"", "UTF-8", CharacterSet::Utf8},
        {"", "utf8@euro", CharacterSet::Utf8},
        {"", "de_DE", CharacterSet::Ascii},
        {"", "C", CharacterSet::Ascii},
        {"", "", CharacterSet::Ascii},
    };
    for (const Case& c : cases) {
        OutputEnvironment environment = terminal("xterm");
        environment.codeset = c.codeset;
        environment.localeName = c.localeName;
        EXPECT_EQ(chooseOutputForm(environment).characters, c.characters)
            << c.codeset << " / " << c.localeName;
    }
}

// Only a terminal that says it cannot place the cursor refuses the grid;
// one that says nothing may still be able to.
TEST(OutputForm, ATerminalThatCannotPlaceTheCursorRefusesTheGrid) {
    struct Case {
        std::optional<std::string_view> term;
        std::string refusal;
    };
    const Case cases[] = {
        {"dumb", "the terminal (TERM=dumb) cannot place the cursor"},
        {"xterm", ""},
        {"vt100", ""},
        {"dumb-emacs-ansi", ""},
        {std::nullopt, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooseOutputForm(terminal(c.term)).refusal, c.refusal) << c.term.value_or("unset");
    }
}

// The 16 colours' bits: the PC's blue 1, green 2, red 4, bright 8 against
// ANSI's red 1, green 2, blue 4 and the 90s for bright.
TEST(OutputForm, SixteenColoursSwapTheRedAndBlueBits) {
    for (int colour = 0; colour < 16; ++colour) {
        int ansi = ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
        int expected = (colour & 8) ? 90 + ansi : 30 + ansi;
        EXPECT_EQ(kSixteenColourForeground[static_cast<std::size_t>(colour)], expected)
            << "colour " << colour;
    }
    EXPECT_EQ(kSixteenColourForeground[1], 34);
    EXPECT_EQ(kSixteenColourForeground[12], 91);
}

PaletteColour entry256(int index) {
    if (index >= 232) {
        auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
        return {grey, grey, grey};
    }
    constexpr std::uint8_t levels[] = {0, 95, 135, 175, 215, 255};
    int cube = index - 16;
    return {levels[cube / 36], levels[cube / 6 % 6], levels[cube % 6]};
}

int distance(PaletteColour a, PaletteColour b) {
    auto square = [](int d) { return d * d; };
    return square(a.red - b.red) + square(a.green - b.green) + square(a.blue - b.blue);
}

TEST(OutputForm, Palette256TakesTheNearestThemeIndependentEntry) {
    for (std::size_t colour = 0; colour < 16; ++colour) {
        const PaletteColour wanted = PaletteTable[colour];
        int nearest = 16;
        for (int index = 16; index < 256; ++index) {
            if (distance(entry256(index), wanted) < distance(entry256(nearest), wanted)) {
                nearest = index;
            }
        }
        EXPECT_EQ(kPalette256Index[colour], nearest) << "colour " << colour;
    }
    EXPECT_EQ(kPalette256Index[0], kPalette256Black);
}

}  // namespace
}  // namespace vureroz
