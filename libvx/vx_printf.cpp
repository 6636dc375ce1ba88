// Formatted output entry points, and the system's message helpers.
#include "vx_printf.h"

#include "libvx.h"
#include "vx_printf_internal.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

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

namespace {
int g_out_fd = 1;
} // namespace

int vx_out_fd(void) {
    return g_out_fd;
}

vx_out_target::vx_out_target() : m_previous(g_out_fd) {}

vx_out_target::~vx_out_target() {
    g_out_fd = m_previous;
    if (m_fd >= 0)
        close(m_fd);
}

void vx_out_target::take(int fd) {
    g_out_fd = fd;
    if (m_fd >= 0)
        close(m_fd);
    m_fd = fd;
}

int vx_printf(const char *s, ...) {
    va_list arg_list;
    va_start(arg_list, s);
    const int count = vx_printf_fd(g_out_fd, s, &arg_list);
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

namespace {

// Where the message comes from, while a script file or -c text runs: the name it was given
// and the line of the command; no name otherwise. A child started for a command inherits it.
struct s_where {
    const char *name;
    unsigned long line;
};
s_where g_where = {nullptr, 0};

constexpr char k_prefix[] = "vandrilox: ";
constexpr size_t k_prefix_len = sizeof k_prefix - 1;

// The text of a message that comes with its own prefix, without it.
const char *without_prefix(const char *text) {
    if (text == nullptr)
        return "";
    if (vx_strncmp(text, k_prefix, k_prefix_len) == 0)
        return text + k_prefix_len;
    if (vx_strcmp(text, "vandrilox") == 0)
        return "";
    return text;
}

// "vandrilox: ", and "NAME: line N: " while a script runs, at the start of text; its length,
// or 0 when the location does not fit in size.
size_t message_start(char *text, size_t size) {
    vx_memcpy(text, k_prefix, k_prefix_len);
    if (g_where.name == nullptr)
        return k_prefix_len;
    const int len = snprintf(text + k_prefix_len, size - k_prefix_len,
                             "%s: line %lu: ", g_where.name, g_where.line);
    if (len < 0 || static_cast<size_t>(len) >= size - k_prefix_len)
        return 0;
    return k_prefix_len + static_cast<size_t>(len);
}

} // namespace

void vx_error_where(const char *name, unsigned long line) {
    g_where = {name, line};
}

bool vx_error_located(void) {
    return g_where.name != nullptr;
}

t_errno vx_perror(const char *description) {
    const t_errno code = vx_errno_get();
    if (g_where.name != nullptr) {
        // Located, the report is a message like the others: the prefix and the place first.
        const int err = errno;
        const char *what = without_prefix(description);
        const char *cause = code == VX_EERRNO ? strerror(err) : without_prefix(vx_strerror(code));
        if (what[0] != '\0')
            vx_error("%s: %s\n", what, cause);
        else
            vx_error("%s\n", cause);
        errno = err;
        return code;
    }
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
    char text[4096];
    const size_t start = message_start(text, sizeof text);
    va_list arg_list;
    va_start(arg_list, s);
    va_list copy;
    va_copy(copy, arg_list);
    const int len = start == 0 ? -1 : vsnprintf(text + start, sizeof text - start, s, copy);
    va_end(copy);
    int count;
    if (len >= 0 && static_cast<size_t>(len) < sizeof text - start) {
        const ssize_t written = vx_write(2, text, start + static_cast<size_t>(len));
        count = written < 0 ? -1 : static_cast<int>(written);
    } else {
        char line[24];
        (void)snprintf(line, sizeof line, "%lu", g_where.line);
        const int first = g_where.name == nullptr
                              ? vx_dprintf(2, "%s", k_prefix)
                              : vx_dprintf(2, "%s%s: line %s: ", k_prefix, g_where.name, line);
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
