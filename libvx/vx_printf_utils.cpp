// Formatted output: lengths of numbers and strings as they will be printed.
#include "vx_printf_internal.h"

#include "libvx.h"

#include <climits>
#include <cstdint>
#include <cstring>

// Counts digits without the sign, which vx_printf_int adds itself; -42 gives 2.
int vx_int_len(int n, int base_len) {
    unsigned int magnitude =
        n < 0 ? 0U - static_cast<unsigned int>(n) : static_cast<unsigned int>(n);
    return vx_uint_len(magnitude, base_len);
}

int vx_uint_len(unsigned int n, int base_len) {
    // Starts at 1 because 0 still has one digit; 255 in base 16 divides once, to 15, and gives 2.
    int len = 1;
    while (n >= static_cast<unsigned int>(base_len)) {
        n /= static_cast<unsigned int>(base_len);
        ++len;
    }
    return len;
}

// Measures pointers only as vx_printf_ptr prints them, which is why 0 has the length of a word
// instead of one digit.
int vx_ull_len(unsigned long long n, int base_len) {
    if (n == 0)
        return 5; // "(nil)"
    int len = 0;
    while (n != 0) {
        n /= static_cast<unsigned long long>(base_len);
        ++len;
    }
    return len;
}

// Length of str, looking at no more than maxchar bytes (the text may be an unterminated
// array when a precision bounds it).
int vx_str_len_max(const char *str, long maxchar) {
    if (maxchar <= 0)
        return 0;
    // Capping at INT_MAX keeps the result within the int returned.
    return static_cast<int>(strnlen(str, static_cast<size_t>(min_long(maxchar, INT_MAX))));
}

namespace {
// Gives -1 for no precision, since 0 is a real one with its own effect.
long precision_in_force(const t_printf_format *format) {
    return printf_has_flag(format, PRINTF_DOTFLAG) ? format->precision : -1;
}

// Precision is a minimum number of digits: "%.5d" with 42 counts 5, "%.2d" with 12345 counts 5
// too, and "%.0d" with 0 counts none.
int digits_len(const t_printf_format *format, bool value_is_zero, int digits) {
    if (printf_no_digits(format, value_is_zero))
        return 0;
    const long precision = precision_in_force(format);
    return precision > digits ? static_cast<int>(precision) : digits;
}
} // namespace

// Measures the value before anything is printed, without sign or prefix. It has to agree with what
// the print routines write, or both the padding and the returned count go wrong.
int var_len(const t_printf_format *format) {
    const long precision = precision_in_force(format);
    switch (format->specifier) {
    case PRINTF_NOSPEC:
        return 0; // nothing is written for it, so nothing is counted
    case PRINTF_CHARSPEC:
    case PRINTF_PERCENTSPEC:
        return 1;
    case PRINTF_STRINGSPEC:
        // Same rule as in vx_printf_str: the six bytes of "(null)" need a precision of at least 6,
        // or none.
        if (format->var.s == nullptr)
            return precision < 0 || precision >= 6 ? 6 : 0;
        return vx_str_len_max(format->var.s, precision < 0 ? INT_MAX : precision);
    case PRINTF_POINTERSPEC:
        return vx_ull_len(reinterpret_cast<uintptr_t>(format->var.p), 16);
    case PRINTF_INTSPEC:
        return digits_len(format, format->var.i == 0, vx_int_len(format->var.i, 10));
    case PRINTF_UINTSPEC:
        return digits_len(format, format->var.u == 0, vx_uint_len(format->var.u, 10));
    case PRINTF_HEXA_LOWSPEC:
    case PRINTF_HEXA_UPSPEC:
        return digits_len(format, format->var.u == 0, vx_uint_len(format->var.u, 16));
    }
    // Reached only if specifier holds none of the enumerators.
    return 0;
}
