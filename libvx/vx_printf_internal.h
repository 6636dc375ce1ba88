// Private pieces of the formatted-output routine: the record of one directive and the
// routines that parse, measure and print it.
#pragma once
#include <cstdarg>

// Each flag is a bit of its own, so that one t_printf_flags field can hold several at once.
typedef enum e_printf_flags {
    PRINTF_NOFLAG = 0,
    PRINTF_PLUSFLAG = 1,
    PRINTF_MINUSFLAG = 2,
    PRINTF_SPACEFLAG = 4,
    PRINTF_ZEROFLAG = 8,
    PRINTF_HASHTAGFLAG = 16,
    PRINTF_DOTFLAG = 32,
} t_printf_flags;

// The order is tied to k_spec_chars in the parser: a character's position there plus 1 is cast to
// this type, so "d" at position 3 becomes 4. Change both together.
typedef enum e_printf_spec {
    PRINTF_NOSPEC = 0,
    PRINTF_CHARSPEC = 1,
    PRINTF_STRINGSPEC = 2,
    PRINTF_POINTERSPEC = 3,
    PRINTF_INTSPEC = 4,
    PRINTF_UINTSPEC = 5,
    PRINTF_HEXA_LOWSPEC = 6,
    PRINTF_HEXA_UPSPEC = 7,
    PRINTF_PERCENTSPEC = 8,
} t_printf_spec;

// Counts PRINTF_NOSPEC too: the values run from 0 to 8, and a new one must raise this.
constexpr int k_printf_spec_count = 9;

// The specifier tells which member is valid; for PRINTF_NOSPEC and PRINTF_PERCENTSPEC, c holds the
// conversion character and no argument is consumed.
typedef union u_printf_var {
    char c;
    char *s;
    void *p;
    int i;
    unsigned int u;
} t_printf_var;

// Zeroed by print_directive before each directive, so nothing carries over from the one before.
typedef struct s_printf_format {
    t_printf_flags flags;
    t_printf_spec specifier;
    t_printf_var var;
    // A long, so that k_printf_overflow stays distinct from every width an int can hold.
    long minwidth;
    // Means something only while PRINTF_DOTFLAG is set; 0 without the flag is no precision at all.
    long precision;
    // Room for the longest prefix, "0x" or "0X", and its NUL.
    char prefix[3];
    int prefix_len;
    // Bytes the directive accounts for: value and prefix are counted before printing, padding as
    // it is written. It ends as the directive's length.
    int total_len;
} t_printf_format;

// Prints one measured directive; gives its total_len, or -1 when a write fails.
typedef int (*t_printf_routine)(int fd, t_printf_format *format);

// Mark returned by vx_printf_atoi for a digit run above 2147483647.
constexpr long k_printf_overflow = 9223372036854775807L;

// Digit tables are indexed by remainder, so a table needs at least as many characters as the base
// it is used with.
constexpr const char *k_decimal_digits = "0123456789";
constexpr const char *k_hexa_low_digits = "0123456789abcdef";
constexpr const char *k_hexa_up_digits = "0123456789ABCDEF";

inline bool printf_has_flag(const t_printf_format *format, t_printf_flags flag) {
    return (format->flags & flag) != 0;
}
inline void printf_set_flag(t_printf_format *format, t_printf_flags flag) {
    format->flags = static_cast<t_printf_flags>(format->flags | flag);
}
inline void printf_clear_flag(t_printf_format *format, t_printf_flags flag) {
    format->flags = static_cast<t_printf_flags>(format->flags & ~flag);
}
// True when the value prints no digits at all: 0 with a precision of 0 in force.
inline bool printf_no_digits(const t_printf_format *format, bool value_is_zero) {
    // The flag has to be tested as well, because precision is also 0 when none was given.
    return value_is_zero && printf_has_flag(format, PRINTF_DOTFLAG) && format->precision == 0;
}

int vx_printf_fd(int fd, const char *s, va_list *arg_list);
// The va_list travels by pointer so that arguments taken by one directive stay taken for the next.
int vx_printf_parsing(int fd, const char *s, t_printf_format *format, va_list *arg_list);
void vx_getprintf_format(const char **s, t_printf_format *format, va_list *arg_list);
long vx_printf_atoi(const char *str, const char **current);
// Must run after parsing and before get_prefix_format and var_len, which rely on a precision that
// is no longer negative.
int check_minwidth_and_precision(t_printf_format *format);
void get_prefix_format(t_printf_format *format);
int var_len(const t_printf_format *format);
int vx_print_printf_format(int fd, t_printf_format *format);

int vx_pad_char(int fd, t_printf_format *format, const char *c);
int vx_printf_str(int fd, const char *str, int maxchar);
int vx_put_ull_base_fd(unsigned long long n, const char *base, int base_size, int fd);
int vx_printf_putuint_base(int fd, t_printf_format *format, const char *base, int base_len);
int vx_printf_zeros(int fd, long count);
int vx_int_len(int n, int base_len);
int vx_uint_len(unsigned int n, int base_len);
int vx_ull_len(unsigned long long n, int base_len);
int vx_str_len_max(const char *str, long maxchar);

int vx_printf_badspec(int fd, t_printf_format *format);
int vx_printf_char(int fd, t_printf_format *format);
int vx_printf_string(int fd, t_printf_format *format);
int vx_printf_ptr(int fd, t_printf_format *format);
int vx_printf_int(int fd, t_printf_format *format);
int vx_printf_uint(int fd, t_printf_format *format);
int vx_printf_hexa(int fd, t_printf_format *format);
int vx_printf_percent(int fd, t_printf_format *format);
