// Formatted output: the d, i and u conversions.
#include "vx_printf_internal.h"

#include "libvx.h"

#include <climits>
#include <unistd.h>

// A zero or negative count writes nothing, so callers pass precision minus digits without clamping
// it first.
int vx_printf_zeros(int fd, long count) {
    for (long i = 0; i < count; ++i)
        if (vx_write(fd, "0", 1) == -1)
            return -1;
    return 0;
}

// Writes the zeros a precision asks for, then the digits: "%.5u" with 42 gives three zeros and 42.
// total_len is left alone, because var_len has already counted both.
int vx_printf_putuint_base(int fd, t_printf_format *format, const char *base, int base_len) {
    const unsigned int value = format->var.u;
    if (printf_no_digits(format, value == 0))
        return 0;
    if (printf_has_flag(format, PRINTF_DOTFLAG) &&
        vx_printf_zeros(fd, format->precision - vx_uint_len(value, base_len)) == -1)
        return -1;
    return vx_put_ull_base_fd(value, base, base_len, fd);
}

int vx_printf_uint(int fd, t_printf_format *format) {
    const bool left_aligned = printf_has_flag(format, PRINTF_MINUSFLAG);
    // Zeros can go straight before the digits, since an unsigned value has neither sign nor
    // prefix.
    const char *pad = printf_has_flag(format, PRINTF_ZEROFLAG) ? "0" : " ";
    if (!left_aligned && vx_pad_char(fd, format, pad) < 0)
        return -1;
    if (vx_printf_putuint_base(fd, format, k_decimal_digits, 10) == -1)
        return -1;
    return vx_pad_char(fd, format, " ");
}

int vx_printf_int(int fd, t_printf_format *format) {
    const int value = format->var.i;
    // var_len counted the digits only, so the sign has to join total_len before any padding: "%5d"
    // with -42 reaches 3 and gets two spaces.
    const int sign_len = value < 0 ? 1 : 0;
    if (sign_len > INT_MAX - format->total_len)
        return -1;
    format->total_len += sign_len;
    const bool left_aligned = printf_has_flag(format, PRINTF_MINUSFLAG);
    // "0" turns the width into a precision, so the zeros land after the prefix and sign.
    if (printf_has_flag(format, PRINTF_ZEROFLAG) && !left_aligned) {
        // "%05d" with -42 gives precision 5 - 0 - 1 = 4, printed as -0042. The floor of 1 keeps a
        // value of 0 from losing its only digit, as "%+01d" would otherwise compute 0.
        format->precision = max_long(1, format->minwidth - format->prefix_len - sign_len);
        printf_set_flag(format, PRINTF_DOTFLAG);
        // Counts the coming zeros in advance, so that neither pad call adds spaces to them.
        format->total_len = static_cast<int>(max_long(format->minwidth, format->total_len));
    }
    if (!left_aligned && vx_pad_char(fd, format, " ") < 0)
        return -1;
    if (format->prefix_len > 0 &&
        vx_write(fd, format->prefix, static_cast<size_t>(format->prefix_len)) == -1)
        return -1;
    if (sign_len != 0 && vx_write(fd, "-", 1) == -1)
        return -1;
    if (!printf_no_digits(format, value == 0)) {
        // Negating as unsigned keeps INT_MIN defined: its magnitude, 2147483648, does not fit an
        // int.
        const unsigned int magnitude =
            value < 0 ? 0U - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
        if (printf_has_flag(format, PRINTF_DOTFLAG) &&
            vx_printf_zeros(fd, format->precision - vx_uint_len(magnitude, 10)) == -1)
            return -1;
        if (vx_put_ull_base_fd(magnitude, k_decimal_digits, 10, fd) == -1)
            return -1;
    }
    return vx_pad_char(fd, format, " ");
}
