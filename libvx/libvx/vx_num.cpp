// Character class and number helpers.
#include "libvx.h"

#include <cstdlib>

// ASCII character tests that ignore the locale, decimal text for an int in a malloc'd string the
// caller frees, and two-value minimum and maximum.
int vx_isalpha(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int vx_isdigit(int c) {
    return c >= '0' && c <= '9';
}

int vx_isalnum(int c) {
    return vx_isalpha(c) || vx_isdigit(c);
}

char *vx_itoa(int n) {
    // Work on the magnitude as unsigned so that the most negative int has one too.
    unsigned int magnitude =
        n < 0 ? 0U - static_cast<unsigned int>(n) : static_cast<unsigned int>(n);
    // The longest magnitude, 2147483648, has ten digits; the sign is not stored here.
    char digits[12];
    size_t len = 0;
    do {
        digits[len++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const size_t sign = n < 0 ? 1 : 0;
    auto *str = static_cast<char *>(malloc(sign + len + 1));
    if (str == nullptr)
        return nullptr;
    if (sign != 0)
        str[0] = '-';
    // The digits were gathered lowest first, so they are copied backwards: -120 gathers 0, 2, 1
    // and becomes "-120".
    for (size_t i = 0; i < len; ++i)
        str[sign + i] = digits[len - 1 - i];
    str[sign + len] = '\0';
    return str;
}

int max_int(int a, int b) {
    return a > b ? a : b;
}

int min_int(int a, int b) {
    return a < b ? a : b;
}

long max_long(long a, long b) {
    return a > b ? a : b;
}

long min_long(long a, long b) {
    return a < b ? a : b;
}
