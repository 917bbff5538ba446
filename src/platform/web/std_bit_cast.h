#pragma once

// Emscripten's libc++ (3.1.6) has <bit> without std::bit_cast, which the
// number conversions use to read a float's bits; every source of the web
// build takes this header first. The compiler's builtin is what later libc++
// versions define std::bit_cast with.

#include <version>

#if !defined(__cpp_lib_bit_cast)
#include <type_traits>

namespace std {

template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
             is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}

}  // namespace std
#endif
