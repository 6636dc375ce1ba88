// Character class and number helpers.
#include "libvx.h"

#include <cstdlib>

// Tests characters against fixed ASCII ranges, whatever the locale, picks the larger or smaller of
// two numbers, and writes an int as decimal text.
int vx_isalpha(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int vx_isdigit(int c) {
    return c >= '0' && c <= '9';
}

int vx_isalnum(int c) {
    return vx_isalpha(c) || vx_isdigit(c);
}

size_t format_decimal(int n, char (&out)[k_decimal_room]) {
    // Work on the magnitude as unsigned so that the most negative int has one too.
    unsigned int magnitude =
        n < 0 ? 0U - static_cast<unsigned int>(n) : static_cast<unsigned int>(n);
    char digits[k_decimal_room];
    size_t len = 0;
    // The body runs once even for 0, which gives "0". Digits come out lowest first: -120 leaves 0,
    // 2, 1 here, and the loop below reverses them after the sign.
    do {
        digits[len++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    size_t at = 0;
    if (n < 0)
        out[at++] = '-';
    while (len > 0)
        out[at++] = digits[--len];
    out[at] = '\0';
    // The length leaves out the terminating NUL, so vx_itoa adds one.
    return at;
}

// The caller frees the string; null when malloc fails.
char *vx_itoa(int n) {
    char text[k_decimal_room];
    const size_t len = format_decimal(n, text);
    auto *str = static_cast<char *>(malloc(len + 1));
    if (str != nullptr)
        vx_memcpy(str, text, len + 1);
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
