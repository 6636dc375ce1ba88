// Memory helpers, with an overflow-checked calloc.
#include "libvx.h"

#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// A forward copy byte by byte: an overlapping copy must behave the same on every build, so
// only copies between separate areas go to the C library's.
void *vx_memcpy(void *dest, const void *src, size_t n) {
    if (dest == src || n == 0)
        return dest;
    auto *d = static_cast<unsigned char *>(dest);
    const auto *s = static_cast<const unsigned char *>(src);
    const auto di = reinterpret_cast<uintptr_t>(d);
    const auto si = reinterpret_cast<uintptr_t>(s);
    if (di + n <= si || si + n <= di)
        return memcpy(dest, src, n);
    for (size_t i = 0; i < n; ++i)
        d[i] = s[i];
    return dest;
}

void *vx_memmove(void *dest, const void *src, size_t n) {
    if (dest == src || n == 0)
        return dest;
    auto *d = static_cast<unsigned char *>(dest);
    const auto *s = static_cast<const unsigned char *>(src);
    if (d < s) {
        for (size_t i = 0; i < n; ++i)
            d[i] = s[i];
    } else {
        for (size_t i = n; i > 0; --i)
            d[i - 1] = s[i - 1];
    }
    return dest;
}

void *vx_memset(void *s, int c, size_t n) {
    return memset(s, static_cast<unsigned char>(c), n);
}

void vx_bzero(void *s, size_t n) {
    if (n != 0)
        vx_memset(s, 0, n);
}

void *vx_calloc(size_t nmemb, size_t size) {
    if (nmemb != 0 && size > SIZE_MAX / nmemb)
        return nullptr;
    const size_t total = nmemb * size;
    void *block = malloc(total);
    if (block != nullptr)
        vx_bzero(block, total);
    return block;
}

void *free2(void *p1, void *p2) {
    free(p1);
    free(p2);
    return nullptr;
}

ssize_t vx_write(int fd, const void *buf, size_t n) {
    ssize_t written;
    do {
        written = write(fd, buf, n);
    } while (written < 0 && errno == EINTR);
    return written;
}

bool vx_write_all(int fd, const void *buf, size_t n) {
    const char *p = static_cast<const char *>(buf);
    while (n > 0) {
        const ssize_t written = vx_write(fd, p, n);
        if (written == 0)
            errno = EIO; // nothing written and no error: say so rather than leave a stale cause
        if (written <= 0)
            return false;
        p += written;
        n -= static_cast<size_t>(written);
    }
    return true;
}
