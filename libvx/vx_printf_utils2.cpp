// Formatted output: which flags apply to which conversion, and prefixes.
#include "vx_printf_internal.h"

#include "libvx.h"

#include <climits>

namespace {
bool is_decimal_int(t_printf_spec spec) {
    return spec == PRINTF_INTSPEC;
}
bool is_hexa(t_printf_spec spec) {
    return spec == PRINTF_HEXA_LOWSPEC || spec == PRINTF_HEXA_UPSPEC;
}
bool is_numeric(t_printf_spec spec) {
    return is_decimal_int(spec) || spec == PRINTF_UINTSPEC || is_hexa(spec);
}
} // namespace

int check_minwidth_and_precision(t_printf_format *format) {
    // INT_MIN can come from "*"; its negation, 2147483648, is a width that the int total_len could
    // not reach.
    if (format->minwidth == k_printf_overflow || format->minwidth == INT_MIN)
        return -1;
    if (format->precision == k_printf_overflow)
        return -1;
    // A negative width from "*" means left alignment: -5 becomes "-" with width 5.
    if (format->minwidth < 0) {
        printf_set_flag(format, PRINTF_MINUSFLAG);
        format->minwidth = -format->minwidth;
    }
    // A negative precision from "*" means none; the "." already cleared the zero flag.
    if (format->precision < 0) {
        // Without the flag, the 0 stored next is not taken for a precision of 0, which would hide
        // a zero value.
        printf_clear_flag(format, PRINTF_DOTFLAG);
        format->precision = 0;
    }
    return 0;
}

// Chooses the prefix and adds it to total_len ahead of the padding: "%#6x" with 255 counts 2 here
// and 2 digits later, leaving two spaces before 0xff.
void get_prefix_format(t_printf_format *format) {
    const t_printf_spec spec = format->specifier;
    // Tested before the space flag, so "+" wins when both are given. Negative values get no
    // prefix, as vx_printf_int writes their "-".
    if (is_decimal_int(spec) && printf_has_flag(format, PRINTF_PLUSFLAG) && format->var.i >= 0) {
        vx_strlcpy(format->prefix, "+", sizeof(format->prefix));
        printf_clear_flag(format, PRINTF_SPACEFLAG);
    } else if (is_hexa(spec) && printf_has_flag(format, PRINTF_HASHTAGFLAG) && format->var.u != 0) {
        // Zero is left out by the condition above: "%#x" with 0 prints a bare 0.
        vx_strlcpy(format->prefix, spec == PRINTF_HEXA_LOWSPEC ? "0x" : "0X",
                   sizeof(format->prefix));
    } else if (is_decimal_int(spec) && printf_has_flag(format, PRINTF_SPACEFLAG) &&
               format->var.i >= 0) {
        vx_strlcpy(format->prefix, " ", sizeof(format->prefix));
    }
    if (is_numeric(spec) && printf_has_flag(format, PRINTF_DOTFLAG))
        printf_clear_flag(format, PRINTF_ZEROFLAG);
    if (spec == PRINTF_POINTERSPEC)
        vx_strlcpy(format->prefix, "0x", sizeof(format->prefix));
    format->prefix_len = static_cast<int>(vx_strlen(format->prefix));
    // A null pointer has "0x" stored but not counted, because "(nil)" is printed without it.
    if (is_decimal_int(spec) || (spec == PRINTF_POINTERSPEC && format->var.p != nullptr) ||
        (is_hexa(spec) && format->var.u != 0))
        format->total_len += format->prefix_len;
}
