/*
 * Derives the output form from environment strings alone, without querying the terminal; one test
 * for GNU screen steers both the colour choice and the erase rule.
 */
#include "terminal/output_form.h"

#include <string>

#include "console/locale_codeset.h"

namespace vureroz {
namespace {

// The outer terminal's COLORTERM reaches programs inside screen unchanged,
// but screen itself shows 24-bit colours as dim text.
bool insideGnuScreen(const OutputEnvironment& environment) {
    // Both conditions count: tmux also uses TERM names starting with "screen", and a terminal
    // launched from inside screen inherits STY but sets its own TERM.
    return environment.screenSession && environment.term &&
           environment.term->starts_with("screen");
}

ColourForm chooseColours(const OutputEnvironment& environment) {
    // Comes first so that it overrides any colour support announced; an empty NO_COLOR counts as
    // unset.
    if (environment.noColour && !environment.noColour->empty()) return ColourForm::None;
    std::string_view term = environment.term.value_or("");
    bool directAnnounced = environment.colourTerm == "truecolor" ||
                           environment.colourTerm == "24bit" || term.ends_with("-direct");
    // Inside screen the choice falls through to TERM: "screen-256color" gives Palette256, plain
    // "screen" Sixteen.
    if (directAnnounced && !insideGnuScreen(environment)) return ColourForm::Direct;
    if (term.find("256color") != std::string_view::npos) return ColourForm::Palette256;
    return ColourForm::Sixteen;
}

}  // namespace

OutputForm chooseOutputForm(const OutputEnvironment& environment) {
    OutputForm form;
    form.colours = chooseColours(environment);
    form.characters = isUtf8Locale(environment.codeset, environment.localeName)
                          ? CharacterSet::Utf8
                          : CharacterSet::Ascii;
    form.eraseTakesBackground = !insideGnuScreen(environment);
    form.linuxConsole = environment.term.value_or("").starts_with("linux");
    // An unset TERM compares unequal here, so it is not refused.
    if (environment.term == "dumb") form.refusal = "the terminal (TERM=dumb) cannot place the cursor";
    return form;
}

}  // namespace vureroz
