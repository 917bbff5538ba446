#pragma once

#include <cstdint>
#include <string>

namespace vureroz {

// The texts of the three number items: a sign (blank or minus), the digits,
// a trailing blank.
std::string formatInteger16(std::int16_t value);
std::string formatInteger32(std::int32_t value);
std::string formatSingle(float value);

}  // namespace vureroz
