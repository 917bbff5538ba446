#pragma once

#include <string_view>

namespace vureroz {

// Whether a locale takes UTF-8: its codeset as nl_langinfo gives it, or,
// when that is empty (the locale is not installed), the codeset its name
// tells ("en_GB.UTF-8@euro", or "UTF-8" alone).
bool isUtf8Locale(std::string_view codeset, std::string_view localeName);

}  // namespace vureroz
