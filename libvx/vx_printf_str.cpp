// Formatted output: the s conversion and padding.
#include "libvx.h"
#include "vx_printf_internal.h"

#include <climits>
#include <unistd.h>

// Pads until total_len reaches the width, updating it on the way. A call before the value
// therefore aligns right, and the call after it only has work left when "-" skipped the first.
int vx_pad_char(int fd, t_printf_format *format, const char *c) {
    while (format->total_len < format->minwidth) {
        if (vx_write(fd, c, 1) == -1)
            return -1;
        format->total_len += 1;
    }
    return format->total_len;
}

int vx_printf_str(int fd, const char *str, int maxchar) {
    // "(null)" is printed whole or not at all: "%.3s" writes nothing, as var_len counted.
    if (str == nullptr)
        return maxchar >= 6 ? static_cast<int>(vx_write(fd, "(null)", 6)) : 0;
    const int len = vx_str_len_max(str, maxchar);
    if (len <= 0)
        return 0;
    return static_cast<int>(vx_write(fd, str, static_cast<size_t>(len)));
}

int vx_printf_string(int fd, t_printf_format *format) {
    if (!printf_has_flag(format, PRINTF_MINUSFLAG) && vx_pad_char(fd, format, " ") < 0)
        return -1;
    // The cast fits: check_minwidth_and_precision has refused larger precisions.
    const int maxchar =
        printf_has_flag(format, PRINTF_DOTFLAG) ? static_cast<int>(format->precision) : INT_MAX;
    if (vx_printf_str(fd, format->var.s, maxchar) == -1)
        return -1;
    return vx_pad_char(fd, format, " ");
}
