// Formatted output: the p conversion.
#include "libvx.h"
#include "vx_printf_internal.h"

#include <cstdint>
#include <unistd.h>

int vx_put_ull_base_fd(unsigned long long n, const char *base, int base_size, int fd) {
    // Built backwards; 64 places hold any 64-bit value in any base from 2 up.
    char digits[64];
    // Index of the first digit written, moving down from the end: 255 in base 16 fills places 63
    // and 62, leaving two bytes to write.
    size_t start = sizeof(digits);
    const auto radix = static_cast<unsigned long long>(base_size);
    // The test comes last so that 0 still yields one digit.
    do {
        digits[--start] = base[n % radix];
        n /= radix;
    } while (n != 0);
    return static_cast<int>(vx_write(fd, digits + start, sizeof(digits) - start));
}

int vx_printf_ptr(int fd, t_printf_format *format) {
    if (!printf_has_flag(format, PRINTF_MINUSFLAG) && vx_pad_char(fd, format, " ") < 0)
        return -1;
    // A null pointer prints without the prefix; the five bytes match what vx_ull_len returns for
    // 0.
    if (format->var.p == nullptr) {
        if (vx_write(fd, "(nil)", 5) == -1)
            return -1;
    } else {
        // get_prefix_format stored "0x" and counted it for non-null pointers only.
        if (vx_write(fd, format->prefix, 2) == -1)
            return -1;
        if (vx_put_ull_base_fd(reinterpret_cast<uintptr_t>(format->var.p), k_hexa_low_digits, 16,
                               fd) == -1)
            return -1;
    }
    return vx_pad_char(fd, format, " ");
}
