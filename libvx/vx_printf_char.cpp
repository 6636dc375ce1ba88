// Formatted output: the c and % conversions, and unknown directives.
#include "libvx.h"
#include "vx_printf_internal.h"

#include <unistd.h>

// Writes nothing for an unknown directive; var_len gave it 0, so the running count stays
// unchanged.
int vx_printf_badspec(int fd, t_printf_format *format) {
    (void)fd;
    return format->total_len;
}

int vx_printf_char(int fd, t_printf_format *format) {
    // total_len already holds the character itself: "%3c" writes two spaces here, and the closing
    // pad then finds nothing left.
    if (!printf_has_flag(format, PRINTF_MINUSFLAG) && vx_pad_char(fd, format, " ") < 0)
        return -1;
    if (vx_write(fd, &format->var.c, 1) == -1)
        return -1;
    return vx_pad_char(fd, format, " ");
}

int vx_printf_percent(int fd, t_printf_format *format) {
    const ssize_t written = vx_write(fd, "%", 1);
    if (written == -1)
        return -1;
    // Width is ignored: "%5%" writes and counts one byte.
    format->total_len = static_cast<int>(written);
    return format->total_len;
}
