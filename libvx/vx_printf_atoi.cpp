// Formatted output: reading widths and precisions.
#include "vx_printf_internal.h"

#include "libvx.h"

#include <climits>

// Digit runs up to 2147483647 are read exactly; anything larger gives the overflow mark and
// leaves *current where it was.
long vx_printf_atoi(const char *str, const char **current) {
    long value = 0;
    while (vx_isdigit(*str)) {
        const int digit = *str - '0';
        if (value > INT_MAX / 10 || (value == INT_MAX / 10 && digit > INT_MAX % 10))
            return k_printf_overflow;
        value = value * 10 + digit;
        ++str;
    }
    *current = str;
    return value;
}
