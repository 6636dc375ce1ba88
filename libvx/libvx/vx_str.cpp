// String helpers, locale-independent and null-tolerant where noted.
#include "libvx.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Measures, searches, compares and copies C strings; new strings are malloc'd for the caller, null
// on failure. Null counts as empty in vx_strdup, vx_strlcpy and the join, since vx_memcpy reads
// nothing for length 0.
size_t vx_strlen(const char *s) {
    return s == nullptr ? 0 : strlen(s);
}

char *vx_strchr(const char *s, int c) {
    return const_cast<char *>(strchr(s, static_cast<char>(c)));
}

int vx_strcmp(const char *s1, const char *s2) {
    // Bytes compare as unsigned, so those above 127 sort after ASCII.
    const auto *a = reinterpret_cast<const unsigned char *>(s1);
    const auto *b = reinterpret_cast<const unsigned char *>(s2);
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a - *b;
}

int vx_strncmp(const char *s1, const char *s2, size_t n) {
    const auto *a = reinterpret_cast<const unsigned char *>(s1);
    const auto *b = reinterpret_cast<const unsigned char *>(s2);
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i] || a[i] == '\0')
            return a[i] - b[i];
    }
    return 0;
}

char *vx_strdup(const char *s) {
    const size_t len = vx_strlen(s);
    auto *copy = static_cast<char *>(malloc(len + 1));
    if (copy == nullptr)
        return nullptr;
    vx_memcpy(copy, s, len);
    copy[len] = '\0';
    return copy;
}

char *vx_strjoin_sepc(const char *s1, const char *s2, char sep) {
    const size_t len1 = vx_strlen(s1);
    const size_t len2 = vx_strlen(s2);
    // Two extra bytes: the separator, written even beside an empty side, and the NUL.
    auto *joined = static_cast<char *>(malloc(len1 + len2 + 2));
    if (joined == nullptr)
        return nullptr;
    vx_memcpy(joined, s1, len1);
    joined[len1] = sep;
    vx_memcpy(joined + len1 + 1, s2, len2);
    joined[len1 + 1 + len2] = '\0';
    return joined;
}

size_t vx_strlcpy(char *dst, const char *src, size_t size) {
    const size_t src_len = vx_strlen(src);
    if (size == 0)
        return src_len;
    // Room is kept for the NUL: "hello" into size 4 stores "hel" and returns 5, so a result of at
    // least size means truncation.
    const size_t n = src_len < size - 1 ? src_len : size - 1;
    vx_memcpy(dst, src, n);
    dst[n] = '\0';
    return src_len;
}

char *vx_strndup(const char *s, size_t n) {
    if (n == SIZE_MAX)
        return nullptr;
    char *const copy = static_cast<char *>(malloc(n + 1));
    if (copy == nullptr)
        return nullptr;
    // Copies n bytes without looking for a NUL, so s must have that many.
    vx_memcpy(copy, s, n);
    copy[n] = '\0';
    return copy;
}
