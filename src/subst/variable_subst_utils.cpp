// Variable expansion helpers: names, `$?`, strings of repeated marks.
#include <array>
#include <cstdint>
#include <cstdlib>

#include "libvx.h"
#include "matchers.h"
#include "subst.h"

namespace {

// ASCII only: bytes of 128 and above never belong to a name, whatever the locale.
constexpr std::array<bool, 256> name_chars(const char *members) {
    std::array<bool, 256> set = vx_matchers::char_set(members);
    // The terminating zero stays out of both sets: this alone stops the scan in
    // vx_identifier_length at the end of the string.
    set[0] = false;
    return set;
}
constexpr std::array<bool, 256> k_name_starts =
    name_chars("_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
constexpr std::array<bool, 256> k_name_chars =
    name_chars("_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
static_assert(!k_name_starts['0'] && k_name_chars['0'] && !k_name_chars[0] && !k_name_chars[0xC3]);

bool is_identifier_start(char c) {
    // The cast matters where char is signed: byte 0xC3 would otherwise index the table at -61.
    return k_name_starts[static_cast<unsigned char>(c)];
}

bool is_identifier_char(char c) {
    return k_name_chars[static_cast<unsigned char>(c)];
}

} // namespace

char *construct_repeting_char_string(char c, size_t len) {
    // For SIZE_MAX, len + 1 would wrap to 0 and the fill would overrun the block.
    if (len == SIZE_MAX)
        return nullptr;
    char *const str = static_cast<char *>(malloc(len + 1));
    if (str == nullptr)
        return nullptr;
    vx_memset(str, c, len);
    str[len] = '\0';
    return str;
}

char *expand_question_mark(t_vandrilox *app) {
    return vx_itoa(app != nullptr ? app->last_return_value : 0);
}

size_t vx_identifier_length(const char *str) {
    size_t len = 0;
    // The stricter set tests only the first character, so "a1-b" gives 2 and "1a" gives 0, as does
    // null.
    if (str != nullptr && is_identifier_start(str[0]))
        while (is_identifier_char(str[len]))
            ++len;
    return len;
}

char *vx_get_longest_identifier(const char *str) {
    const size_t len = vx_identifier_length(str);
    // Without a name at the start, len is 0 and the result is an allocated empty string; null
    // means malloc failed.
    char *const ident = static_cast<char *>(malloc(len + 1));
    if (ident == nullptr)
        return nullptr;
    vx_memcpy(ident, str, len);
    ident[len] = '\0';
    return ident;
}
