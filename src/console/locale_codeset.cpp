#include "console/locale_codeset.h"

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

// The codeset lies between the dot and the modifier. A name without a dot
// may be a codeset alone: some systems send LC_CTYPE=UTF-8 over ssh, which
// means UTF-8 whether or not a locale of that name is installed.
std::string_view codesetOfLocaleName(std::string_view name) {
    std::size_t dot = name.find('.');
    std::string_view codeset = dot == std::string_view::npos ? name : name.substr(dot + 1);
    return codeset.substr(0, codeset.find('@'));
}

}  // namespace

bool isUtf8Locale(std::string_view codeset, std::string_view localeName) {
    return foldedName(codeset.empty() ? codesetOfLocaleName(localeName) : codeset) == "utf8";
}

}  // namespace vureroz
