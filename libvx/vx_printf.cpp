#include "vx_printf.h"

#include "vx_printf_internal.h"

#include <array>
#include <cstdio>

namespace {
// Indexed by t_printf_spec; the hexadecimal routine tells "x" from "X" by the specifier.
constexpr std::array<t_printf_routine, k_printf_spec_count> printspec = {
    vx_printf_badspec, vx_printf_char, vx_printf_string, vx_printf_ptr,     vx_printf_int,
    vx_printf_uint,    vx_printf_hexa, vx_printf_hexa,   vx_printf_percent,
};
static_assert(PRINTF_PERCENTSPEC + 1 == k_printf_spec_count);
} // namespace

int vx_print_printf_format(int fd, t_printf_format *format) {
    return printspec[static_cast<size_t>(format->specifier)](fd, format);
}

int vx_printf_fd(int fd, const char *s, va_list *arg_list) {
    if (s == nullptr)
        return -1;
    t_printf_format format;
    return vx_printf_parsing(fd, s, &format, arg_list);
}

int vx_printf(const char *s, ...) {
    va_list arg_list;
    va_start(arg_list, s);
    const int count = vx_printf_fd(1, s, &arg_list);
    va_end(arg_list);
    return count;
}

int vx_dprintf(int fd, const char *s, ...) {
    va_list arg_list;
    va_start(arg_list, s);
    const int count = vx_printf_fd(fd, s, &arg_list);
    va_end(arg_list);
    return count;
}

t_errno vx_perror(const char *description) {
    const t_errno code = vx_errno_get();
    if (code == VX_EERRNO) {
        perror(description);
        return code;
    }
    if (description != nullptr && description[0] != '\0')
        vx_dprintf(2, "%s: ", description);
    vx_dprintf(2, "%s\n", vx_strerror(code));
    return code;
}
