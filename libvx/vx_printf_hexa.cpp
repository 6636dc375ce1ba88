// Formatted output: the x and X conversions.
#include "libvx.h"
#include "vx_printf_internal.h"

#include <unistd.h>

int vx_printf_hexa(int fd, t_printf_format *format) {
    const char *base =
        format->specifier == PRINTF_HEXA_LOWSPEC ? k_hexa_low_digits : k_hexa_up_digits;
    const bool left_aligned = printf_has_flag(format, PRINTF_MINUSFLAG);
    // With "0", zeros fill the width after the prefix instead of spaces before it.
    const bool zero_fill = printf_has_flag(format, PRINTF_ZEROFLAG) && !left_aligned;
    if (!left_aligned && !zero_fill && vx_pad_char(fd, format, " ") < 0)
        return -1;
    if (format->prefix_len > 0 &&
        vx_write(fd, format->prefix, static_cast<size_t>(format->prefix_len)) == -1)
        return -1;
    if (zero_fill && vx_pad_char(fd, format, "0") < 0)
        return -1;
    if (vx_printf_putuint_base(fd, format, base, 16) == -1)
        return -1;
    return vx_pad_char(fd, format, " ");
}
