// Formatted output: parsing the format string into directives.
#include "vx_printf_internal.h"

#include "libvx.h"

#include <climits>
#include <unistd.h>

namespace {
constexpr const char *k_flag_chars = "#+ -0";
constexpr t_printf_flags k_flag_bits[] = {PRINTF_HASHTAGFLAG, PRINTF_PLUSFLAG, PRINTF_SPACEFLAG,
                                          PRINTF_MINUSFLAG, PRINTF_ZEROFLAG};
// Conversion characters in t_printf_spec order, starting at PRINTF_CHARSPEC; "i" is an alias.
constexpr const char *k_spec_chars = "cspduxX%";

t_printf_spec spec_of(char c) {
    if (c == '\0')
        return PRINTF_NOSPEC;
    if (c == 'i')
        return PRINTF_INTSPEC;
    const char *found = vx_strchr(k_spec_chars, c);
    if (found == nullptr)
        return PRINTF_NOSPEC;
    return static_cast<t_printf_spec>(found - k_spec_chars + 1);
}

void parse_flags(const char **s, t_printf_format *format) {
    while (**s != '\0') {
        const char *flag = vx_strchr(k_flag_chars, **s);
        if (flag == nullptr)
            return;
        printf_set_flag(format, k_flag_bits[flag - k_flag_chars]);
        ++*s;
    }
}

// Reads "*" (an int argument) or a digit run; `value` is left alone when neither is there.
void parse_number(const char **s, long *value, va_list *arg_list) {
    if (**s == '*') {
        *value = va_arg(*arg_list, int);
        ++*s;
    } else if (vx_isdigit(**s)) {
        *value = vx_printf_atoi(*s, s);
    }
}

void take_value(t_printf_format *format, char conversion, va_list *arg_list) {
    switch (format->specifier) {
    case PRINTF_CHARSPEC:
        format->var.c = static_cast<char>(va_arg(*arg_list, int));
        break;
    case PRINTF_STRINGSPEC:
        format->var.s = va_arg(*arg_list, char *);
        break;
    case PRINTF_POINTERSPEC:
        format->var.p = va_arg(*arg_list, void *);
        break;
    case PRINTF_INTSPEC:
        format->var.i = va_arg(*arg_list, int);
        break;
    case PRINTF_UINTSPEC:
    case PRINTF_HEXA_LOWSPEC:
    case PRINTF_HEXA_UPSPEC:
        format->var.u = va_arg(*arg_list, unsigned int);
        break;
    case PRINTF_NOSPEC:
    case PRINTF_PERCENTSPEC:
        format->var.c = conversion;
        break;
    }
}

// Writes the literal text up to the next "%" or the end; an empty run is still one write.
// Returns the bytes written, or -1.
long write_literal_run(int fd, const char *s) {
    const char *percent = vx_strchr(s, '%');
    const size_t run = percent == nullptr ? vx_strlen(s) : static_cast<size_t>(percent - s);
    const ssize_t written = vx_write(fd, s, run);
    // A write that makes no progress on a non-empty run would spin forever: treat it as failed.
    if (written < 0 || (written == 0 && run != 0))
        return -1;
    return written;
}

// Parses, checks, measures and prints the directive after a "%". Returns its length, or -1.
int print_directive(int fd, const char **s, t_printf_format *format, va_list *arg_list) {
    vx_bzero(format, sizeof(*format));
    vx_getprintf_format(s, format, arg_list);
    if (check_minwidth_and_precision(format) < 0)
        return -1;
    get_prefix_format(format);
    const int value_len = var_len(format);
    // A conversion longer than an int can count is refused before anything of it is printed.
    if (value_len > INT_MAX - format->total_len)
        return -1;
    format->total_len += value_len;
    if (vx_print_printf_format(fd, format) < 0)
        return -1;
    return format->total_len;
}
} // namespace

void vx_getprintf_format(const char **s, t_printf_format *format, va_list *arg_list) {
    const char *directive = *s;
    parse_flags(s, format);
    parse_number(s, &format->minwidth, arg_list);
    if (**s == '.') {
        printf_set_flag(format, PRINTF_DOTFLAG);
        printf_clear_flag(format, PRINTF_ZEROFLAG);
        ++*s;
        parse_number(s, &format->precision, arg_list);
    }
    const char conversion = **s;
    format->specifier = spec_of(conversion);
    take_value(format, conversion, arg_list);
    // A directive cut off by the end of the string prints its own characters as text.
    *s = conversion == '\0' ? directive : *s + 1;
}

int vx_printf_parsing(int fd, const char *s, t_printf_format *format, va_list *arg_list) {
    int count = 0;
    while (*s != '\0') {
        const long written = write_literal_run(fd, s);
        if (written < 0 || written > INT_MAX - count)
            return -1;
        count += static_cast<int>(written);
        s += written;
        if (*s != '%')
            continue;
        ++s;
        const int len = print_directive(fd, &s, format, arg_list);
        if (len < 0 || len > INT_MAX - count)
            return -1;
        count += len;
    }
    return count;
}
