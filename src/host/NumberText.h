#pragma once
// A number as its shortest decimal text that reads back as the same value, as std::to_chars
// writes it. The browser build's C++ library (libc++ before 14) writes no floating point with
// to_chars; there the fewest significant digits that read back as the value give the same text.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace host {

/// Writes `v` into [first, last) (no terminating zero) and returns the end of the text.
template <class T>
char* writeNumber(char* first, char* last, T v) {
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
    if constexpr (std::is_floating_point_v<T>) {
        int n = 0;
        for (int digits = 1; digits <= std::numeric_limits<T>::max_digits10; ++digits) {
            n = std::snprintf(first, static_cast<size_t>(last - first), "%.*g", digits,
                              static_cast<double>(v));
            const T back =
                std::is_same_v<T, float> ? std::strtof(first, nullptr) : std::strtod(first, nullptr);
            if (back == v) break;
        }
        return first + n;
    } else {
        return std::to_chars(first, last, v).ptr;
    }
#else
    return std::to_chars(first, last, v).ptr;
#endif
}

}  // namespace host
