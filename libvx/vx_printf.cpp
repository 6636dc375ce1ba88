// Formatted output entry points, and the system's message helpers.
#include "vx_printf.h"

#include "vx_printf_internal.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

int vx_error(const char *s, ...) {
    va_list arg_list;
    va_start(arg_list, s);
    const int prefix = vx_dprintf(2, "vandrilox: ");
    const int count = prefix < 0 ? -1 : vx_printf_fd(2, s, &arg_list);
    va_end(arg_list);
    return count < 0 ? -1 : prefix + count;
}

void vx_error_errno(const char *what) {
    const int err = errno;
    if (what != nullptr && what[0] != '\0')
        vx_error("%s: %s\n", what, strerror(err));
    else
        vx_error("%s\n", strerror(err));
    errno = err;
}

t_errno vx_error_code(const char *what) {
    const t_errno code = vx_errno_get();
    if (code == VX_EERRNO)
        vx_error_errno(what);
    else
        vx_error("%s: %s\n", what, vx_strerror(code));
    return code;
}
