#include "terminal/output_form.h"

#include <string>

namespace vureroz {
namespace {

std::string foldedName(std::string_view name) {
    std::string folded;
    for (char c : name) {
        if (c == '-' || c == '_') continue;
        folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return folded;
}

bool isUtf8(std::string_view codeset) { return foldedName(codeset) == "utf8"; }

// "en_GB.UTF-8@euro" names the codeset between the dot and the modifier.
std::string_view codesetOfLocaleName(std::string_view name) {
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return {};
    std::string_view codeset = name.substr(dot + 1);
    return codeset.substr(0, codeset.find('@'));
}

// The outer terminal's COLORTERM reaches programs inside screen unchanged,
// but screen itself shows 24-bit colours as dim text.
bool insideGnuScreen(const OutputEnvironment& environment) {
    return environment.screenSession && environment.term &&
           environment.term->starts_with("screen");
}

ColourForm chooseColours(const OutputEnvironment& environment) {
    if (environment.noColour && !environment.noColour->empty()) return ColourForm::None;
    std::string_view term = environment.term.value_or("");
    bool directAnnounced = environment.colourTerm == "truecolor" ||
                           environment.colourTerm == "24bit" || term.ends_with("-direct");
    if (directAnnounced && !insideGnuScreen(environment)) return ColourForm::Direct;
    if (term.find("256color") != std::string_view::npos) return ColourForm::Palette256;
    return ColourForm::Sixteen;
}

}  // namespace

OutputForm chooseOutputForm(const OutputEnvironment& environment) {
    OutputForm form;
    form.colours = chooseColours(environment);
    std::string_view codeset = environment.codeset.empty()
                                   ? codesetOfLocaleName(environment.localeName)
                                   : environment.codeset;
    form.characters = isUtf8(codeset) ? CharacterSet::Utf8 : CharacterSet::Ascii;
    form.eraseTakesBackground = !insideGnuScreen(environment);
    form.linuxConsole = environment.term.value_or("").starts_with("linux");
    if (environment.term == "dumb") form.refusal = "the terminal (TERM=dumb) cannot place the cursor";
    return form;
}

}  // namespace vureroz
