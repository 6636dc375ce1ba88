// Formatted output entry points, and the system's message helpers.
#include "vx_printf.h"

#include "libvx.h"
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

// One write for the whole message when it fits, so that messages of processes writing at
// the same time (the sides of a pipeline) do not interleave.
int vx_error(const char *s, ...) {
    constexpr char prefix[] = "vandrilox: ";
    constexpr size_t prefix_len = sizeof prefix - 1;
    char text[4096];
    vx_memcpy(text, prefix, prefix_len);
    va_list arg_list;
    va_start(arg_list, s);
    va_list copy;
    va_copy(copy, arg_list);
    const int len = vsnprintf(text + prefix_len, sizeof text - prefix_len, s, copy);
    va_end(copy);
    int count;
    if (len >= 0 && static_cast<size_t>(len) < sizeof text - prefix_len) {
        const ssize_t written = vx_write(2, text, prefix_len + static_cast<size_t>(len));
        count = written < 0 ? -1 : static_cast<int>(written);
    } else {
        const int first = vx_dprintf(2, "%s", prefix);
        const int rest = first < 0 ? -1 : vx_printf_fd(2, s, &arg_list);
        count = rest < 0 ? -1 : first + rest;
    }
    va_end(arg_list);
    return count;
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
